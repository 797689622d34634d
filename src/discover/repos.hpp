#pragma once
// The Git repositories of a target folder and the commit each has checked out, read straight
// from Git's own files (no Git library, no Git process).

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filesystem.hpp"

namespace tiravelon::discover {

/// Largest "packed-refs" read; a larger one gives no commit from it. A repository with hundreds
/// of thousands of refs (tags, the pull requests of a mirror) packs tens of MiB, and after a
/// garbage collection its branches are only there. HEAD, loose refs, ".git" files and
/// "commondir" are held to `platform::MAX_GIT_FILE_SIZE`.
inline constexpr uint64_t MAX_PACKED_REFS_SIZE = 64u << 20;

/// One repository of a scan; the scan's list is ordered by `path` with the target first.
struct Repo {
  std::string path;  ///< folder relative to the target, '/'-separated; empty for the target itself
  std::string name;  ///< name in the map: `path`, or the target name for the target entry
  std::optional<std::string> commit;  ///< checked-out commit, 40 or 64 hex digits as written
  bool git = false;  ///< holds a ".git" entry; for an added target entry, whether a commit was found
  friend bool operator==(const Repo&, const Repo&) = default;
};

/// The repositories below `target` (absolute), sorted by path, never empty: exactly one entry has
/// an empty path (the target, added when it holds no ".git"). Folders whose relative path is in
/// `excluded` (exact texts), links, and dependency or build folders ("node_modules", "build", …)
/// are not searched. Never fails. `stop`, when given, is asked before each folder is listed
/// (from several threads at once); once it answers true no further folder is listed and what was
/// found so far is returned.
std::vector<Repo> find_repos(const std::filesystem::path& target, std::string_view target_name,
                             const std::set<std::string>& excluded,
                             const platform::FileSystem& fs = platform::real_file_system(),
                             const std::function<bool()>& stop = {});

/// The folders holding a ".git" entry that the search of `find_repos` finds at or below each of
/// `starts` (absolute folders below `target`, each one the search would list), in no set order.
std::vector<std::filesystem::path> search_repos(const std::filesystem::path& target,
                                                std::vector<std::filesystem::path> starts,
                                                const std::set<std::string>& excluded,
                                                const platform::FileSystem& fs = platform::real_file_system(),
                                                const std::function<bool()>& stop = {});

/// Whether the search of `find_repos` lists the folder at `relative` ('/'-separated, empty for
/// the target): neither it nor a folder above it is excluded, and no folder below the target on
/// the way is a dependency or build folder.
bool searches_below(std::string_view relative, const std::set<std::string>& excluded);

/// The list of `find_repos` from the folders `found` that hold a ".git" entry: their commits,
/// the target entry added when missing, sorted by path.
std::vector<Repo> repos_of(const std::filesystem::path& target, std::string_view target_name,
                           const std::vector<std::filesystem::path>& found,
                           const platform::FileSystem& fs = platform::real_file_system());

/// The commit checked out in the working copy holding `folder` (itself or its nearest ancestor
/// with a usable ".git"), through "gitdir:" files, "commondir", HEAD, loose refs and
/// "packed-refs". A HEAD naming anything but a well-formed ref under "refs/" gives nothing; HEAD,
/// loose refs and "packed-refs" are read only as regular files, never through a link.
/// Never fails: every problem gives nothing.
std::optional<std::string> git_commit(const std::filesystem::path& folder,
                                      const platform::FileSystem& fs = platform::real_file_system());

/// The whole text of the ".git" file `dot_git` (links followed), read through the bounded reader
/// as Git's own programs would read it whole: nothing when no entry is there or it is a folder;
/// an error with the reader's reason ("File too large", "Not a regular file", …) for a file
/// larger than `platform::MAX_GIT_FILE_SIZE` or an entry that is neither a folder nor a regular
/// file. A "gitdir:" pointer is one line: anything larger is no pointer, whatever it begins with.
Result<std::optional<std::string>> read_git_file(const std::filesystem::path& dot_git,
                                                 const platform::FileSystem& fs = platform::real_file_system());

/// Whether `name` is a ref name safe to look up: begins with "refs/", holds no "..", no '\\',
/// no control character and no component beginning with '.'.
bool is_valid_ref_name(std::string_view name);

}  // namespace tiravelon::discover
