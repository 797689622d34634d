#include "platform/watcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tiravelon::platform {

namespace {

constexpr uint32_t MASK = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                          IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

Error system_error(int err) { return Error(std::system_category().message(err)); }

class InotifyWatcher final : public Watcher {
 public:
  InotifyWatcher(int fd, int stop_read, int stop_write, std::filesystem::path root, SkipFolder skip, ChangeSink sink)
      : fd_(fd), stop_read_(stop_read), stop_write_(stop_write), root_(std::move(root)), skip_(std::move(skip)),
        sink_(std::move(sink)) {}

  ~InotifyWatcher() override {
    if (thread_.joinable()) {
      char byte = 1;
      while (::write(stop_write_, &byte, 1) < 0 && errno == EINTR) {
      }
      if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // dropped by its own sink: the loop sees the stop byte and ends
        return;
      }
      thread_.join();
    }
    ::close(fd_);
    ::close(stop_read_);
    ::close(stop_write_);
  }

  /// Adds watches on `top` and every folder below it; the first failure to add one on the
  /// watch limit stops and is returned. Folders that vanish or cannot be read are passed by.
  /// With `report_contents` (a folder that appeared while watching), what each folder already
  /// holds once its watch is in place is delivered as created: a file made between the folder's
  /// creation and its watch has no event of its own, and would otherwise never be seen.
  Result<void> add_tree(const std::filesystem::path& top, bool top_required, bool report_contents) {
    std::vector<std::filesystem::path> pending{top};
    while (!pending.empty()) {
      std::filesystem::path dir = std::move(pending.back());
      pending.pop_back();
      int wd = ::inotify_add_watch(fd_, dir.c_str(), MASK);
      if (wd < 0) {
        int err = errno;
        if (err == ENOSPC) return std::unexpected(system_error(err).context("limite de surveillance du système atteinte"));
        if (top_required && dir == top) return std::unexpected(system_error(err));
        continue;
      }
      dirs_[wd] = dir;
      std::error_code ec;
      std::filesystem::directory_iterator it(dir, std::filesystem::directory_options::skip_permission_denied, ec);
      for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code kind_ec;
        const std::filesystem::path& child = it->path();
        const bool folder = it->is_directory(kind_ec) && !it->is_symlink(kind_ec);
        if (folder && skip_ && skip_(child)) continue;
        if (report_contents) sink_(Change{ChangeKind::create, child});
        if (folder) pending.push_back(child);
      }
    }
    return {};
  }

  void start() {
    thread_ = std::thread([this] { loop(); });
  }

 private:
  void loop() {
    alignas(inotify_event) char buf[65536];
    while (true) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_read_, POLLIN, 0}};
      int n = ::poll(fds, 2, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      ssize_t got = ::read(fd_, buf, sizeof buf);
      if (got <= 0) continue;
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        handle(*e);
      }
    }
  }

  void handle(const inotify_event& e) {
    if ((e.mask & IN_Q_OVERFLOW) != 0) {
      sink_(Change{ChangeKind::modify_any, root_});
      return;
    }
    auto it = dirs_.find(e.wd);
    if (it == dirs_.end()) return;
    if ((e.mask & IN_IGNORED) != 0) {
      dirs_.erase(it);
      return;
    }
    std::filesystem::path path = it->second;
    if (e.len > 0 && e.name[0] != '\0') path /= e.name;
    const bool is_dir = (e.mask & IN_ISDIR) != 0;
    if (is_dir && (e.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && !(skip_ && skip_(path))) {
      // A folder that appeared may already hold files and folders made before its watch.
      if (auto added = add_tree(path, false, true); !added) sink_(std::unexpected(added.error()));
    }
    ChangeKind kind;
    if ((e.mask & IN_CREATE) != 0) {
      kind = ChangeKind::create;
    } else if ((e.mask & (IN_DELETE | IN_DELETE_SELF)) != 0) {
      kind = ChangeKind::remove;
    } else if ((e.mask & (IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF)) != 0) {
      kind = ChangeKind::modify_name;
    } else if ((e.mask & IN_MODIFY) != 0) {
      kind = ChangeKind::modify_data;
    } else if ((e.mask & IN_ATTRIB) != 0) {
      kind = ChangeKind::modify_metadata;
    } else {
      return;
    }
    sink_(Change{kind, std::move(path)});
  }

  int fd_;
  int stop_read_;
  int stop_write_;
  std::filesystem::path root_;
  SkipFolder skip_;
  ChangeSink sink_;
  std::unordered_map<int, std::filesystem::path> dirs_;  // touched by the setup, then by the thread only
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<Watcher>> watch_tree(const std::filesystem::path& root, SkipFolder skip, ChangeSink sink) {
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return std::unexpected(system_error(errno).context("surveillance des fichiers indisponible"));
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) {
    int err = errno;
    ::close(fd);
    return std::unexpected(system_error(err).context("surveillance des fichiers indisponible"));
  }
  auto watcher = std::make_unique<InotifyWatcher>(fd, stop[0], stop[1], root, std::move(skip), std::move(sink));
  if (auto added = watcher->add_tree(root, true, false); !added) return std::unexpected(added.error());
  try {
    watcher->start();
  } catch (const std::system_error& e) {
    return std::unexpected(Error(e.what()).context("surveillance des fichiers indisponible"));
  }
  return std::unique_ptr<Watcher>(std::move(watcher));
}

}  // namespace tiravelon::platform
