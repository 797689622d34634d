/*
 * Shortens code to a one-line excerpt for messages and holds the shared SQL pattern, compiled once
 * on first use.
 */
#include "discover/smells/excerpt.hpp"

#include "core/unicode.hpp"

namespace tiravelon::smells {

std::string short_(std::string_view code) {
  std::string_view line = code.substr(0, code.find('\n'));
  if (line.ends_with('\r') && line.size() < code.size()) line.remove_suffix(1);
  std::string clean = unicode::lossy(unicode::trim(line));
  std::string_view s = clean;
  size_t pos = 0;
  size_t count = 0;
  size_t cut = std::string_view::npos;
  while (pos < s.size()) {
    unicode::decode(s, pos);
    ++count;
    // Only the 61st character proves a cut is needed, so the byte offset after the 59th is
    // remembered, which keeps UTF-8 sequences whole.
    if (count == 59) cut = pos;
    if (count > 60) return std::string(s.substr(0, cut)) + "…";
  }
  return clean;
}

const Regex& sql_pattern() {
  static const Regex SQL(
      "(?i)\\b(select\\s+.*\\s+from\\s|delete\\s+from\\s|(insert|replace)\\s+.*\\s+values\\s|"
      "update\\s+.*\\s+set\\s)");
  return SQL;
}

}  // namespace tiravelon::smells
