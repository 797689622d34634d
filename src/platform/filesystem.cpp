#include "platform/filesystem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tiravelon::platform {

namespace {

Error sys_error(int err) { return Error(std::system_category().message(err)); }

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISLNK(mode)) return EntryKind::symlink;
  return EntryKind::other;
}

FileStamp stamp_of(const struct stat& st) {
  return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                   int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
                   int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec};
}

class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(int fd, const struct stat& st) : fd_(fd), size_(static_cast<uint64_t>(st.st_size)), stamp_(stamp_of(st)) {}
  ~PosixInputFile() override { ::close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  uint64_t size() const override { return size_; }
  std::optional<FileStamp> stamp() const override { return stamp_; }

  Result<size_t> read(char* buf, size_t n) override {
    for (;;) {
      ssize_t got = ::read(fd_, buf, n);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) return std::unexpected(sys_error(errno));
    }
  }

 private:
  int fd_;
  uint64_t size_;
  FileStamp stamp_;
};

class PosixFileSystem final : public FileSystem {
 public:
  Result<std::vector<DirEntry>> list(const std::filesystem::path& dir, bool follow) const override {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) return std::unexpected(sys_error(errno));
    // The entries are read straight from the descriptor: a directory stream would check the
    // descriptor and set its close-on-exec flag again, calls that every thread of a walk makes
    // on one lock of the process's descriptor table, for each of its folders.
    alignas(dirent64) char buf[32768];
    std::vector<DirEntry> out;
    for (;;) {
      ssize_t got = ::getdents64(fd, buf, sizeof buf);
      if (got < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        ::close(fd);
        return std::unexpected(sys_error(err));
      }
      if (got == 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const dirent64*>(buf + at);
        at += e->d_reclen;
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        EntryKind kind = EntryKind::other;
        switch (e->d_type) {
          case DT_REG: kind = EntryKind::file; break;
          case DT_DIR: kind = EntryKind::directory; break;
          case DT_LNK: kind = EntryKind::symlink; break;
          case DT_UNKNOWN: {
            // Some file systems do not fill the type in; ask the entry itself.
            struct stat st {};
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) kind = kind_of_mode(st.st_mode);
            break;
          }
          default: break;
        }
        out.push_back(DirEntry{std::string(name), kind});
      }
    }
    ::close(fd);
    return out;
  }

  Result<std::string> read(const std::filesystem::path& file, bool follow, uint64_t max_size) const override {
    auto opened = open_regular(file, follow, true);
    if (!opened) return std::unexpected(std::move(opened.error()));
    PosixInputFile& in = **opened;
    if (in.size() > max_size) return std::unexpected(sys_error(EFBIG));
    std::string out;
    out.reserve(static_cast<size_t>(in.size()));
    char buf[16384];
    for (;;) {
      auto got = in.read(buf, sizeof buf);
      if (!got) return std::unexpected(std::move(got.error()));
      if (*got == 0) return out;
      out.append(buf, *got);
      // The file may have grown since its size was taken.
      if (out.size() > max_size) return std::unexpected(sys_error(EFBIG));
    }
  }

  Result<std::unique_ptr<InputFile>> open(const std::filesystem::path& file) const override {
    auto opened = open_regular(file, false, false);
    if (!opened) return std::unexpected(std::move(opened.error()));
    return std::unique_ptr<InputFile>(std::move(*opened));
  }

  std::optional<EntryKind> kind(const std::filesystem::path& path, bool follow) const override {
    struct stat st {};
    int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) return std::nullopt;
    return kind_of_mode(st.st_mode);
  }

  std::optional<FileStamp> stamp(const std::filesystem::path& path) const override {
    return stamp_if(path, EntryKind::file);
  }

  std::optional<FileStamp> folder_stamp(const std::filesystem::path& path) const override {
    return stamp_if(path, EntryKind::directory);
  }

 private:
  /// The stamp of the entry at `path` (a link not followed) when it is of kind `want`.
  static std::optional<FileStamp> stamp_if(const std::filesystem::path& path, EntryKind want) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || kind_of_mode(st.st_mode) != want) return std::nullopt;
    return stamp_of(st);
  }

  /// Opens a regular file for reading; anything else is refused ("Is a directory" for a folder
  /// when `name_folders`, else "Not a regular file"). A pipe or a device would block the open or
  /// never end (a HEAD linked to /dev/zero): O_NONBLOCK keeps the open of a FIFO, even one
  /// swapped in behind the caller's back, from waiting for a writer, and changes nothing for the
  /// reads of a regular file.
  static Result<std::unique_ptr<PosixInputFile>> open_regular(const std::filesystem::path& file, bool follow,
                                                              bool name_folders) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) return std::unexpected(sys_error(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      int err = errno;
      ::close(fd);
      return std::unexpected(sys_error(err));
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return std::unexpected(name_folders && S_ISDIR(st.st_mode) ? sys_error(EISDIR) : Error("Not a regular file"));
    }
    return std::make_unique<PosixInputFile>(fd, st);
  }
};

}  // namespace

const FileSystem& real_file_system() {
  static const PosixFileSystem fs;
  return fs;
}

Result<std::string> read_user_file(const std::filesystem::path& path) {
  return real_file_system().read(path, true, MAX_USER_FILE);
}

}  // namespace tiravelon::platform
