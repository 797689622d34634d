#pragma once
// A parallel directory walker that honours ignore files and knows nothing of what it walks for.
//
// Worker threads share a stack of folders. Each folder is listed once; its ".gitignore", ".ignore"
// and (when it holds ".git") its Git folder's "info/exclude" join the rules in force below it.
// The folders above the root contribute their ignore files too. Hidden entries are visited,
// symbolic links are reported but never followed, the user's global Git excludes are never read.
// An ignore file that is itself a link inside the walked tree is not read (Git does not read one),
// and neither is one larger than MAX_IGNORE_FILE_SIZE.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/filesystem.hpp"

namespace tiravelon::platform {

/// Most worker threads a walk starts by default.
inline constexpr size_t MAX_WALK_THREADS = 12;

/// Largest ignore file read; a larger one is skipped and reported through `WalkerOptions::error`
/// ("{path}: File too large"). Matching every path against a giant file would stall the walk.
inline constexpr uint64_t MAX_IGNORE_FILE_SIZE = 4u << 20;

/// One entry below the root, as the filter and the visitor see it. Views last for one call.
struct WalkEntry {
  std::string_view path;      ///< absolute path, native bytes: the root joined with `relative`
  std::string_view relative;  ///< path below the root, '/' between components
  std::string_view name;      ///< last component
  EntryKind kind = EntryKind::other;
};

/// What the visitor wants next.
enum class WalkFlow { go_on, stop };

/// Settings and callbacks of one walk. The callbacks are called from the worker threads, possibly
/// at the same time, and must be thread-safe.
struct WalkerOptions {
  /// Worker threads; 0 means one per logical processor, at most MAX_WALK_THREADS.
  size_t threads = 0;
  /// Whether the ignore files of the folders above the root apply.
  bool parents = true;
  /// Asked for every entry before it is matched against the ignore rules, visited or entered;
  /// false skips the entry (and everything below a folder). Empty keeps everything.
  std::function<bool(const WalkEntry&)> filter;
  /// Called for every entry kept by the filter and the ignore rules, folders and links included;
  /// `stop` ends the whole walk: no worker takes a new entry afterwards.
  std::function<WalkFlow(const WalkEntry&)> visit;
  /// Told every listed folder that holds an entry named ".git" (any kind), by its absolute path
  /// and its path below the root (empty for the root). Empty: nothing is told.
  std::function<void(std::string_view path, std::string_view relative)> git_folder;
  /// Told every folder entry that the filter or the ignore rules leave out. Empty: nothing is told.
  std::function<void(const WalkEntry&)> refused;
  /// Called with "{path}: {system text}" for every folder or ignore file that cannot be read;
  /// the walk goes on without it.
  std::function<void(std::string message)> error;
};

/// Walks everything below `root` (made absolute; a link at the root itself is followed). Returns
/// true when the walk reached its end, false when the visitor stopped it.
bool walk(const std::filesystem::path& root, const WalkerOptions& options,
          const FileSystem& fs = real_file_system());

}  // namespace tiravelon::platform
