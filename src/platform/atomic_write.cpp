#include "platform/atomic_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include "platform/system.hpp"

namespace tiravelon::platform {

namespace {

std::string errno_text(int err) { return std::system_category().message(err); }

std::unexpected<Error> os_error(int err) { return std::unexpected(Error(errno_text(err))); }

Error write_error(const std::filesystem::path& target, int err) {
  return Error(errno_text(err)).context("écriture impossible : " + to_utf8(target));
}

/// Closes a descriptor on every path out of a scope unless released.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

constexpr std::string_view ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t SUFFIX_LENGTH = 6;

/// SUFFIX_LENGTH characters of ALPHABET, different on every call of the process.
std::string random_suffix() {
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 gen{std::random_device{}() ^ (static_cast<uint64_t>(::getpid()) << 32)};
  uint64_t v = gen() ^ (counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull);
  std::string out;
  for (size_t i = 0; i < SUFFIX_LENGTH; ++i) {
    out += ALPHABET[v % ALPHABET.size()];
    v /= ALPHABET.size();
  }
  return out;
}

/// The name of a temporary file of `target` without its suffix.
std::string temporary_prefix(const std::filesystem::path& target) {
  return "." + target.filename().native() + ".tmp-";
}

bool is_temporary_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() != prefix.size() + SUFFIX_LENGTH) return false;
  return name.substr(prefix.size()).find_first_not_of(ALPHABET) == std::string_view::npos;
}

/// Writes all of `bytes` to `fd`, retrying interrupted writes; the errno of a failure, or 0.
int write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

/// Writes `content` to the new file `fd` like `write_all`; after each 8 MiB the system is asked
/// to start writing them to the disk: the final flush then waits for less, the disk working
/// while the rest is still being made and copied. The errno of a failure, or 0.
int write_all_flushing(int fd, const Pieces& content) {
  constexpr size_t PIECE = size_t{8} << 20;
  size_t written = 0, flushed = 0;
  int err = 0;
  content([&](std::string_view bytes) {
    while (!bytes.empty()) {
      const std::string_view part = bytes.substr(0, PIECE - (written - flushed));
      if ((err = write_all(fd, part)) != 0) return false;
      written += part.size();
      bytes.remove_prefix(part.size());
      if (written - flushed == PIECE) {
        // Only a hint: where it is refused, the flush that follows does all of the work.
        (void)::sync_file_range(fd, static_cast<off_t>(flushed), static_cast<off_t>(PIECE), SYNC_FILE_RANGE_WRITE);
        flushed = written;
      }
    }
    return true;
  });
  return err;
}

/// flock, retried when a signal interrupts it; whether the lock is held.
bool lock(int fd, int operation) {
  for (;;) {
    if (::flock(fd, operation) == 0) return true;
    if (errno != EINTR) return false;
  }
}

/// A new temporary file for `target`, created exclusively and locked. A file that a cleanup
/// removed between its creation and the lock is given up for a new name.
Result<std::filesystem::path> create_temporary(const std::filesystem::path& dir, const std::filesystem::path& target,
                                               Readers readers, Fd& out) {
  const std::string prefix = temporary_prefix(target);
  const mode_t mode = readers == Readers::owner ? 0600 : 0666;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path temp = dir / (prefix + random_suffix());
    out.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (out.fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(write_error(target, errno));
    }
    // Blocks at most while a cleanup tries this very file. A file system without locks leaves
    // the file unlocked: the cleanup, unable to lock it either, keeps it.
    (void)lock(out.fd, LOCK_EX);
    struct stat st {};
    if (::fstat(out.fd, &st) == 0 && st.st_nlink > 0) return temp;
    out.reset();
  }
  return std::unexpected(write_error(target, EEXIST));
}

}  // namespace

Result<void> refuse_link(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return os_error(errno);
  }
  if (S_ISLNK(st.st_mode)) {
    return std::unexpected(Error("refus d'écrire à travers un lien symbolique : " + to_utf8(path)));
  }
  return {};
}

Result<bool> create_new_file(const std::filesystem::path& path, std::string_view bytes) {
  // O_CREAT | O_EXCL fails on any existing name, a symbolic link included, whatever it points to.
  Fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (out.fd < 0) {
    if (errno == EEXIST) return false;
    return os_error(errno);
  }
  int err = write_all(out.fd, bytes);
  if (::close(out.fd) != 0 && err == 0) err = errno;
  out.fd = -1;
  if (err != 0) {
    ::unlink(path.c_str());
    return os_error(err);
  }
  return true;
}

Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes, SpecialTarget special,
                          Readers readers) {
  return replace_file(
      target, [bytes](const std::function<bool(std::string_view)>& put) { put(bytes); }, special, readers);
}

