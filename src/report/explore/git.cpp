#include "report/explore/git.hpp"

#include <mutex>

#include "core/text.hpp"

namespace tiravelon::explore::git {

namespace {

void set_up() {
  static std::once_flag once;
  std::call_once(once, [] {
    git_libgit2_init();
    // Nothing of a repository is executed here (no hooks, no filters, no configured commands):
    // its objects and refs are only read, so a checkout owned by another user is read as well.
    git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, 0);
  });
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
  git_repository* raw = nullptr;
  const std::string native = folder.string();
  // No flag: the search goes up from the folder and stops at a file-system boundary, as Git's.
  if (int code = git_repository_open_ext(&raw, native.c_str(), 0, nullptr); code == 0) {
    Repository found(raw);
    if (auto below = folder_in_tree(found.get(), folder)) return Opened{std::move(found), std::move(*below)};
  } else if (code != GIT_ENOTFOUND) {
    return std::unexpected(last_error(code));
  }
  if (int code = git_repository_open_ext(&raw, native.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr); code < 0) {
    return std::unexpected(last_error(code));
  }
  return Opened{Repository(raw), std::string()};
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
