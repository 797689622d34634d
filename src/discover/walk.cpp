#include "discover/walk.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "core/hash.hpp"
#include "core/parallel.hpp"
#include "core/unicode.hpp"
#include "platform/parallel.hpp"
#include "platform/system.hpp"
#include "platform/walker.hpp"

namespace tiravelon::discover {

namespace {

using platform::EntryKind;
using platform::WalkEntry;
using platform::WalkFlow;

/// Folders of dependencies, environments and caches, never entered.
constexpr std::array<std::string_view, 7> SKIPPED_DIRS = {
    "node_modules", "bower_components", "vendor", "venv", ".venv", ".tox", "__pycache__"};

/// Components of a native path in the manner of a path library: a leading "/" for an absolute
/// path, empty and interior "." components dropped, a leading "." kept.
std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  size_t i = 0;
  if (!p.empty() && p[0] == '/') {
    out.push_back("/");
    while (i < p.size() && p[i] == '/') ++i;
  }
  bool first = out.empty();
  while (i < p.size()) {
    size_t slash = p.find('/', i);
    if (slash == std::string_view::npos) slash = p.size();
    std::string_view c = p.substr(i, slash - i);
    if (!c.empty() && (c != "." || first)) out.push_back(c);
    first = false;
    i = slash + 1;
  }
  return out;
}


using Owners = std::map<std::string, uint64_t, std::less<>>;

/// The owning repository among `owners` (repository path to index) of relative path `rel` (the
/// one with the longest path that is empty or a folder prefix of `rel`) and the length of that
/// path.
std::pair<uint64_t, size_t> owner_in(const Owners& owners, std::string_view rel) {
  if (owners.size() == 1 && owners.begin()->first.empty()) return {owners.begin()->second, 0};
  for (size_t slash = rel.rfind('/'); slash != std::string_view::npos && slash > 0;
       slash = rel.rfind('/', slash - 1)) {
    if (auto it = owners.find(rel.substr(0, slash)); it != owners.end()) return {it->second, slash};
  }
  if (auto it = owners.find(std::string_view()); it != owners.end()) return {it->second, 0};
  return {0, 0};  // a list without the target entry: files stay relative to the root
}

/// The shared state of one walk, filled from the worker threads.
class Reader {
 public:
  Reader(const WalkObserver& observer, const platform::FileSystem& fs) : observer_(observer), fs_(fs) {}

  void skip(std::string message) {
    std::lock_guard lock(skipped_mu_);
    skipped_.push_back(std::move(message));
  }

  WalkFlow visit(const WalkEntry& entry) {
    if (entry.kind != EntryKind::file) return WalkFlow::go_on;
    // The path below the root: its owner among the repositories is settled once the walk ends.
    FileRecord record;
    record.path = unicode::lossy(entry.relative);

    if (!taken_back(entry, record)) {
      auto file = fs_.open(std::filesystem::path(std::string(entry.path)));
      if (!file) {
        skip(platform::to_utf8(entry.path) + ": " + file.error().message());
        return WalkFlow::go_on;
      }
      record.size = (*file)->size();
      record.stamp = (*file)->stamp();
      if (auto read = fill(**file, record); !read) {
        skip(platform::to_utf8(entry.path) + ": " + read.error().message());
        return WalkFlow::go_on;
      }
    }

    bytes_.fetch_add(record.size);
    uint64_t k = files_.fetch_add(1) + 1;
    if (k % PROGRESS_EVERY == 0) {
      if (observer_.cancelled && observer_.cancelled()) {
        cancelled_.store(true);
        return WalkFlow::stop;
      }
      // Read after the count: every file counted before this one added its size before it was
      // counted, so the total holds theirs too, however long this thread was held up between
      // its two additions.
      if (observer_.progress) observer_.progress(k, bytes_.load());
    }
    own_records().push_back(std::move(record));
    return WalkFlow::go_on;
  }

  bool cancelled() const { return cancelled_.load(); }

