#pragma once
// Line-by-line reading shared by the manifest readers that work on lines.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tiravelon::manifests {

/// One line of a text: without its line feed and one carriage return before it.
struct Line {
  std::string_view text;
  size_t offset = 0;    ///< byte offset of the line's first byte in the whole text
  uint32_t number = 1;  ///< 1-based
};

/// The lines of `text`, split at line feeds; a last line without a line feed counts, an empty
/// text has none.
std::vector<Line> lines_of(std::string_view text);

/// 1 plus the number of characters before the first occurrence of `needle` in `line`; 1 when
/// it does not occur.
uint32_t column_of(std::string_view line, std::string_view needle);

/// `text` without any leading or trailing double quotes.
std::string_view strip_quotes(std::string_view text);

/// The words of `text` between runs of white space.
std::vector<std::string_view> words_of(std::string_view text);

}  // namespace tiravelon::manifests
