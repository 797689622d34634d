#include "platform/walker.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/unicode.hpp"
#include "platform/ignore.hpp"
#include "platform/system.hpp"

namespace tiravelon::platform {

namespace {

using Level = std::shared_ptr<const IgnoreLevel>;

/// `dir` + '/' + `name`, without doubling the '/' of the file-system root.
std::string join(std::string_view dir, std::string_view name) {
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out += dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string with_slash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

/// The folder whose "info/exclude" applies to a working copy whose ".git" entry is `dot_git`:
/// the ".git" folder itself, or for a ".git" file the folder its "gitdir:" line names (or that
/// folder's "commondir", as linked worktrees have).
std::optional<std::filesystem::path> common_git_dir(const FileSystem& fs, const std::filesystem::path& dot_git) {
  auto kind = fs.kind(dot_git, true);
  if (kind == EntryKind::directory) return dot_git;
  if (kind != EntryKind::file) return std::nullopt;
  auto text = fs.read(dot_git, true, MAX_GIT_FILE_SIZE);
  if (!text) return std::nullopt;
  std::string_view line = unicode::trim(*text);
  if (!line.starts_with("gitdir:")) return std::nullopt;
  std::filesystem::path gitdir = dot_git.parent_path() / std::string(unicode::trim(line.substr(7)));
  if (fs.kind(gitdir, true) != EntryKind::directory) return std::nullopt;
  if (auto common = fs.read(gitdir / "commondir", true, MAX_GIT_FILE_SIZE)) {
    std::filesystem::path dir = gitdir / std::string(unicode::trim(*common));
    if (fs.kind(dir, true) == EntryKind::directory) return dir;
  }
  return gitdir;
}

}  // namespace

void FolderListings::add(std::string dir, const FileStamp& stamp, Entries entries) {
  Shard& shard = shard_of(dir);
  std::lock_guard lock(shard.mutex);
  shard.folders.insert_or_assign(std::move(dir), Folder{stamp, std::move(entries)});
}

size_t FolderListings::size() const {
  size_t n = 0;
  for (const Shard& shard : shards_) n += shard.folders.size();
  return n;
}

FolderListings::Entries FolderListings::find(std::string_view dir, const FileStamp& stamp) const {
  const Shard& shard = shard_of(dir);
  auto it = shard.folders.find(dir);
  if (it == shard.folders.end() || it->second.stamp != stamp) return nullptr;
  if (!stamp.settled_before(settled_before_ns_)) return nullptr;
  return it->second.entries;
}

namespace {

class Walk {
 public:
  Walk(const WalkerOptions& options, const FileSystem& fs) : options_(options), fs_(fs) {}

  bool run(const std::filesystem::path& root_path) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(root_path, ec);
    if (ec) abs = root_path;
    std::string root = abs.lexically_normal().native();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    root_base_ = with_slash(root);

    Level top = options_.parents ? parent_levels(std::filesystem::path(root)) : nullptr;
    stack_.push_back(folder_job(root, std::move(top), true));

    size_t threads = options_.threads;
    if (threads == 0) threads = std::min<size_t>(processor_count(), MAX_WALK_THREADS);
    {
      std::vector<std::jthread> workers;
      for (size_t i = 1; i < threads; ++i) {
        try {
          workers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
          break;  // fewer threads than asked: the walk still completes
        }
      }
      work();
    }
    return !stopped_.load();
  }

 private:
  /// A listed folder whose entries are visited in chunks, possibly by several workers.
  struct Listing {
    std::string dir;
    FolderListings::Entries entries;
    Level level;  ///< rules in force for the entries, the folder's own files included
  };

  /// A folder to list, or a range of a listed folder's entries to visit.
  struct Job {
    std::string dir;  ///< absolute, no trailing '/' (except the file-system root)
    Level ignore;     ///< rules in force in `dir` from the folders above it
    bool root = false;
    std::shared_ptr<const Listing> listing;  ///< set for a range of entries
    size_t begin = 0, end = 0;
  };

  static Job folder_job(std::string dir, Level ignore, bool root) {
    Job job;
    job.dir = std::move(dir);
    job.ignore = std::move(ignore);
    job.root = root;
    return job;
  }

