#pragma once
// The file walk of a scan: every regular file below the target read once, in parallel, hashed
// and, when small, textual and valid UTF-8, kept as text; or, in a rescan, taken back unread from
// the last walk when its stamp says it did not change.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "discover/repos.hpp"
#include "platform/filesystem.hpp"
#include "platform/walker.hpp"

namespace tiravelon::discover {

/// Largest file whose content may become a record's text.
inline constexpr uint64_t MAX_TEXT_SIZE = 2'097'152;
/// Leading bytes searched for a byte 0 (which makes a file binary).
inline constexpr size_t BINARY_PROBE = 8'192;
/// Chunk size of the streamed hash of a file too large for text.
inline constexpr size_t HASH_CHUNK = 65'536;
/// The walk reports progress and asks for cancellation every this many files.
inline constexpr uint64_t PROGRESS_EVERY = 128;

/// One regular file of the scan.
struct FileRecord {
  std::string path;  ///< relative to its repository's root, '/'-separated
  std::string hash;  ///< BLAKE3 of the whole content, 64 lower-case hexadecimal digits
  std::optional<std::string> text;  ///< the content when ≤ 2 MiB, no byte 0 early on, valid UTF-8
  uint64_t repo = 0;  ///< index of the owning repository in the scan's list
  uint64_t size = 0;  ///< size in bytes from the open file's metadata
  /// The file's stamp when it was read, where the file system gives one.
  std::optional<platform::FileStamp> stamp;
  friend bool operator==(const FileRecord&, const FileRecord&) = default;
};

/// What a walk read, kept for the next walk of the same root to take back the files that did
/// not change since rather than read them again: its records as it made them, in their order,
/// and the paths of the repositories they are relative to.
class EarlierWalk {
 public:
  /// `records` sorted as a walk gives them, each relative to its repository among `repos`.
  EarlierWalk(std::filesystem::path root, const std::vector<std::string>& repos, std::vector<FileRecord> records,
              int64_t settled_before_ns);
  EarlierWalk(const EarlierWalk&) = delete;
  EarlierWalk& operator=(const EarlierWalk&) = delete;
  ~EarlierWalk();

  const std::filesystem::path& root() const { return root_; }
  /// A file changed at or after this instant (nanoseconds since the epoch) is read again, even
  /// with its stamp unchanged: a write within the same clock tick as the earlier read leaves
  /// the stamp as it was.
  int64_t settled_before_ns() const { return settled_before_ns_; }
  /// The record of the file at `path` below the root; null when there is none, or two (names
  /// that are not valid UTF-8 can read alike). Safe on several threads at once, each asking for
  /// other paths.
  FileRecord* find(std::string_view path);
  /// The folders that walk listed, for the next walk to list again only those that changed.
  const platform::FolderListings* listings() const { return listings_.get(); }
  void keep_listings(std::unique_ptr<platform::FolderListings> listings) { listings_ = std::move(listings); }

 private:
  std::filesystem::path root_;
  std::unique_ptr<platform::FolderListings> listings_;
  std::map<std::string, uint64_t, std::less<>> owners_;
  std::vector<FileRecord> records_;
  int64_t settled_before_ns_;
};

/// What the walk asks of and reports to the scan. Both functions may be called from several walk
/// threads at once and must be thread-safe.
struct WalkObserver {
  /// Asked every 128th file; once it answers true it must keep answering true. Empty: never.
  std::function<bool()> cancelled;
  /// Told the running file count and byte total every 128th file (calls may arrive out of
  /// order). Empty: nothing is told.
  std::function<void(uint64_t files, uint64_t bytes)> progress;
  /// Folders to leave out, relative to the root ('/' or '\\' between components; leading and
  /// trailing '/' ignored). Files named here are not left out.
  std::set<std::string> excluded;
  /// The files of an earlier walk of the same root, or null: each file whose stamp is as that
  /// walk recorded it, and that had settled by then, is taken from there (its text moved out).
  EarlierWalk* earlier = nullptr;
  /// Where the walk records the folders it lists, for a later walk of the same root; null:
  /// nothing is recorded.
  platform::FolderListings* listings = nullptr;
};

/// A finished walk.
struct FileWalk {
  std::vector<FileRecord> records;   ///< sorted by (repo, path), paths compared byte-wise
  std::vector<std::string> skipped;  ///< one "{path}: {reason}" per unreadable entry, in the order met
  uint64_t files = 0;                ///< number of records
  uint64_t bytes = 0;                ///< sum of their sizes
};

/// Walks and reads every file below the canonical `root`, giving each the owner among `repos`
/// (the list of find_repos, holding the target entry). Unreadable files and folders do not stop
/// the walk: they land in `skipped`, for the caller to print as "tiravelon: ignoré : {}".
/// Fails only with Error::cancelled() when the observer cancels; a stopped walk returns nothing.
Result<FileWalk> walk_files(const std::filesystem::path& root, std::span<const Repo> repos,
                            const WalkObserver& observer,
                            const platform::FileSystem& fs = platform::real_file_system());

/// The repositories of `find_repos` and the walk of `walk_files` over them.
struct TreeWalk {
  std::vector<Repo> repos;
  FileWalk walk;
};

/// `find_repos(root, target_name, observer.excluded)` and then `walk_files` over its list, in one
/// pass: the folders both list are listed once. The same result as the two, but for progress:
/// the observer is told the running counts, and the repository list comes only at the end.
Result<TreeWalk> walk_tree(const std::filesystem::path& root, std::string_view target_name,
                           const WalkObserver& observer,
                           const platform::FileSystem& fs = platform::real_file_system());

/// Whether the walk's entry filter keeps the entry `name` (its last component) at `relative`
/// (below the root): ".git" and ".tiravelon" never; dependency and environment folders
/// ("node_modules", "vendor", "venv", …) and folders in `excluded` (normalised by
/// normalise_excluded) not; everything else yes.
bool keep_entry(std::string_view name, std::string_view relative, bool is_dir, const std::set<std::string>& excluded);

/// An excluded folder as the filter compares it: '/' and '\\' both separate components; empty and
/// "." components are dropped; components joined with '/'.
std::string normalise_excluded(std::string_view path);

/// `path` relative to `root` ('/'-joined components, each as UTF-8 with invalid sequences
/// replaced); the whole `path` when it does not begin with `root`; empty when they are equal.
std::string rel_path(const std::filesystem::path& root, const std::filesystem::path& path);

/// BLAKE3 of `bytes` as 64 lower-case hexadecimal digits.
std::string hash(std::string_view bytes);

}  // namespace tiravelon::discover
