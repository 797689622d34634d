#pragma once
// Small text helpers on '/'-separated relative paths and ASCII case, shared by every extractor,
// and the line index through which every offset of a text becomes a line and a column.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tiravelon {

/// The last '/'-separated segment of `path` (all of it when there is no '/').
std::string_view file_name(std::string_view path);
/// The text before the last '/' of `path` (empty when there is none).
std::string_view parent_dir(std::string_view path);
/// `text` with ASCII letters A-Z lowered; every other byte kept.
std::string ascii_lower(std::string_view text);
/// `text` with ASCII letters a-z raised; every other byte kept.
std::string ascii_upper(std::string_view text);
/// Whether `a` and `b` are the same bytes once A-Z are folded to a-z.
bool ascii_iequal(std::string_view a, std::string_view b);
/// `text` without any leading repetition of `prefix`.
std::string_view strip_prefixes(std::string_view text, std::string_view prefix);
/// The pieces of `text` between `sep` characters, empty pieces included.
std::vector<std::string_view> split(std::string_view text, char sep);
/// Number of lines of `text`: its line feeds, plus one for a last line without one.
uint64_t line_count(std::string_view text);
/// `text` with every `from` (not empty) replaced by `to`, left to right.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

/// The first occurrence of one fixed needle at or after given positions. An answer that still
/// lies ahead of the next position asked is reused, so positions that never decrease cost one
/// pass over the text in all, however far ahead each occurrence lies.
class ForwardFinder {
 public:
  /// `text` and `needle` must outlive this object.
  ForwardFinder(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}
  /// Byte offset of the first occurrence of the needle at or after `from`; npos when none.
  size_t find(size_t from);

 private:
  std::string_view text_;
  std::string_view needle_;
  bool searched_ = false;
  size_t from_ = 0;   ///< where the last search began
  size_t found_ = 0;  ///< what it found
};

/// Lines and columns of byte offsets in one text, from an index built in one pass over it, so
/// that any number of lookups, in any order, cost no more than logarithmic time each.
///
/// Lines end at line feeds only: "\r\n" ends its line at the '\n', and a carriage return alone is
/// an ordinary character, so a text whose lines end in bare carriage returns is one line. Lines
/// and columns count from 1; an offset past the end counts as the end. Characters are Unicode
/// scalar values, each invalid UTF-8 sequence counting one, as `unicode::char_count` counts them.
class LineIndex {
 public:
  /// Indexes `text`, which must outlive this object.
  explicit LineIndex(std::string_view text);

  /// The line holding byte `offset`.
  uint32_t line(size_t offset) const;
  /// Byte offset of the start of the line holding byte `offset`.
  size_t line_start(size_t offset) const;
  /// Byte offset of the start of line `n`; the text's size when the text has fewer lines (a final
  /// line feed starts one more, empty line).
  size_t start_of_line(size_t n) const;
  /// (line, column) of byte `offset`, the column counting characters from the line's start.
  std::pair<uint32_t, uint32_t> chars(size_t offset) const;
  /// (line, column) of byte `offset`, the column counting bytes from the line's start.
  std::pair<uint32_t, uint32_t> bytes(size_t offset) const;
  /// Byte offset of the character `count` characters after the one starting at byte `start`
  /// (a line start or any other character start); the text's size when fewer follow.
  size_t skip_chars(size_t start, size_t count) const;

 private:
  /// Number of characters starting before byte `offset`.
  size_t rank(size_t offset) const;

  std::string_view text_;
  std::vector<size_t> starts_;  ///< byte offset of each line's start, the first being 0
  // Character starts, for texts that are not all ASCII: one bit per byte in 64-byte blocks, and
  // the number of characters starting before each block.
  std::vector<uint64_t> char_bits_;
  std::vector<size_t> chars_before_;
};

}  // namespace tiravelon
