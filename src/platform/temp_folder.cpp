#include "platform/temp_folder.hpp"

#include <stdlib.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/parallel.hpp"
#include "platform/system.hpp"

namespace tiravelon::platform {

namespace {

/// The folders of the process that are made and not yet removed.
struct Living {
  std::mutex lock;
  std::condition_variable gone;
  std::set<std::filesystem::path> folders;
  bool ended = false;
};

Living& living() {
  // Never destroyed: an owner on another thread may remove its folder while the process ends.
  static Living* const all = new Living;
  return *all;
}

// A disk that trims the blocks of each file as it goes makes every removal wait for the device;
// on several threads those waits overlap.
constexpr unsigned REMOVERS = 8;

/// Removes `root` and everything below it; a link is removed, never followed. Errors ignored.
void remove_tree(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // Links to folders are listed as entries, never entered.
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!std::filesystem::is_directory(it->symlink_status(kind))) files.push_back(it->path());
  }
  parallel_for(
      files.size(),
      [&](size_t i) {
        std::error_code gone;
        std::filesystem::remove(files[i], gone);
      },
      std::min(REMOVERS, processor_count()));
  // The folders, now empty, and whatever the listing could not reach.
  std::filesystem::remove_all(root, ec);
}

}  // namespace

Result<TempFolder> TempFolder::make(std::string_view prefix) {
  Living& all = living();
  // Held while the folder is made, so that `end_all` never misses one being made.
  std::lock_guard held(all.lock);
  if (all.ended) {
    return std::unexpected(Error("arrêt en cours : aucun dossier temporaire n'est plus créé", ErrorKind::cancelled));
  }
  std::error_code ec;
  std::filesystem::path root = std::filesystem::temp_directory_path(ec);
  if (ec) return std::unexpected(Error(ec.message()).context("dossier temporaire introuvable"));
  std::string pattern = (root / (std::string(prefix) + "XXXXXX")).native();
  // mkdtemp makes the folder itself, with mode 0700, and fails rather than reuse any name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    const int err = errno;
    return std::unexpected(Error(std::system_category().message(err)).context("création impossible : " + to_utf8(std::string_view(pattern))));
  }
  all.folders.insert(std::filesystem::path(pattern));
  return TempFolder(std::filesystem::path(pattern));
}

void TempFolder::end_all(std::chrono::milliseconds grace) {
  Living& all = living();
  std::unique_lock held(all.lock);
  all.ended = true;
  if (all.gone.wait_for(held, grace, [&] { return all.folders.empty(); })) return;
  // The owners left are stuck: their folders go now, and any owner that wakes later finds its
  // folder gone, which its removal ignores.
  const std::set<std::filesystem::path> stuck = all.folders;
  held.unlock();
  for (const std::filesystem::path& folder : stuck) remove_tree(folder);
}

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TempFolder::~TempFolder() { remove(); }

void TempFolder::remove() {
  if (path_.empty()) return;
  remove_tree(path_);
  Living& all = living();
  {
    std::lock_guard held(all.lock);
    all.folders.erase(path_);
  }
  all.gone.notify_all();
  path_.clear();
}

}  // namespace tiravelon::platform
