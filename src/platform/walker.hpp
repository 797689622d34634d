#pragma once
// A parallel directory walker that honours ignore files and knows nothing of what it walks for.
//
// Each worker thread goes on with the folders it finds, and hands the oldest of them to workers
// that wait for work. Each folder is listed once (or its listing taken back from an earlier walk,
// see FolderListings); its ".gitignore", ".ignore" and (when it holds ".git") its Git folder's
// "info/exclude" join the rules in force below it. The folders above the root contribute their
// ignore files too. Hidden entries are visited, symbolic links are reported but never followed,
// the user's global Git excludes are never read. An ignore file that is itself a link inside the
// walked tree is not read (Git does not read one), and neither is one larger than
// MAX_IGNORE_FILE_SIZE.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/filesystem.hpp"

namespace tiravelon::platform {

/// Most worker threads a walk starts by default.
inline constexpr size_t MAX_WALK_THREADS = 12;

/// Largest ignore file read; a larger one is skipped and reported through `WalkerOptions::error`
/// ("{path}: File too large"). Matching every path against a giant file would stall the walk.
inline constexpr uint64_t MAX_IGNORE_FILE_SIZE = 4u << 20;

/// The listings of the folders a walk went through, each under the stamp its folder had just
/// before it was listed, for a later walk of the same tree to take back rather than list again.
/// A folder's stamp changes with every entry added, removed or renamed in it, so a listing is
/// taken back only while the stamp is the same and the folder had settled before the walk that
/// listed it began: a change within one tick of the system's clock after the listing leaves the
/// stamp as it was. The entries' contents are not covered: files are the caller's business.
class FolderListings {
 public:
  using Entries = std::shared_ptr<const std::vector<DirEntry>>;

  FolderListings() = default;
  FolderListings(const FolderListings&) = delete;
  FolderListings& operator=(const FolderListings&) = delete;

  /// Records the listing of folder `dir` (absolute), made after its stamp was `stamp`. Safe on
  /// several threads at once.
  void add(std::string dir, const FileStamp& stamp, Entries entries);
  /// Marks the listings as made by a walk that began at `walk_start_ns` less a margin for the
  /// clock's tick: a folder changed at or after `settled_before_ns` is never taken back.
  void settle(int64_t settled_before_ns) { settled_before_ns_ = settled_before_ns; }
  /// The listing recorded for `dir` if its stamp is still `stamp` and it had settled; null
  /// otherwise. Safe on several threads at once once no more is added.
  Entries find(std::string_view dir, const FileStamp& stamp) const;
  size_t size() const;

 private:
  struct Folder {
    FileStamp stamp;
    Entries entries;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Spread over shards of their own locks: the walk threads record a folder each few
  // microseconds, and one lock had them queue.
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Folder, Hash, std::equal_to<>> folders;
  };
  static constexpr size_t SHARDS = 64;
  Shard& shard_of(std::string_view dir) { return shards_[Hash{}(dir) % SHARDS]; }
  const Shard& shard_of(std::string_view dir) const { return shards_[Hash{}(dir) % SHARDS]; }
  std::array<Shard, SHARDS> shards_;
  int64_t settled_before_ns_ = INT64_MIN;  // nothing settled until told
};

/// One entry below the root, as the filter and the visitor see it. Views last for one call.
struct WalkEntry {
  std::string_view path;      ///< absolute path, native bytes: the root joined with `relative`
  std::string_view relative;  ///< path below the root, '/' between components
  std::string_view name;      ///< last component
  EntryKind kind = EntryKind::other;
};

/// What the visitor wants next.
enum class WalkFlow { go_on, stop };

/// Settings and callbacks of one walk. The callbacks are called from the worker threads, possibly
/// at the same time, and must be thread-safe.
struct WalkerOptions {
  /// Worker threads; 0 means one per logical processor, at most MAX_WALK_THREADS.
  size_t threads = 0;
  /// Whether the ignore files of the folders above the root apply.
  bool parents = true;
  /// Asked for every entry before it is matched against the ignore rules, visited or entered;
  /// false skips the entry (and everything below a folder). Empty keeps everything.
  std::function<bool(const WalkEntry&)> filter;
  /// Called for every entry kept by the filter and the ignore rules, folders and links included;
  /// `stop` ends the whole walk: no worker takes a new entry afterwards.
  std::function<WalkFlow(const WalkEntry&)> visit;
  /// Told every listed folder that holds an entry named ".git" (any kind), by its absolute path
  /// and its path below the root (empty for the root). Empty: nothing is told.
  std::function<void(std::string_view path, std::string_view relative)> git_folder;
  /// Told every folder entry that the filter or the ignore rules leave out. Empty: nothing is told.
  std::function<void(const WalkEntry&)> refused;
  /// Called with "{path}: {system text}" for every folder or ignore file that cannot be read;
  /// the walk goes on without it.
  std::function<void(std::string message)> error;
  /// The listings of an earlier walk of the same tree: a folder below the root found there with
  /// its stamp unchanged is not listed again. Null: every folder is listed.
  const FolderListings* earlier = nullptr;
  /// Where the walk records the folders below the root that it lists or takes back. Null:
  /// nothing is recorded, and no folder's stamp is taken.
  FolderListings* listings = nullptr;
};

/// Walks everything below `root` (made absolute; a link at the root itself is followed). Returns
/// true when the walk reached its end, false when the visitor stopped it.
bool walk(const std::filesystem::path& root, const WalkerOptions& options,
          const FileSystem& fs = real_file_system());

}  // namespace tiravelon::platform
