// How a repository is opened for history, refs and past revisions: the ".git" files on the way
// are read through the bounded reader first, and a repository above the folder is taken only
// where Git would take it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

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

/// A pipe at `file`, made anew.
void make_pipe(const fs::path& file) {
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << file;
}

/// A file of `size` bytes at `file` that takes no room on the disk.
void make_sparse(const fs::path& file, std::string_view start, uint64_t size) {
  write(file, start);
  fs::resize_file(file, size);
}

// Every file the library reads as it opens a repository, or soon after, is checked through the
// bounded reader first: a pipe would block the open for ever, a giant would be read whole. Each
// is refused naming the file, in the folder itself and from a folder below it.
TEST(GitOpen, AFileTheLibraryWouldReadOnOpeningThatIsNoSmallRegularFileIsRefused) {
  ScratchDir scratch;
  const fs::path store = scratch.path / "store";  // a second object store, for the alternates
  fs::create_directories(store / "info");
  const struct {
    std::string name;
    std::function<fs::path(const fs::path& git)> plant;  ///< makes the bad file, returns it
    std::string reason;
  } cases[] = {
      {"config", [](const fs::path& git) { make_pipe(git / "config"); return git / "config"; }, "Not a regular file"},
      {"include",
       [](const fs::path& git) {
         make_pipe(git / "fifo");
         write(git / "config", "[core]\n\tbare = false\n[Include]\n\tPath = \"" + (git / "fifo").string() + "\" ; x\n");
         return git / "fifo";
       },
       "Not a regular file"},
      {"conditional include, relative, two deep",
       [](const fs::path& git) {
         write(git / "config", "[includeIf \"gitdir:/nowhere/\"] path = one\n");
         write(git / "one", "[include]\n\tpath = two\n");
         make_pipe(git / "two");
         return git / "two";
       },
       "Not a regular file"},
      {"giant include",
       [](const fs::path& git) {
         make_sparse(git / "big", "[core]\n", uint64_t{1} << 30);
         write(git / "config", "[include]\n\tpath = big\n");
         return git / "big";
       },
       "File too large"},
      {"alternates", [](const fs::path& git) { make_pipe(git / "objects/info/alternates"); return git / "objects/info/alternates"; },
       "Not a regular file"},
      {"alternates of an alternate store",
       [&store](const fs::path& git) {
         write(git / "objects/info/alternates", "# shared\n" + store.string() + "\n");
         make_pipe(store / "info/alternates");
         return store / "info/alternates";
       },
       "Not a regular file"},
      {"giant HEAD", [](const fs::path& git) { make_sparse(git / "HEAD", "ref: refs/heads/main\n", platform::MAX_GIT_FILE_SIZE + 1); return git / "HEAD"; },
       "File too large"},
      {"worktree link", [](const fs::path& git) { make_pipe(git / "gitdir"); return git / "gitdir"; }, "Not a regular file"},
      {"config that includes itself twice",
       [](const fs::path& git) {
         write(git / "config", "[include]\n\tpath = config\n\tpath = config\n");
         return git / "config";
       },
       "plus de 256 fichiers à lire à l'ouverture"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch.path / std::to_string(n++);
    TestRepo repo(dir);
    repo.commit({{"svc/a.txt", "1"}}, "one", 100);
    fs::create_directories(dir / "svc");
    const fs::path bad = c.plant(dir / ".git");
    for (const fs::path& folder : {dir, dir / "svc"}) {
      unreadable_everywhere(folder, {"repo git illisible : " + folder.string(), "fichier git refusé : " + bad.string(), c.reason});
    }
    fs::remove(store / "info/alternates");
  }
}

// What the checks follow, an ordinary repository has too: includes that are small files (and one
// that is missing), an alternate store named relative to the repository's own, a worktree.
TEST(GitOpen, IncludesAlternatesAndWorktreesOfOrdinaryRepositoriesStillOpen) {
  ScratchDir scratch;
  TestRepo repo(scratch.path / "r");
  const git_oid one = repo.commit({{"a.txt", "1"}}, "one", 100);
  const fs::path git = scratch.path / "r" / ".git";
  std::ofstream(git / "config", std::ios::app) << "[include]\n\tpath = extra\n\tpath = missing\n";
  write(git / "extra", "[core]\n\tlogallrefupdates = true\n");
  fs::create_directories(scratch.path / "store");
  write(git / "objects/info/alternates", "../../../store\n");
  EXPECT_EQ(must(history(scratch.path / "r", 10)).head, hex(one));

  git_worktree* wt = nullptr;
  ASSERT_EQ(git_worktree_add(&wt, repo.get(), "wt", (scratch.path / "wt").c_str(), nullptr), 0);
  git_worktree_free(wt);
  EXPECT_EQ(must(history(scratch.path / "wt", 10)).head, hex(one));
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

/// What is said of a repository at `folder` that belongs to another user.
std::string refused(const fs::path& folder) {
  return "repo " + folder.string() + " refusé : il appartient à un autre utilisateur et safe.directory ne le déclare pas sûr";
}

/// A scratch folder with Git settings of its own (in "config", empty) and, at `name`, a repository
/// of one commit handed to another user (uid 65534) once `plant` has changed its Git folder.
struct OtherUsersRepo {
  ScratchDir scratch;
  ConfigScope config{scratch.path / "config"};
  fs::path dir;
  git_oid head{};

  explicit OtherUsersRepo(std::string_view name, const std::function<void(const fs::path& git)>& plant = {})
      : dir(scratch.path / name) {
    fs::create_directories(scratch.path / "config");
    {
      TestRepo repo(dir);
      head = repo.commit({{"a.txt", "1"}}, "theirs", 100);
    }
    if (plant) plant(dir / ".git");
    chown_all(dir, 65534, 65534);
  }
};

// In a shared folder, a repository planted by another user around one's own folder is not that
// folder's past, as Git refuses it; declared safe, it is taken. Opened at its own folder, a
// checkout of another user is read as ever. Only root can hand a repository to another user.
TEST(GitOpen, ARepositoryAboveOfAnotherUserIsTakenOnlyWhereGitWould) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a repository to another user";
  const OtherUsersRepo planted("shared");
  const fs::path& shared = planted.dir;
  const git_oid one = planted.head;
  const fs::path mine = shared / "mine";
  fs::create_directories(mine);

  auto h = history(mine, 10);
  ASSERT_FALSE(h.has_value());
  ASSERT_GE(h.error().chain().size(), 2u);
  EXPECT_EQ(h.error().chain()[0], "repo git illisible : " + mine.string());
  EXPECT_EQ(h.error().chain()[1], refused(shared));
  EXPECT_EQ(git_refs(mine), std::nullopt);
  ScratchDir out;
  EXPECT_FALSE(extract(mine, "HEAD", out.path).has_value());
  EXPECT_TRUE(fs::is_empty(out.path));

  EXPECT_EQ(must(history(shared, 10)).head, hex(one));

  write(planted.scratch.path / "config" / ".gitconfig", "[safe]\n\tdirectory = " + shared.string() + "\n");
  EXPECT_EQ(must(history(mine, 10)).head, hex(one));
  EXPECT_EQ(must(extract(mine, "HEAD", out.path)), Extraction::written);
}

// Another user's repository planted above one's own folder is refused before any of its files is
// read: a pipe as its config would block the open for ever.
TEST(GitOpen, ARepositoryAboveOfAnotherUserIsRefusedBeforeItsConfigIsRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a repository to another user";
  const OtherUsersRepo planted("shared", [](const fs::path& git) { make_pipe(git / "config"); });
  const fs::path mine = planted.dir / "mine";
  fs::create_directories(mine);
  auto h = history(mine, 10);
  ASSERT_FALSE(h.has_value());
  EXPECT_EQ(h.error().chain(), (std::vector<std::string>{"repo git illisible : " + mine.string(), refused(planted.dir)}));
}

// A "gitdir:" pointer is followed only to a Git folder of the pointer's owner or of the user
// running the program, or one declared safe; whether it is the folder's own or one above it.
TEST(GitOpen, AGitFileLeadsOnlyIntoARepositoryItsOwnerOrTheUserMayRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a repository to another user";
  const OtherUsersRepo theirs("alice");
  const fs::path& alice = theirs.dir;
  const fs::path& scratch = theirs.scratch.path;
  // A worktree of one's own whose common folder is that user's repository.
  const fs::path mine = scratch / "mine";
  fs::create_directories(mine / "refs");
  fs::create_directories(mine / "objects");
  write(mine / "HEAD", "ref: refs/heads/main\n");
  write(mine / "commondir", (alice / ".git").string() + "\n");

  const fs::path download = scratch / "download";
  const struct {
    std::string name;
    fs::path git_dir;   ///< where the pointer leads
    uid_t pointer_owner;
    bool safe;          ///< the folder declared in safe.directory
    bool followed;
  } cases[] = {
      {"another user's repository", alice / ".git", 0, false, false},
      {"one whose common folder is another user's", mine, 0, false, false},
      {"the pointer of that user", alice / ".git", 65534, false, true},
      {"declared safe", alice / ".git", 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(download);
    fs::create_directories(download / "sub");
    write(download / ".git", "gitdir: " + c.git_dir.string() + "\n");
    ASSERT_EQ(::lchown((download / ".git").c_str(), c.pointer_owner, c.pointer_owner), 0);
    write(scratch / "config" / ".gitconfig", c.safe ? "[safe]\n\tdirectory = " + download.string() + "\n" : "");
    auto h = history(download, 10);
    if (c.followed) {
      EXPECT_EQ(must(std::move(h)).head, hex(theirs.head));
      continue;
    }
    ASSERT_FALSE(h.has_value());
    EXPECT_EQ(h.error().chain(), (std::vector<std::string>{"repo git illisible : " + download.string(), refused(download)}));
    // From a folder below, the pointer is one found above, refused all the same.
    auto below = history(download / "sub", 10);
    ASSERT_FALSE(below.has_value());
    EXPECT_EQ(below.error().chain().at(1), refused(download));
  }
}

// An open that never ends in the library (here on a pipe as the user's own settings, which are
// not checked) fails its own request after a while and holds up no later one.
TEST(GitOpen, AnOpenThatNeverEndsFailsAloneAndHoldsUpNoOther) {
  ScratchDir scratch;
  fs::create_directories(scratch.path / "stuck");
  fs::create_directories(scratch.path / "fine");
  make_pipe(scratch.path / "stuck" / ".gitconfig");
  TestRepo repo(scratch.path / "r");
  const git_oid one = repo.commit({{"a.txt", "1"}}, "one", 100);
  {
    const ConfigScope config(scratch.path / "stuck");
    auto h = history(scratch.path / "r", 10);
    ASSERT_FALSE(h.has_value());
    EXPECT_EQ(h.error().chain().back(), "ouverture abandonnée au bout de 5 s : la bibliothèque Git ne répond pas");
  }
  {
    const ConfigScope config(scratch.path / "fine");
    EXPECT_EQ(must(history(scratch.path / "r", 10)).head, hex(one));
  }
  // The open left behind reads an empty file and ends.
  const int fd = ::open((scratch.path / "stuck" / ".gitconfig").c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
}

}  // namespace
}  // namespace tiravelon::explore
