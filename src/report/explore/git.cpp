#include "report/explore/git.hpp"

#include <mutex>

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

}  // namespace

Error last_error(int code) {
  const git_error* e = git_error_last();
  if (e != nullptr && e->message != nullptr && e->message[0] != '\0') return Error(e->message);
  return Error(fmt::format("erreur git {}", code));
}

Result<Repository> open(const std::filesystem::path& folder) {
  set_up();
  git_repository* raw = nullptr;
  const std::string native = folder.string();
  if (int code = git_repository_open_ext(&raw, native.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr); code < 0) {
    return std::unexpected(last_error(code));
  }
  return Repository(raw);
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
