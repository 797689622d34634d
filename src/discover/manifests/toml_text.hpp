#pragma once
// TOML documents read for the manifest readers, with the byte offsets of their keys and values.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "core/text.hpp"

namespace tiravelon::manifests {

/// The document in `text`, or nothing when it is not valid TOML or nests past the limits of
/// `toml_within_limits` (toml_depth.hpp). Never throws.
std::optional<toml::table> parse_toml(std::string_view text);

/// Turns the reader's (line, column in characters) positions back into byte offsets of one text,
/// and byte offsets into the file's lines and columns.
class TomlText {
 public:
  /// Indexes the lines of `text`, which must outlive this object.
  explicit TomlText(std::string_view text) : text_(text), lines_(text) {}

  /// Byte offset of `position` in the text; the text's end when it lies beyond.
  size_t offset(const toml::source_position& position) const;
  /// Byte offset of the first character of a key or value: one byte past an opening quote.
  size_t inner_offset(const toml::source_position& position) const;
  /// The lines and columns of the text.
  const LineIndex& lines() const { return lines_; }

 private:
  std::string_view text_;
  LineIndex lines_;
};

}  // namespace tiravelon::manifests
