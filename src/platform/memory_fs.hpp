#pragma once
// An in-memory file system for tests: folders, files and links under absolute '/'-separated
// paths, with failures that can be planted on any path (what a real tree run as root cannot show).

#include <map>
#include <string>

#include "platform/filesystem.hpp"

namespace tiravelon::platform {

/// A tree held in memory. Build it first, then share it read-only between threads.
class MemoryFileSystem final : public FileSystem {
 public:
  /// Adds a file with `content`; its parent folders are created.
  void add_file(const std::string& path, std::string content);
  /// Adds a folder and its parents.
  void add_dir(const std::string& path);
  /// Adds a symbolic link to `target` (an absolute path, followed only where an operation
  /// follows links); its parents are created.
  void add_link(const std::string& path, std::string target);
  /// Makes listing, reading or opening `path` fail with the system text `message`.
  void fail(const std::string& path, std::string message);

  Result<std::vector<DirEntry>> list(const std::filesystem::path& dir, bool follow) const override;
  Result<std::string> read(const std::filesystem::path& file, bool follow, uint64_t max_size) const override;
  Result<std::unique_ptr<InputFile>> open(const std::filesystem::path& file) const override;
  std::optional<EntryKind> kind(const std::filesystem::path& path, bool follow) const override;

 private:
  struct Node {
    EntryKind kind = EntryKind::directory;
    std::string content;  ///< a file's bytes or a link's target
    std::optional<std::string> error;
  };
  /// The node at `path` after following links when `follow` (at most 40 hops), or null.
  const Node* find(std::string path, bool follow) const;
  void add_parents(const std::string& path);

  std::map<std::string, Node> nodes_;
};

}  // namespace tiravelon::platform
