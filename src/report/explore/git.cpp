#include "report/explore/git.hpp"

#include <mutex>

#include "core/i18n.hpp"
#include "core/text.hpp"
#include "discover/repos.hpp"
#include "platform/system.hpp"

namespace tiravelon::explore::git {

namespace {

void set_up() {
  static std::once_flag once;
  std::call_once(once, [] { git_libgit2_init(); });
}

/// Opens the repository at `folder` alone (its ".git", or the folder as a Git folder itself),
/// with the library's check that the repository belongs to the user running the program (or is
/// declared safe in Git's "safe.directory") on or off; null when there is none there.
Result<Repository> open_here(const std::filesystem::path& folder, bool check_owner) {
  // The library reads a ".git" file whole, whatever its size: it is read through the bounded
  // reader first, and a giant, a pipe or a device is refused before the library sees it.
  const std::filesystem::path dot_git = folder / ".git";
  if (auto file = discover::read_git_file(dot_git); !file) {
    return std::unexpected(std::move(file.error()).context(trf("fichier .git refusé : {}", platform::to_utf8(dot_git))));
  }
  git_repository* raw = nullptr;
  int code = 0;
  {
    // The owner check is one switch for the whole library: each open sets it under this lock,
    // and no repository is opened anywhere else.
    static std::mutex mutex;
    const std::scoped_lock lock(mutex);
    git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, check_owner ? 1 : 0);
    code = git_repository_open_ext(&raw, folder.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
  }
  if (code == 0) return Repository(raw);
  // With the check on, the library may say "not found" of a repository it refuses.
  if (code == GIT_ENOTFOUND && !check_owner) return Repository();
  return std::unexpected(last_error(code));
}

/// Whether the folder `up` lies on another file system than the folder whose stamp is `start`
/// (or cannot be told to lie on the same one).
bool crosses_device(const std::filesystem::path& up, const std::optional<platform::FileStamp>& start) {
  const auto here = platform::real_file_system().folder_stamp(up);
  return !start || !here || here->device != start->device;
}

/// A folder without the separators that end it, the root excepted.
std::filesystem::path without_trailing_slash(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

/// Where `folder` lies below the working tree of `repo`, or nothing when it lies outside it, in
/// its Git folder, or the repository has no working tree.
std::optional<std::string> folder_in_tree(git_repository* repo, const std::filesystem::path& folder) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr) return std::nullopt;
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::weakly_canonical(without_trailing_slash(workdir), ec);
  if (ec) return std::nullopt;
  const std::filesystem::path here = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return std::nullopt;
  const std::filesystem::path below = here.lexically_relative(root);
  if (below.empty()) return std::nullopt;
  if (below == ".") return std::string();
  for (const std::filesystem::path& step : below) {
    if (step == ".." || ascii_iequal(step.native(), ".git")) return std::nullopt;
  }
  return below.generic_string();
}

}  // namespace

Error last_error(int code) {
  const git_error* e = git_error_last();
  if (e != nullptr && e->message != nullptr && e->message[0] != '\0') return Error(e->message);
  return Error(fmt::format("erreur git {}", code));
}

Result<Opened> open(const std::filesystem::path& folder) {
  set_up();
  // The folder given is taken as it is, whoever owns it: a checkout of another user is only
  // read, and nothing of it is ever run (no hooks, no filters, no configured commands).
  auto here = open_here(folder, false);
  if (!here) return std::unexpected(std::move(here.error()));
  if (*here) return Opened{std::move(*here), std::string()};
  const Error absent = last_error(GIT_ENOTFOUND);
  // Above it, the search goes up as Git's, one folder at a time so that every ".git" on the way
  // is checked before the library reads it, and never across into another file system.
  std::error_code ec;
  std::filesystem::path up = std::filesystem::canonical(folder, ec);
  if (ec) return std::unexpected(absent);
  const std::optional<platform::FileStamp> start = platform::real_file_system().folder_stamp(up);
  while (up.has_relative_path()) {
    up = up.parent_path();
    if (crosses_device(up, start)) break;
    auto found = open_here(up, false);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) continue;
    // A folder that lies in no working tree (the inside of a Git folder, of a bare repository)
    // opens only as a repository of its own, which it is not.
    auto below = folder_in_tree(found->get(), folder);
    if (!below) return std::unexpected(absent);
    // A repository above the folder is taken only where Git would take it: one planted by
    // another user in a shared folder (the system's temporary folder) is not the folder's past.
    auto owned = open_here(up, true);
    if (!owned) {
      return std::unexpected(std::move(owned.error())
                                 .context(trf("repo {} refusé : il appartient à un autre utilisateur et safe.directory "
                                              "ne le déclare pas sûr",
                                              platform::to_utf8(up))));
    }
    return Opened{std::move(*owned), std::move(*below)};
  }
  return std::unexpected(absent);
}

Commit find_commit(git_repository* repo, const git_oid& id) {
  git_commit* raw = nullptr;
  if (git_commit_lookup(&raw, repo, &id) < 0) return nullptr;
  return Commit(raw);
}

std::string hex(const git_oid& id) {
  char buf[GIT_OID_HEXSZ + 1];
  git_oid_tostr(buf, sizeof buf, &id);
  return buf;
}

std::optional<git_oid> head_commit(git_repository* repo) {
  git_object* raw = nullptr;
  if (git_revparse_single(&raw, repo, "HEAD") < 0) return std::nullopt;
  Object head(raw);
  git_object* peeled = nullptr;
  if (git_object_peel(&peeled, head.get(), GIT_OBJECT_COMMIT) < 0) return std::nullopt;
  Object commit(peeled);
  return *git_object_id(commit.get());
}

std::string shorthand(std::string_view full_name) {
  for (std::string_view prefix : {"refs/heads/", "refs/tags/", "refs/remotes/", "refs/"}) {
    if (full_name.starts_with(prefix)) return std::string(full_name.substr(prefix.size()));
  }
  return std::string(full_name);
}

int64_t commit_time(const git_commit* commit) { return static_cast<int64_t>(git_commit_time(commit)); }

}  // namespace tiravelon::explore::git
