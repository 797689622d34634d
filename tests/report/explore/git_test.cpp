// How a repository is opened for history, refs and past revisions: the ".git" files on the way
// are read through the bounded reader first, and a repository above the folder is taken only
// where Git would take it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "git_repos.hpp"
#include "maps.hpp"
#include "platform/filesystem.hpp"

namespace tiravelon::explore {
namespace {

using cli::testing::ScratchDir;
using testing::hex;
using testing::must;
using testing::TestRepo;
namespace fs = std::filesystem;

void write(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

/// What every reader of a repository says of `folder` when it cannot be opened: history fails
/// with `chain`, the refs are absent, and nothing is extracted.
void unreadable_everywhere(const fs::path& folder, const std::vector<std::string>& chain) {
  auto h = history(folder, 10);
  ASSERT_FALSE(h.has_value());
  EXPECT_EQ(h.error().chain(), chain);
  EXPECT_EQ(git_refs(folder), std::nullopt);
  ScratchDir out;
  auto got = extract(folder, "HEAD", out.path);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().chain(), chain);
  EXPECT_TRUE(fs::is_empty(out.path));
}

// A ".git" file is a one-line pointer: one beyond the bounded reader's limit (sparse, so it costs
// nothing here), a pipe or a device is refused with the reader's reason, in the folder itself or
// on the way up, before the library would read it whole or wait on it.
TEST(GitOpen, AGitFileBeyondTheLimitOrNotARegularFileIsRefused) {
  ScratchDir scratch;
  const fs::path giant = scratch.path / "giant";
  write(giant / ".git", "gitdir: ");
  fs::resize_file(giant / ".git", platform::MAX_GIT_FILE_SIZE + 1);
  fs::create_directories(giant / "svc");
  const fs::path pipe = scratch.path / "pipe";
  fs::create_directories(pipe);
  ASSERT_EQ(::mkfifo((pipe / ".git").c_str(), 0600), 0);
  const fs::path zero = scratch.path / "zero";
  fs::create_directories(zero);
  fs::create_symlink("/dev/zero", zero / ".git");
  const struct {
    fs::path folder;
    fs::path dot_git;
    std::string reason;
  } cases[] = {
      {giant, giant / ".git", "File too large"},
      {giant / "svc", giant / ".git", "File too large"},
      {pipe, pipe / ".git", "Not a regular file"},
      {zero, zero / ".git", "Not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    unreadable_everywhere(c.folder, {"repo git illisible : " + c.folder.string(),
                                     "fichier .git refusé : " + c.dot_git.string(), c.reason});
  }
}

// A pointer as linked worktrees write it, padded up to the limit, still leads to its repository.
TEST(GitOpen, AGitFileUpToTheLimitIsFollowed) {
  ScratchDir scratch;
  TestRepo repo(scratch.path / "r");
  const git_oid one = repo.commit({{"a.txt", "1"}}, "one", 100);
  const std::string line = "gitdir: ../r/.git";
  write(scratch.path / "wt" / ".git", line + std::string(platform::MAX_GIT_FILE_SIZE - line.size(), '\n'));
  fs::create_directories(scratch.path / "wt" / "sub");
  for (const fs::path& folder : {scratch.path / "wt", scratch.path / "wt" / "sub"}) {
    EXPECT_EQ(must(history(folder, 10)).head, hex(one)) << folder;
  }
}

/// Git's system, user and global settings read from `dir` for the length of a test.
struct ConfigScope {
  static constexpr int LEVELS[] = {GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_GLOBAL};
  explicit ConfigScope(const fs::path& dir) {
    git_libgit2_init();
    for (int level : LEVELS) git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, dir.c_str());
  }
  ConfigScope(const ConfigScope&) = delete;
  ConfigScope& operator=(const ConfigScope&) = delete;
  ~ConfigScope() {
    for (int level : LEVELS) git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, nullptr);
    git_libgit2_shutdown();
  }
};

void chown_all(const fs::path& top, uid_t uid, gid_t gid) {
  ASSERT_EQ(::lchown(top.c_str(), uid, gid), 0);
  for (const auto& e : fs::recursive_directory_iterator(top)) ASSERT_EQ(::lchown(e.path().c_str(), uid, gid), 0);
}

// In a shared folder, a repository planted by another user around one's own folder is not that
// folder's past, as Git refuses it; declared safe, it is taken. Opened at its own folder, a
// checkout of another user is read as ever. Only root can hand a repository to another user.
TEST(GitOpen, ARepositoryAboveOfAnotherUserIsTakenOnlyWhereGitWould) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a repository to another user";
  ScratchDir scratch;
  const ConfigScope config(scratch.path / "config");
  fs::create_directories(scratch.path / "config");
  const fs::path shared = scratch.path / "shared";
  TestRepo planted(shared);
  const git_oid one = planted.commit({{"a.txt", "1"}}, "planted", 100);
  chown_all(shared, 65534, 65534);
  const fs::path mine = shared / "mine";
  fs::create_directories(mine);

  const std::string refused = "repo " + shared.string() +
                              " refusé : il appartient à un autre utilisateur et safe.directory ne le déclare pas sûr";
  auto h = history(mine, 10);
  ASSERT_FALSE(h.has_value());
  ASSERT_GE(h.error().chain().size(), 2u);
  EXPECT_EQ(h.error().chain()[0], "repo git illisible : " + mine.string());
  EXPECT_EQ(h.error().chain()[1], refused);
  EXPECT_EQ(git_refs(mine), std::nullopt);
  ScratchDir out;
  EXPECT_FALSE(extract(mine, "HEAD", out.path).has_value());
  EXPECT_TRUE(fs::is_empty(out.path));

  EXPECT_EQ(must(history(shared, 10)).head, hex(one));

  write(scratch.path / "config" / ".gitconfig", "[safe]\n\tdirectory = " + shared.string() + "\n");
  EXPECT_EQ(must(history(mine, 10)).head, hex(one));
  EXPECT_EQ(must(extract(mine, "HEAD", out.path)), Extraction::written);
}

}  // namespace
}  // namespace tiravelon::explore
