#pragma once
// A private folder of the system's temporary folder that lives as long as its owner: made new
// with a name nobody else can have guessed, readable by its user alone, and removed whole with
// everything under it when the owner goes, whatever way it goes. The living folders of the
// process are known, so that a process about to end can wait for their owners to remove them.

#include <chrono>
#include <filesystem>
#include <string_view>

#include "core/error.hpp"

namespace tiravelon::platform {

class TempFolder {
 public:
  /// Creates "{temporary folder}/{prefix}XXXXXX" (six random characters) with mode 0700. It is
  /// always a new folder: never an existing one, never reached through a link. Fails, making
  /// nothing, once `end_all` was called.
  static Result<TempFolder> make(std::string_view prefix);

  /// Makes every later `make` fail, then waits until each folder still living has been removed
  /// by its owner, on whatever thread it lives: the owners must be stopping (told to by a
  /// latched request to stop that their work polls). An owner stuck where it never polls (in a
  /// read that never returns) is waited for `grace` at most: its folder is then removed here.
  /// For a process about to end.
  static void end_all(std::chrono::milliseconds grace);

  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  /// Removes the folder and everything in it (links are removed, never followed); errors ignored.
  ~TempFolder();

  /// The folder's absolute path.
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempFolder(std::filesystem::path path) : path_(std::move(path)) {}
  void remove();

  std::filesystem::path path_;
};

}  // namespace tiravelon::platform
