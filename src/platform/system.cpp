#include "platform/system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <system_error>
#include <thread>

#include "core/unicode.hpp"

namespace tiravelon::platform {

namespace {

std::string errno_text(int err) { return std::system_category().message(err); }

/// Closes a descriptor on every path out of a scope unless released.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

class SteadyClock final : public Clock {
 public:
  uint64_t now_ms() const override {
    auto d = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }
};

/// Six characters from a portable set, different on every call of the process.
std::string random_suffix() {
  static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 gen{std::random_device{}() ^ (static_cast<uint64_t>(::getpid()) << 32)};
  uint64_t v = gen() ^ (counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull);
  std::string out;
  for (int i = 0; i < 6; ++i) {
    out += ALPHABET[v % (sizeof(ALPHABET) - 1)];
    v /= (sizeof(ALPHABET) - 1);
  }
  return out;
}

Error write_error(const std::filesystem::path& target, int err) {
  return Error(errno_text(err)).context("écriture impossible : " + to_utf8(target));
}

}  // namespace

unsigned processor_count() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

std::string to_utf8(std::string_view native) { return unicode::lossy(native); }

std::string to_utf8(const std::filesystem::path& path) { return unicode::lossy(path.native()); }

const Clock& monotonic_clock() {
  static const SteadyClock clock;
  return clock;
}

namespace {

// Writes all of `bytes` to `fd`, retrying interrupted writes; the errno of a failure, or 0.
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

}  // namespace

Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes) {
  auto write_into = [&](const std::filesystem::path& special) -> Result<void> {
    Fd out;
    out.fd = ::open(special.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (out.fd < 0) return std::unexpected(write_error(special, errno));
    if (int err = write_all(out.fd, bytes)) return std::unexpected(write_error(special, err));
    return {};
  };
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      return std::unexpected(Error("refus d'écrire à travers un lien symbolique : " + to_utf8(target)));
    }
    if (S_ISDIR(st.st_mode)) return std::unexpected(Error("la cible est un dossier : " + to_utf8(target)));
    // A device or a pipe (/dev/null, /dev/stdout, a FIFO) is written into: renaming a file over
    // it would replace the device itself.
    if (!S_ISREG(st.st_mode)) return write_into(target);
  } else if (errno != ENOENT) {
    return std::unexpected(write_error(target, errno));
  }

  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  const std::string base = "." + target.filename().native() + ".tmp-";

  // A fresh name opened with O_EXCL: an existing file or a planted link is never written through.
  Fd out;
  std::filesystem::path temp;
  for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
    temp = dir / (base + random_suffix());
    out.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out.fd < 0 && errno != EEXIST) return std::unexpected(write_error(target, errno));
  }
  if (out.fd < 0) return std::unexpected(write_error(target, EEXIST));

  auto abandon = [&](int err) {
    ::close(out.fd);
    out.fd = -1;
    ::unlink(temp.c_str());
    return std::unexpected(write_error(target, err));
  };

  if (int err = write_all(out.fd, bytes)) return abandon(err);
  if (::fsync(out.fd) != 0) return abandon(errno);
  if (::close(out.fd) != 0) {
    out.fd = -1;
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(write_error(target, err));
  }
  out.fd = -1;

  // rename() replaces the name itself: even a link planted at the target since the check above
  // is replaced, not followed.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(write_error(target, err));
  }
  // Make the rename itself durable; a folder that cannot be synced does not undo the write.
  Fd d;
  d.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d.fd >= 0) ::fsync(d.fd);
  return {};
}

}  // namespace tiravelon::platform