  /// The walk's result, each record given its owner among `repos` and its path within it.
  FileWalk finish(std::span<const Repo> repos) {
    for (size_t i = 0; i < repos.size(); ++i) owners_[repos[i].path] = i;  // a later equal path wins
    std::vector<FileRecord*> all;
    for (const auto& shard : shards_) {
      for (FileRecord& record : *shard) all.push_back(&record);
    }
    const unsigned threads = platform::default_parallelism();
    constexpr size_t RUN = 512;
    const unsigned spread = all.size() < 2 * RUN ? 1 : threads;
    parallel_for((all.size() + RUN - 1) / RUN, [&](size_t r) {
      for (size_t i = r * RUN; i < std::min(all.size(), (r + 1) * RUN); ++i) {
        FileRecord& record = *all[i];
        auto [owner, prefix] = owner_in(owners_, record.path);
        record.repo = owner;
        if (prefix != 0) record.path.erase(0, prefix + 1);
      }
    }, spread);
    // A path names one file of a repository, unless two names that are not UTF-8 read alike:
    // their contents then settle the order, the same on any thread count. The records are sorted
    // by place, then moved once into their places.
    parallel_sort(all, [](const FileRecord* a, const FileRecord* b) {
      return std::tie(a->repo, a->path, a->hash, a->size) < std::tie(b->repo, b->path, b->hash, b->size);
    }, threads);
    FileWalk out;
    out.records.resize(all.size());
    parallel_for((all.size() + RUN - 1) / RUN, [&](size_t r) {
      for (size_t i = r * RUN; i < std::min(all.size(), (r + 1) * RUN); ++i) out.records[i] = std::move(*all[i]);
    }, spread);
    shards_.clear();
    out.skipped = std::move(skipped_);
    out.files = files_.load();
    out.bytes = bytes_.load();
    return out;
  }

 private:
  /// Whether the file at `entry` is the one the earlier walk read: then `record` takes its size,
  /// hash and text from there. Only a name that is valid UTF-8 is looked for, since two that
  /// are not can read alike.
  bool taken_back(const WalkEntry& entry, FileRecord& record) const {
    EarlierWalk* earlier = observer_.earlier;
    if (earlier == nullptr || record.path.size() != entry.relative.size() || record.path != entry.relative) return false;
    FileRecord* kept = earlier->find(record.path);
    // Each path is met once in a walk, on one thread: a record is spent once its hash is taken.
    if (kept == nullptr || !kept->stamp || kept->hash.empty()) return false;
    std::optional<platform::FileStamp> now = fs_.stamp(std::filesystem::path(std::string(entry.path)));
    if (!now || *now != *kept->stamp || !now->settled_before(earlier->settled_before_ns())) return false;
    record.size = kept->size;
    record.hash = std::move(kept->hash);
    record.text = std::move(kept->text);
    record.stamp = now;
    kept->hash.clear();
    return true;
  }

  /// Reads the open file into the record: the hash always, the text when it qualifies.
  static Result<void> fill(platform::InputFile& file, FileRecord& record) {
    if (record.size <= MAX_TEXT_SIZE) {
      std::string buf;
      buf.resize(static_cast<size_t>(record.size));
      size_t done = 0;
      for (;;) {
        if (done == buf.size()) {
          // Full up to the size the metadata gave: read on in case the file grew since.
          char more[4096];
          auto got = file.read(more, sizeof more);
          if (!got) return std::unexpected(got.error());
          if (*got == 0) break;
          buf.append(more, *got);
          done = buf.size();
          continue;
        }
        auto got = file.read(buf.data() + done, buf.size() - done);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) {
          buf.resize(done);
          break;
        }
        done += *got;
      }
      record.hash = blake3_hex(buf);
      std::string_view probe = std::string_view(buf).substr(0, std::min(buf.size(), BINARY_PROBE));
      if (probe.find('\0') == std::string_view::npos && unicode::is_valid_utf8(buf)) record.text = std::move(buf);
      return {};
    }
    Blake3 hasher;
    auto chunk = std::make_unique<char[]>(HASH_CHUNK);
    for (;;) {
      auto got = file.read(chunk.get(), HASH_CHUNK);
      if (!got) return std::unexpected(got.error());
      if (*got == 0) break;
      hasher.update(std::string_view(chunk.get(), *got));
    }
    record.hash = hasher.hex();
    return {};
  }

