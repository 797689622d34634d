#pragma once
// A folder tree built by a test in a fresh temporary folder and removed afterwards (links, odd
// names and permissions cannot be committed as fixtures).

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace tiravelon::testing {

class TempTree {
 public:
  TempTree() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tiravelon-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    // Canonical, as the scan hands it over (/tmp may itself be a link).
    root_ = std::filesystem::canonical(tmpl);
  }
  ~TempTree() {
    std::error_code ec;
    // Folders made unreadable by a test must be opened again before they can be removed.
    restore(root_);
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path path(const std::string& rel) const { return rel.empty() ? root_ : root_ / rel; }

  /// Writes a file (parents created) and returns its path.
  std::filesystem::path file(const std::string& rel, const std::string& content = "") const {
    auto p = path(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
    return p;
  }
  std::filesystem::path dir(const std::string& rel) const {
    auto p = path(rel);
    std::filesystem::create_directories(p);
    return p;
  }
  /// Makes `rel` a symbolic link to `target` (taken as written).
  std::filesystem::path link(const std::string& rel, const std::string& target) const {
    auto p = path(rel);
    std::filesystem::create_directories(p.parent_path());
    std::filesystem::create_symlink(target, p);
    return p;
  }

 private:
  static void restore(const std::filesystem::path& p) {
    std::error_code ec;
    ::chmod(p.c_str(), 0755);
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(p, ec))) return;
    for (auto& e : std::filesystem::directory_iterator(p, ec)) {
      if (e.is_directory(ec) && !e.is_symlink(ec)) restore(e.path());
    }
  }

  std::filesystem::path root_;
};

/// Makes `path` a named pipe and opens it for reading without blocking; the reader's descriptor,
/// or -1. With a reader there, a write that opens the pipe goes through instead of waiting: a
/// test of code that must not open it fails (bytes come through) rather than hangs.
inline int fifo_with_reader(const std::filesystem::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) return -1;
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

/// Binds a Unix socket at `path`; its descriptor, or -1.
inline int bind_socket(const std::filesystem::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

/// A special file a test plants: its name and the call that makes it (returning a descriptor the
/// test reads from, then closes, or -1).
struct SpecialFile {
  const char* what;
  int (*plant)(const std::filesystem::path&);
};
inline constexpr SpecialFile SPECIAL_FILES[] = {{"pipe", fifo_with_reader}, {"socket", bind_socket}};

/// Whether the tests run with root's rights (which read everything, whatever the permissions).
inline bool running_as_root() { return ::geteuid() == 0; }

/// Runs a shell command, returning its exit status (-1 when it could not be run).
inline int run_shell(const std::string& command) {
  int rc = std::system(command.c_str());
  return rc == -1 ? -1 : WEXITSTATUS(rc);
}

/// Whether a `git` command can be run.
inline bool have_git() { return run_shell("git --version >/dev/null 2>&1") == 0; }

/// The text quoted for a POSIX shell.
inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

}  // namespace tiravelon::testing