  /// Entries one worker visits in a row; a larger folder is shared out (a folder of 40,000
  /// files must not keep one worker busy while the others wait).
  static constexpr size_t CHUNK = 256;

  void report(std::string message) const {
    if (options_.error) options_.error(std::move(message));
  }

  /// Reads an ignore file, reporting a failure; a link at its name is followed only when `follow`.
  IgnoreFile load(const std::filesystem::path& file, bool follow) const {
    auto text = fs_.read(file, follow, MAX_IGNORE_FILE_SIZE);
    if (!text) {
      report(to_utf8(file) + ": " + text.error().message());
      return {};
    }
    return IgnoreFile::parse(*text);
  }

  /// The rules of folder `dir`, or null when it has no ignore file and no ".git".
  std::shared_ptr<IgnoreLevel> level_of(const std::string& dir, bool gitignore, bool dot_ignore, bool git) const {
    if (!gitignore && !dot_ignore && !git) return nullptr;
    auto level = std::make_shared<IgnoreLevel>();
    level->base = with_slash(dir);
    std::filesystem::path d(dir);
    if (gitignore) level->gitignore = load(d / ".gitignore", false);
    if (dot_ignore) level->dot_ignore = load(d / ".ignore", false);
    if (git) {
      level->has_git = true;
      if (auto common = common_git_dir(fs_, d / ".git")) {
        std::filesystem::path exclude = *common / "info" / "exclude";
        if (fs_.kind(exclude, true) == EntryKind::file) level->exclude = load(exclude, true);
      }
    }
    return level;
  }

  /// The levels of the folders above `root`, outermost first, linked top-down.
  Level parent_levels(const std::filesystem::path& root) const {
    std::vector<std::filesystem::path> above;
    for (std::filesystem::path p = root; p.has_relative_path();) {
      p = p.parent_path();
      above.push_back(p);
    }
    Level top;
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
      bool gi = fs_.kind(*it / ".gitignore", false) == EntryKind::file;
      bool ig = fs_.kind(*it / ".ignore", false) == EntryKind::file;
      bool git = fs_.kind(*it / ".git", false).has_value();
      if (auto level = level_of(it->native(), gi, ig, git)) {
        level->parent = top;
        top = std::move(level);
      }
    }
    return top;
  }

  /// Each worker keeps the jobs it finds for itself, taking the last found first, and hands the
  /// oldest to workers that wait for some: a shared stack taken for every folder had the
  /// workers queue on its lock, more so than the listings took them when a rescan lists few.
  void work() {
    std::vector<Job> mine;
    for (;;) {
      {
        std::unique_lock lock(mu_);
        waiting_.fetch_add(1, std::memory_order_relaxed);
        cv_.wait(lock, [this] { return !stack_.empty() || active_ == 0 || stopped_.load(); });
        waiting_.fetch_sub(1, std::memory_order_relaxed);
        if (stopped_.load() || stack_.empty()) {
          cv_.notify_all();
          return;
        }
        mine.push_back(std::move(stack_.back()));
        stack_.pop_back();
        ++active_;
      }
      while (!mine.empty() && !stopped_.load(std::memory_order_relaxed)) {
        Job job = std::move(mine.back());
        mine.pop_back();
        process(job, mine);
        share(mine);
      }
      mine.clear();
      {
        std::lock_guard lock(mu_);
        --active_;
        if (active_ == 0 && stack_.empty()) cv_.notify_all();
      }
    }
  }

  /// Gives workers that wait the oldest of `mine`: the folders nearest the root, with the most
  /// below them. The newest stays, for this worker to go on with.
  void share(std::vector<Job>& mine) {
    if (mine.size() < 2 || waiting_.load(std::memory_order_relaxed) == 0) return;
    std::lock_guard lock(mu_);
    const size_t give = std::min(waiting_.load(std::memory_order_relaxed), mine.size() - 1);
    if (give == 0) return;
    for (size_t i = 0; i < give; ++i) stack_.push_back(std::move(mine[i]));
    mine.erase(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(give));
    if (give == 1) {
      cv_.notify_one();
    } else {
      cv_.notify_all();
    }
  }

