/*
 * Cuts text into lines and words that are views into the caller's buffer, so the buffer must
 * outlive them. The go.mod and Gradle readers walk the lines, then hand a piece of one back to get
 * its column.
 */
#include "discover/manifests/lines.hpp"

#include "core/unicode.hpp"

namespace tiravelon::manifests {

std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> out;
  size_t start = 0;
  uint32_t number = 1;
  while (start < text.size()) {
    size_t feed = text.find('\n', start);
    size_t end = feed == std::string_view::npos ? text.size() : feed;
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(Line{line, start, number++});
    if (feed == std::string_view::npos) break;
    // After a final feed this equals the size and ends the loop: "a\n" gives one line, "a\n\nb"
    // three.
    start = feed + 1;
  }
  return out;
}

uint32_t column_of(std::string_view line, std::string_view needle) {
  size_t at = line.find(needle);
  if (at == std::string_view::npos) return 1;
  // Characters count, not bytes: in "é x" the x is at byte 3 but column 3, not 4.
  return static_cast<uint32_t>(1 + unicode::char_count(line.substr(0, at)));
}

std::string_view strip_quotes(std::string_view text) {
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  size_t word = std::string_view::npos;
  while (pos < text.size()) {
    // Decoding moves `pos` past the character, so its first byte is kept here.
    const size_t at = pos;
    const bool space = unicode::is_white_space(unicode::decode(text, pos));
    if (space && word != std::string_view::npos) {
      out.push_back(text.substr(word, at - word));
      word = std::string_view::npos;
    } else if (!space && word == std::string_view::npos) {
      word = at;
    }
  }
  // A word running to the end has no white space to close it.
  if (word != std::string_view::npos) out.push_back(text.substr(word));
  return out;
}

}  // namespace tiravelon::manifests
