#pragma once
// An exclusive advisory lock on a lock file beside a store, held for the length of a scope: it
// keeps two writers of the same store, in one process or in two, from overlapping between the
// read and the rename.

#include <filesystem>

namespace tiravelon::platform {

/// Takes the lock of `lock_path` (created when missing), waiting for another holder; released
/// when the object ends. A lock file that cannot be opened or locked leaves the scope unlocked,
/// which `held()` tells.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& lock_path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  /// Whether the lock is held.
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace tiravelon::platform