  void stop() {
    stopped_.store(true);
    std::lock_guard lock(mu_);
    cv_.notify_all();
  }

  /// Lists the job's folder, or visits its range of a listed one; the jobs it finds go to `mine`.
  void process(const Job& job, std::vector<Job>& mine) {
    if (job.listing) {
      visit_range(*job.listing, job.begin, job.end, mine);
      return;
    }
    FolderListings::Entries entries = listed(job);
    if (!entries) return;
    bool gi = false, ig = false, git = false;
    for (const DirEntry& e : *entries) {
      if (e.kind == EntryKind::file && e.name == ".gitignore") gi = true;
      if (e.kind == EntryKind::file && e.name == ".ignore") ig = true;
      if (e.name == ".git") git = true;
    }
    if (git && options_.git_folder) {
      options_.git_folder(job.dir, job.root ? std::string_view() : std::string_view(job.dir).substr(root_base_.size()));
    }
    Level level = job.ignore;
    if (auto own = level_of(job.dir, gi, ig, git)) {
      own->parent = job.ignore;
      level = std::move(own);
    }

    auto shared = std::make_shared<Listing>(Listing{job.dir, std::move(entries), std::move(level)});
    size_t n = shared->entries->size();
    for (size_t begin = CHUNK; begin < n; begin += CHUNK) {
      Job part;
      part.listing = shared;
      part.begin = begin;
      part.end = std::min(n, begin + CHUNK);
      mine.push_back(std::move(part));
    }
    visit_range(*shared, 0, std::min(n, CHUNK), mine);
  }

  /// The entries of the job's folder: those of the earlier walk when its stamp is unchanged,
  /// else listed now (a failure reported: null). The root, whose link is followed, is always
  /// listed. The stamp is taken before the listing, so that a change made while it is read
  /// shows in the next stamp.
  FolderListings::Entries listed(const Job& job) {
    std::optional<FileStamp> stamp;
    if (options_.listings && !job.root) stamp = fs_.folder_stamp(std::filesystem::path(job.dir));
    FolderListings::Entries entries;
    if (stamp && options_.earlier) entries = options_.earlier->find(job.dir, *stamp);
    if (!entries) {
      auto listing = fs_.list(job.dir, job.root);
      if (!listing) {
        report(to_utf8(std::string_view(job.dir)) + ": " + listing.error().message());
        return nullptr;
      }
      entries = std::make_shared<const std::vector<DirEntry>>(std::move(*listing));
    }
    if (stamp) options_.listings->add(job.dir, *stamp, entries);
    return entries;
  }

  void visit_range(const Listing& listing, size_t begin, size_t end, std::vector<Job>& mine) {
    const Level& level = listing.level;
    for (size_t i = begin; i < end; ++i) {
      const DirEntry& e = (*listing.entries)[i];
      if (stopped_.load(std::memory_order_relaxed)) return;
      std::string path = join(listing.dir, e.name);
      WalkEntry entry;
      entry.path = path;
      entry.relative = std::string_view(path).substr(root_base_.size());
      entry.name = std::string_view(path).substr(path.size() - e.name.size());
      entry.kind = e.kind;
      bool is_dir = e.kind == EntryKind::directory;
      if ((options_.filter && !options_.filter(entry)) || is_ignored(level.get(), path, is_dir)) {
        if (is_dir && options_.refused) options_.refused(entry);
        continue;
      }
      if (options_.visit && options_.visit(entry) == WalkFlow::stop) {
        stop();
        return;
      }
      if (is_dir) mine.push_back(folder_job(std::move(path), level, false));
    }
  }

  const WalkerOptions& options_;
  const FileSystem& fs_;
  std::string root_base_;

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Job> stack_;
  size_t active_ = 0;                // workers with jobs of their own
  std::atomic<size_t> waiting_{0};   // workers waiting for jobs; changed under `mu_`
  std::atomic<bool> stopped_{false};
};

}  // namespace

bool walk(const std::filesystem::path& root, const WalkerOptions& options, const FileSystem& fs) {
  Walk w(options, fs);
  return w.run(root);
}

}  // namespace tiravelon::platform
