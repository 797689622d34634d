#pragma once
// A recursive file-system watcher on inotify. It watches a folder and every folder below it,
// adds the folders that appear later as they are created or moved in (reporting what they
// already hold once watched, as created), and never watches a folder its caller leaves out
// (dependency and build folders, excluded folders), so that large trees stay within the
// system's limit on watches. Changes are delivered on the watcher's own
// thread, which ends when the watcher is dropped.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/error.hpp"

namespace tiravelon::platform {

/// What happened to a path.
enum class ChangeKind : uint8_t {
  create,           ///< a file or folder was created (or moved in)
  remove,           ///< a file or folder was removed (or moved out)
  modify_any,       ///< something changed that the system did not say (events were lost)
  modify_data,      ///< a file's content was written
  modify_metadata,  ///< only attributes changed (mode, times, owner)
  modify_name,      ///< a rename; the path is the old or the new name
};

/// One change, with the absolute path it concerns.
struct Change {
  ChangeKind kind = ChangeKind::modify_any;
  std::filesystem::path path;
};

/// Receives each change, or an error met while watching (a folder that could not be added);
/// called on the watcher's thread, one call at a time.
using ChangeSink = std::function<void(const Result<Change>&)>;

/// Whether a folder below the root (absolute path) must not be watched; its changes are then
/// never seen.
using SkipFolder = std::function<bool(const std::filesystem::path&)>;

/// A running watcher; dropping it stops the watching and joins its thread.
class Watcher {
 public:
  virtual ~Watcher() = default;
};

/// Watches `root` and every folder below it that `skip` lets through, links not followed; the
/// folder walk is iterative. Fails when the watcher cannot be created, when `root` cannot be
/// watched, or when the system's limit on watches is reached while the tree is set up ("limite
/// de surveillance du système atteinte", above the system's error).
Result<std::unique_ptr<Watcher>> watch_tree(const std::filesystem::path& root, SkipFolder skip, ChangeSink sink);

}  // namespace tiravelon::platform
