#pragma once
// The few file-system operations the walk and the repository search need, behind an interface
// with a real form (the operating system) and an in-memory form (memory_fs.hpp) for tests.
// Paths are native: bytes on this platform, '/' between components.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace tiravelon::platform {

/// Largest one-line Git file (a ".git" file, "commondir", HEAD, a loose ref) that the walk and
/// the repository search read: enough for any real one, and a planted giant costs nothing.
inline constexpr uint64_t MAX_GIT_FILE_SIZE = 4u << 20;

/// What an entry is, seen without following a link.
enum class EntryKind : uint8_t { file, directory, symlink, other };

/// One entry of a folder listing.
struct DirEntry {
  std::string name;  ///< native bytes, never "." or ".."
  EntryKind kind = EntryKind::other;
};

/// What a file's metadata says of its content without reading it: the same stamp at two moments
/// means no write came between them, unless both writes fell within one tick of the system's
/// clock (which the caller must rule out by the times).
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;  ///< last change of the content, nanoseconds since the epoch
  int64_t changed_ns = 0;   ///< last change of the content or the metadata, which nobody can set
  /// Whether nothing changed at or after `ns` (nanoseconds since the epoch) as far as the stamp
  /// tells: then an equal stamp taken later means no write came in between.
  bool settled_before(int64_t ns) const { return modified_ns < ns && changed_ns < ns; }
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

/// A regular file opened for reading.
class InputFile {
 public:
  virtual ~InputFile() = default;
  /// Size in bytes as the open file's metadata gave it.
  virtual uint64_t size() const = 0;
  /// The open file's stamp, taken as it was opened; nothing where the file system gives none.
  virtual std::optional<FileStamp> stamp() const { return std::nullopt; }
  /// Reads up to `n` bytes into `buf`; 0 at the end of the file. Interrupted reads are retried;
  /// the error's message is the system's text.
  virtual Result<size_t> read(char* buf, size_t n) = 0;
};

/// File-system access. Every member is safe to call from several threads at once. Error values
/// carry the system's own error text as their message.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// The entries of folder `dir` in the system's order. A link at `dir` itself is followed only
  /// when `follow` is true.
  virtual Result<std::vector<DirEntry>> list(const std::filesystem::path& dir, bool follow) const = 0;
  /// The whole content of a regular file of at most `max_size` bytes. A folder, pipe or device
  /// is refused, and so is a larger file ("File too large"), before anything is read. A link at
  /// the last component is followed only when `follow`.
  virtual Result<std::string> read(const std::filesystem::path& file, bool follow, uint64_t max_size) const = 0;
  /// Opens a regular file; refuses a link at the last component and anything not a regular file.
  virtual Result<std::unique_ptr<InputFile>> open(const std::filesystem::path& file) const = 0;
  /// The kind of the entry at `path` (links followed when `follow`), or nothing when it is absent
  /// or cannot be examined.
  virtual std::optional<EntryKind> kind(const std::filesystem::path& path, bool follow) const = 0;
  /// The stamp of the regular file at `path`, a link at its last component not followed; nothing
  /// for anything else, or where the file system gives none.
  virtual std::optional<FileStamp> stamp(const std::filesystem::path& path) const {
    static_cast<void>(path);
    return std::nullopt;
  }
  /// The stamp of the folder at `path`, a link at its last component not followed: its times
  /// change whenever an entry is added, removed or renamed in it. Nothing for anything else, or
  /// where the file system gives none.
  virtual std::optional<FileStamp> folder_stamp(const std::filesystem::path& path) const {
    static_cast<void>(path);
    return std::nullopt;
  }
};

/// The operating system's file system.
const FileSystem& real_file_system();

/// Largest file a command takes from its user (a claims file, a corpus file): far above any
/// real one, and a planted giant is refused before it is read.
inline constexpr uint64_t MAX_USER_FILE = uint64_t{64} << 20;

/// The whole content of a file a command was given by its user, read from the real file system:
/// links followed, a regular file only (a pipe or a device, such as a link to /dev/zero, is
/// refused with "Not a regular file" without waiting or reading), at most `MAX_USER_FILE` bytes
/// ("File too large").
Result<std::string> read_user_file(const std::filesystem::path& path);

}  // namespace tiravelon::platform