Result<void> replace_file(const std::filesystem::path& target, const Pieces& content, SpecialTarget special,
                          Readers readers) {
  struct stat st {};
  // The file replaced, opened only to let its cached pages go while the new file is flushed:
  // the rename would otherwise drop them itself, a large map's worth, after the flush.
  Fd old;
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      return std::unexpected(Error("refus d'écrire à travers un lien symbolique : " + to_utf8(target)));
    }
    if (S_ISDIR(st.st_mode)) return std::unexpected(Error("la cible est un dossier : " + to_utf8(target)));
    if (!S_ISREG(st.st_mode)) {
      // Refused without ever opening it: the open of a pipe waits for a reader.
      if (special == SpecialTarget::refuse) {
        return std::unexpected(Error("la cible n'est pas un fichier ordinaire : " + to_utf8(target)));
      }
      // A device or a pipe (/dev/null, /dev/stdout, a FIFO) is written into: renaming a file
      // over it would replace the device itself.
      Fd out(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
      if (out.fd < 0) return std::unexpected(write_error(target, errno));
      int err = 0;
      content([&](std::string_view bytes) { return (err = write_all(out.fd, bytes)) == 0; });
      if (err) return std::unexpected(write_error(target, err));
      return {};
    }
    old.fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened {};
    if (old.fd >= 0 && (::fstat(old.fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)) {
      old.reset();
    }
  } else if (errno != ENOENT) {
    return std::unexpected(write_error(target, errno));
  }
  // From here on the target is never opened, only renamed over: whatever was planted there since
  // the check (a link, a pipe) is replaced, not followed or waited on.

  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  Fd out;
  auto temp = create_temporary(dir, target, readers, out);
  if (!temp) return std::unexpected(std::move(temp.error()));

  auto abandon = [&](int err) {
    ::unlink(temp->c_str());
    out.reset();
    return std::unexpected(write_error(target, err));
  };
  int err = 0;
  try {
    err = write_all_flushing(out.fd, content);
  } catch (...) {
    // Whatever stopped the making of the content leaves no temporary file behind.
    ::unlink(temp->c_str());
    throw;
  }
  if (err) return abandon(err);
  {
    // Dropping cached pages loses nothing, even if the rename then fails: the system writes out
    // first whatever is not on the disk yet. A thread that cannot be started drops nothing.
    std::jthread drop;
    if (old.fd >= 0) {
      try {
        drop = std::jthread([fd = old.fd] { (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); });
      } catch (const std::system_error&) {
      }
    }
    if (::fsync(out.fd) != 0) return abandon(errno);
  }
  // The lock is held through the rename, so that no cleanup takes the finished file for a dead
  // writer's; the bytes are on the disk already, so the close that releases it cannot lose them.
  if (::rename(temp->c_str(), target.c_str()) != 0) return abandon(errno);
  out.reset();
  // Make the rename itself durable; a folder that cannot be synced does not undo the write.
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd >= 0) ::fsync(d.fd);
  return {};
}

void remove_stale_temporaries(const std::filesystem::path& target) {
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  const std::string prefix = temporary_prefix(target);
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  DIR* listing = ::fdopendir(dir_fd);
  if (listing == nullptr) {
    ::close(dir_fd);
    return;
  }
  while (const dirent* e = ::readdir(listing)) {
    const char* name = e->d_name;
    if (!is_temporary_name(name, prefix)) continue;
    struct stat seen {};
    if (::fstatat(dir_fd, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) continue;
    // O_NONBLOCK: should a pipe have taken the name since, its open does not wait for a writer.
    Fd file(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) continue;
    struct stat opened {};
    if (::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    if (!lock(file.fd, LOCK_EX | LOCK_NB)) continue;  // a live writer holds it
    // Removed while the lock is held: a writer that created the file but had not locked it yet
    // finds it unlinked once it gets the lock, and starts over with a new name.
    struct stat now {};
    if (::fstatat(dir_fd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == opened.st_dev &&
        now.st_ino == opened.st_ino) {
      ::unlinkat(dir_fd, name, 0);
    }
  }
  ::closedir(listing);
}

}  // namespace tiravelon::platform