  const WalkObserver& observer_;
  const platform::FileSystem& fs_;
  Owners owners_;

  /// The records of the thread calling, gathered apart: one lock taken for each file had the
  /// walk threads queue on it.
  std::vector<FileRecord>& own_records() {
    thread_local uint64_t walk = 0;
    thread_local std::vector<FileRecord>* mine = nullptr;
    if (walk != id_) {
      std::lock_guard lock(shards_mu_);
      shards_.push_back(std::make_unique<std::vector<FileRecord>>());
      mine = shards_.back().get();
      walk = id_;
    }
    return *mine;
  }

  static uint64_t next_id() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1) + 1;
  }

  const uint64_t id_ = next_id();  // tells this walk's records apart from another's on a thread
  std::mutex shards_mu_;
  std::vector<std::unique_ptr<std::vector<FileRecord>>> shards_;
  std::mutex skipped_mu_;
  std::vector<std::string> skipped_;
  std::atomic<uint64_t> files_{0};
  std::atomic<uint64_t> bytes_{0};
  std::atomic<bool> cancelled_{false};
};

}  // namespace

EarlierWalk::EarlierWalk(std::filesystem::path root, const std::vector<std::string>& repos,
                         std::vector<FileRecord> records, int64_t settled_before_ns)
    : root_(std::move(root)), records_(std::move(records)), settled_before_ns_(settled_before_ns) {
  for (size_t i = 0; i < repos.size(); ++i) owners_[repos[i]] = i;  // a later equal path wins, as in a walk
}

EarlierWalk::~EarlierWalk() = default;

FileRecord* EarlierWalk::find(std::string_view path) {
  auto [repo, prefix] = owner_in(owners_, path);
  const std::string_view within = prefix == 0 ? path : path.substr(prefix + 1);
  auto before = [](const FileRecord& r, std::pair<uint64_t, std::string_view> key) {
    return std::pair<uint64_t, std::string_view>(r.repo, r.path) < key;
  };
  const std::pair<uint64_t, std::string_view> key{repo, within};
  auto it = std::lower_bound(records_.begin(), records_.end(), key, before);
  if (it == records_.end() || it->repo != repo || it->path != within) return nullptr;
  if (auto next = it + 1; next != records_.end() && next->repo == repo && next->path == within) return nullptr;
  return &*it;
}

