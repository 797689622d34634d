#include "surface/serve/watch.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "surface/serve/refresh.hpp"
#include "core/i18n.hpp"

namespace tiravelon::serve {

namespace {

/// The wake-ups from the watcher's thread to the refresh thread: a count of pending signals
/// and whether the sending side is gone.
struct Channel {
  std::mutex mutex;
  std::condition_variable signalled;
  uint64_t pending = 0;
  bool closed = false;

  void send() {
    {
      std::lock_guard lock(mutex);
      ++pending;
    }
    signalled.notify_one();
  }
  void close() {
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    signalled.notify_one();
  }
  /// Waits for a signal; false once closed.
  bool receive() {
    std::unique_lock lock(mutex);
    signalled.wait(lock, [&] { return pending > 0 || closed; });
    if (closed) return false;
    pending = 0;
    return true;
  }
  /// Waits until no signal has come for `quiet` (or the channel closes).
  void settle(std::chrono::milliseconds quiet) {
    std::unique_lock lock(mutex);
    while (signalled.wait_for(lock, quiet, [&] { return pending > 0 || closed; })) {
      if (closed) return;
      pending = 0;
    }
  }
};

/// What the state keeps: the system watcher, and the channel closed once it has stopped.
struct FolderWatch {
  std::unique_ptr<platform::Watcher> watcher;
  std::shared_ptr<Channel> channel;
  ~FolderWatch() {
    watcher.reset();  // no signal is sent after this
    channel->close();
  }
};

/// Components of `path` below `folder`, or all of them when it does not lie below it.
std::vector<std::filesystem::path> below(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return {path.begin(), path.end()};
  }
  return {p, path.end()};
}

bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

void watch_loop(std::weak_ptr<Shared> weak, std::shared_ptr<Channel> channel, std::filesystem::path folder,
                std::vector<std::string> exclusions, uint64_t generation) {
  while (channel->receive()) {
    channel->settle(QUIET_PERIOD);
    Handle state = weak.lock();
    if (!state) return;
    emit(state, "busy", tr("Modification détectée : nouvelle analyse…"));
    refresh(state, folder, exclusions, generation, tr_text("Analyse terminée"));
  }
}

}  // namespace

std::vector<std::filesystem::path> excluded_folders(const std::filesystem::path& folder,
                                                    const std::vector<std::string>& exclusions) {
  std::vector<std::filesystem::path> out;
  for (const std::string& e : exclusions) {
    std::string_view rel = e;
    while (rel.starts_with('/')) rel.remove_prefix(1);
    if (rel.empty()) continue;
    out.push_back((folder / std::string(rel)).lexically_normal());
  }
  return out;
}

bool relevant_path(const std::filesystem::path& path, const std::filesystem::path& folder,
                   const std::vector<std::filesystem::path>& excluded) {
  // Only the components below the target are tested: a checkout kept under a folder named
  // "packages" or "dist" still refreshes.
  for (const auto& part : below(path, folder)) {
    const std::string& name = part.native();
    if (std::find(std::begin(IGNORED_FOLDERS), std::end(IGNORED_FOLDERS), name) != std::end(IGNORED_FOLDERS)) {
      return false;
    }
  }
  return std::none_of(excluded.begin(), excluded.end(), [&](const auto& e) { return inside(path, e); });
}

bool counts(const platform::Change& change, const std::filesystem::path& folder,
            const std::vector<std::filesystem::path>& excluded) {
  if (change.kind == platform::ChangeKind::modify_metadata) return false;
  return relevant_path(change.path, folder, excluded);
}

Result<std::shared_ptr<void>> watch(const std::filesystem::path& folder, const std::vector<std::string>& exclusions,
                                    const Handle& state, uint64_t generation) {
  auto channel = std::make_shared<Channel>();
  auto excluded = std::make_shared<const std::vector<std::filesystem::path>>(excluded_folders(folder, exclusions));
  auto skip = [folder, excluded](const std::filesystem::path& dir) { return !relevant_path(dir, folder, *excluded); };
  auto sink = [channel, folder, excluded](const Result<platform::Change>& change) {
    // Errors while watching (a new folder over the system's limit) only narrow what is seen.
    if (change && counts(*change, folder, *excluded)) channel->send();
  };
  auto watcher = platform::watch_tree(folder, skip, sink);
  if (!watcher) return std::unexpected(std::move(watcher.error()));
  auto kept = std::make_shared<FolderWatch>();
  kept->watcher = std::move(*watcher);
  kept->channel = channel;
  try {
    std::thread(watch_loop, std::weak_ptr<Shared>(state), channel, folder, exclusions, generation).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(Error(e.what()).context("surveillance des fichiers indisponible"));
  }
  return std::shared_ptr<void>(std::move(kept));
}

void report_watch_failure(const Handle& state, const Error& error) {
  const std::string chain = error_text(error);
  std::fprintf(stderr, "tiravelon: surveillance des fichiers impossible : %s\n", chain.c_str());
  emit(state, "error", "Surveillance des fichiers impossible : " + chain);
}

}  // namespace tiravelon::serve
