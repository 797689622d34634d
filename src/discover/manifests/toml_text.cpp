#include "discover/manifests/toml_text.hpp"

#include <exception>

#include "core/unicode.hpp"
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

TomlText::TomlText(std::string_view text) : text_(text) {
  // The reader counts the first line's columns after a byte-order mark.
  line_starts_.push_back(text.starts_with("\xEF\xBB\xBF") ? 3 : 0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') line_starts_.push_back(i + 1);
  }
}

size_t TomlText::offset(const toml::source_position& position) const {
  if (position.line == 0 || position.line > line_starts_.size()) return text_.size();
  size_t pos = line_starts_[position.line - 1];
  for (uint32_t column = 1; column < position.column && pos < text_.size(); ++column) {
    unicode::decode(text_, pos);
  }
  return pos;
}

size_t TomlText::inner_offset(const toml::source_position& position) const {
  size_t pos = offset(position);
  if (pos < text_.size() && (text_[pos] == '"' || text_[pos] == '\'')) ++pos;
  return pos;
}

}  // namespace tiravelon::manifests
