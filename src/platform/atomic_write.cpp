#include "platform/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/system.hpp"

namespace tiravelon::platform {

namespace {

std::unexpected<Error> os_error(int err) { return std::unexpected(Error(std::system_category().message(err))); }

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
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return os_error(errno);
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return os_error(err);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(path.c_str());
    return os_error(err);
  }
  return true;
}

}  // namespace tiravelon::platform
