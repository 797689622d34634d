#include "discover/manifests/toml_text.hpp"

#include <exception>

#include "discover/manifests/toml_depth.hpp"

namespace tiravelon::manifests {

std::optional<toml::table> parse_toml(std::string_view text) {
  // The reader recurses once per level of keys and values: a text nested past the limits is
  // refused here, as malformed, before it can exhaust the stack.
  if (!toml_within_limits(text)) return std::nullopt;
  try {
    return toml::parse(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

size_t TomlText::offset(const toml::source_position& position) const {
  size_t start = lines_.start_of_line(position.line);
  if (position.line == 0 || start == text_.size()) return text_.size();
  // The reader counts the first line's columns after a byte-order mark.
  if (position.line == 1 && text_.starts_with("\xEF\xBB\xBF")) start = 3;
  return lines_.skip_chars(start, position.column > 0 ? position.column - 1 : 0);
}

size_t TomlText::inner_offset(const toml::source_position& position) const {
  size_t pos = offset(position);
  if (pos < text_.size() && (text_[pos] == '"' || text_[pos] == '\'')) ++pos;
  return pos;
}

}  // namespace tiravelon::manifests
