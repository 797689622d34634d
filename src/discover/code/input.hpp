#pragma once
// What the scan hands to import resolution: its walked files, its workspace packages and two
// callbacks.

#include <cstdint>
#include <functional>
#include <string_view>

namespace tiravelon::code {

/// One walked file, borrowed for the length of one call. Its position in the input list is its
/// file index.
struct Input {
  std::string_view path;  ///< repository-relative, '/' separators
  std::string_view text;  ///< the whole text; empty when the file was not loaded
  std::string_view hash;  ///< content hash; may be empty
  uint64_t repo = 0;      ///< repository index
};

/// One npm package that a unit of the scan provides, borrowed.
struct Workspace {
  std::string_view dir;   ///< the unit's repository-relative folder; empty at the top
  std::string_view name;  ///< the package name as declared
  uint64_t repo = 0;      ///< repository index
};

/// The progress and cancellation callbacks of a scan. Both may be called from several threads
/// at once; an empty function reports nothing or never cancels.
struct Hooks {
  std::function<void(uint64_t done, uint64_t total)> progress;
  std::function<bool()> cancelled;
};

}  // namespace tiravelon::code
