#pragma once
// The extents of arguments (`top_level_end`, `call_len`, declared in strings.hpp) asked again and
// again of one text. A text of calls that never close makes each call's argument list run to the
// end of the text, so that measuring every list from its own start reads the text once per call;
// while a scope lives, the extents of slices of its text are read from tables of the whole text,
// made once.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tiravelon::clients {

/// The quotes that open a literal, and the brackets, as the argument extents count them.
inline bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }
inline bool is_open(char c) { return c == '(' || c == '[' || c == '{'; }
inline bool is_close(char c) { return c == ')' || c == ']' || c == '}'; }

/// While one lives, `top_level_end` and `call_len` of any slice of exactly `text` (bytes at the
/// same address) on this thread give the same results as ever, but once the scans of the slices
/// have walked about the length of the text, each answer is read from tables of the whole text,
/// made once, instead of by a scan. `text` must outlive the scope and stay unchanged; scopes nest.
class ExtentScope {
 public:
  explicit ExtentScope(std::string_view text);
  ~ExtentScope();
  ExtentScope(const ExtentScope&) = delete;
  ExtentScope& operator=(const ExtentScope&) = delete;

  /// The live scope of this thread whose text holds `slice`, or null.
  static ExtentScope* holding(std::string_view slice);
  /// `top_level_end(slice)` and `call_len(slice)` for a slice of the scope's text.
  size_t top_level_end(std::string_view slice);
  size_t call_len(std::string_view slice);

 private:
  std::string_view text_;
  ExtentScope* outer_;
  // Bytes the scans of each rule have walked so far, and, once they pass the text's length, for
  // every place of the text the end a scan from there finds (the text's length when none).
  size_t walked_top_ = 0;
  size_t walked_call_ = 0;
  std::vector<uint32_t> top_ends_;
  std::vector<uint32_t> call_ends_;
};

}  // namespace tiravelon::clients