std::string normalise_excluded(std::string_view path) {
  std::string out;
  size_t i = 0;
  while (i <= path.size()) {
    size_t end = path.find_first_of("/\\", i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view c = path.substr(i, end - i);
    if (!c.empty() && c != ".") {
      if (!out.empty()) out += '/';
      out += c;
    }
    i = end + 1;
  }
  return out;
}

bool keep_entry(std::string_view name, std::string_view relative, bool is_dir, const std::set<std::string>& excluded) {
  if (name == ".git" || name == ".tiravelon") return false;
  if (!is_dir) return true;
  if (std::find(SKIPPED_DIRS.begin(), SKIPPED_DIRS.end(), name) != SKIPPED_DIRS.end()) return false;
  if (excluded.empty()) return true;
  if (relative.find('\\') == std::string_view::npos) return !excluded.contains(std::string(relative));
  return !excluded.contains(normalise_excluded(relative));
}

std::string rel_path(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto r = components(root.native());
  auto p = components(path.native());
  size_t skip = 0;
  if (p.size() >= r.size() && std::equal(r.begin(), r.end(), p.begin())) skip = r.size();
  std::string out;
  for (size_t i = skip; i < p.size(); ++i) {
    if (i > skip && !(i == skip + 1 && p[skip] == "/")) out += '/';
    out += p[i];
  }
  return unicode::lossy(out);
}

std::string hash(std::string_view bytes) { return blake3_hex(bytes); }

namespace {

/// The observer's excluded folders as the walk's filter compares them.
std::set<std::string> normalised(const std::set<std::string>& excluded) {
  std::set<std::string> out;
  for (const auto& e : excluded) out.insert(normalise_excluded(e));
  return out;
}

/// The walker's settings for a walk that reads every file it keeps into `reader`, leaving out
/// the dependency folders and the (normalised) `excluded` ones, and that takes back and records
/// folder listings as the observer says.
platform::WalkerOptions reading_into(Reader& reader, const std::set<std::string>& excluded,
                                     const WalkObserver& observer) {
  platform::WalkerOptions options;
  options.earlier = observer.earlier ? observer.earlier->listings() : nullptr;
  options.listings = observer.listings;
  options.threads = std::min<size_t>(platform::processor_count(), platform::MAX_WALK_THREADS);
  options.filter = [&excluded](const WalkEntry& e) {
    return keep_entry(e.name, e.relative, e.kind == EntryKind::directory, excluded);
  };
  options.visit = [&reader](const WalkEntry& e) { return reader.visit(e); };
  options.error = [&reader](std::string message) { reader.skip(std::move(message)); };
  return options;
}

}  // namespace

Result<FileWalk> walk_files(const std::filesystem::path& root, std::span<const Repo> repos,
                            const WalkObserver& observer, const platform::FileSystem& fs) {
  const std::set<std::string> excluded = normalised(observer.excluded);
  Reader reader(observer, fs);
  const platform::WalkerOptions options = reading_into(reader, excluded, observer);
  bool finished = platform::walk(root, options, fs);
  // Whatever was read before the stop is dropped: a cancelled walk has no result.
  if (!finished || reader.cancelled()) return std::unexpected(Error::cancelled());
  return reader.finish(repos);
}

Result<TreeWalk> walk_tree(const std::filesystem::path& root, std::string_view target_name,
                           const WalkObserver& observer, const platform::FileSystem& fs) {
  const std::set<std::string> excluded = normalised(observer.excluded);
  // The repository search takes the excluded folders as they were written.
  const std::set<std::string>& written = observer.excluded;

  // The folders the walk lists that hold a ".git" are the repositories the search finds there,
  // but for those the search never lists (below a build folder, or excluded as written). The
  // folders the walk leaves out that the search lists are searched on their own afterwards.
  std::mutex mutex;
  std::vector<std::filesystem::path> found;
  std::vector<std::filesystem::path> unwalked;
  Reader reader(observer, fs);
  platform::WalkerOptions options = reading_into(reader, excluded, observer);
  options.git_folder = [&](std::string_view path, std::string_view relative) {
    if (!searches_below(unicode::lossy(relative), written)) return;
    std::lock_guard lock(mutex);
    found.emplace_back(std::string(path));
  };
  options.refused = [&](const WalkEntry& e) {
    if (!searches_below(unicode::lossy(e.relative), written)) return;
    std::lock_guard lock(mutex);
    unwalked.emplace_back(std::string(e.path));
  };

  bool finished = platform::walk(root, options, fs);
  if (!finished || reader.cancelled()) return std::unexpected(Error::cancelled());
  auto stop = [&observer] { return observer.cancelled && observer.cancelled(); };
  for (auto& f : search_repos(root, std::move(unwalked), written, fs, stop)) found.push_back(std::move(f));
  if (stop()) return std::unexpected(Error::cancelled());
  TreeWalk out;
  out.repos = repos_of(root, target_name, found, fs);
  out.walk = reader.finish(out.repos);
  return out;
}

}  // namespace tiravelon::discover
