/*
 * Builds Git folders by hand in a temporary tree, without running git, and compares what
 * find_repos and git_commit read from them. git_dir writes the HEAD and loose refs that the tests
 * start from; they then add pointers, packed refs, links or pipes. The FindRepos tests check which
 * folders are listed, in what order and with which commit, while the GitCommit tests mostly follow
 * one folder's lookup from its .git entry through HEAD to a loose or packed ref. REF_SOURCES and
 * ref_repo let the size and link tests repeat the same checks on each place a commit is read from.
 */
#include "discover/repos.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>

#include "../platform/temp_tree.hpp"

namespace tiravelon::discover {
namespace {

using testing::TempTree;

// Three distinct, well-formed 40-digit hashes: the value a test gets back tells which file the
// commit was read from.
const std::string H1 = "1111111111111111111111111111111111111111";
const std::string H2 = "2222222222222222222222222222222222222222";
const std::string H3 = "3333333333333333333333333333333333333333";

/// A hand-made Git folder at `git_dir` (relative to the tree): HEAD and loose refs.
void git_dir(const TempTree& tree, const std::string& dir, const std::string& head,
             const std::map<std::string, std::string>& refs = {}) {
  // HEAD is written exactly as given, so a caller adds its own line feed or leaves it out; loose
  // refs get one here.
  tree.file(dir + "/HEAD", head);
  for (const auto& [name, hash] : refs) tree.file(dir + "/" + name, hash + "\n");
}

std::vector<std::string> paths(const std::vector<Repo>& repos) {
  std::vector<std::string> out;
  for (const auto& r : repos) out.push_back(r.path);
  return out;
}

// The target is listed even without a Git folder. This holds only while no folder above the
// temporary tree has one, because the search for the target's commit goes upward.
TEST(FindRepos, PlainFolderGivesOnlyTheTargetEntry) {
  TempTree tree;
  tree.file("src/a.c");
  auto repos = find_repos(tree.root(), "t", {});
  ASSERT_EQ(repos.size(), 1u);
  EXPECT_EQ(repos[0], (Repo{"", "t", std::nullopt, false}));
}

// The Git folder lies above the target, yet the entry keeps the empty path and the given name;
// only the commit comes from above.
TEST(FindRepos, TargetInsideAWorkingCopyTakesItsCommit) {
  TempTree tree;
  git_dir(tree, ".git", "ref: refs/heads/main\n", {{"refs/heads/main", H1}});
  tree.dir("sub/deeper");
  auto repos = find_repos(tree.path("sub"), "sub", {});
  ASSERT_EQ(repos.size(), 1u);
  EXPECT_EQ(repos[0], (Repo{"", "sub", H1, true}));
}

// The folders are made out of order to show the sorting, and a/libs/x shows that the search goes
// on inside a repository already found.
TEST(FindRepos, FindsNestedRepositoriesSortedWithTheTargetFirst) {
  TempTree tree;
  git_dir(tree, "b/.git", H2);
  git_dir(tree, "a/.git", H1);
  git_dir(tree, "a/libs/x/.git", H3);
  tree.file("wt/.git", "gitdir: /nowhere\n");  // a .git file marks a repository by its name alone
  auto repos = find_repos(tree.root(), "t", {});
  EXPECT_EQ(paths(repos), (std::vector<std::string>{"", "a", "a/libs/x", "b", "wt"}));
  EXPECT_EQ(repos[0], (Repo{"", "t", std::nullopt, false}));
  EXPECT_EQ(repos[1], (Repo{"a", "a", H1, true}));
  EXPECT_EQ(repos[2].commit, H3);
  EXPECT_EQ(repos[4], (Repo{"wt", "wt", std::nullopt, true}));
}

// Both entries bear the name "app", so only the path tells them apart. The target's own .git adds
// no second entry.
TEST(FindRepos, TargetWithItsOwnGitIsNamedWithTheTargetName) {
  TempTree tree;
  git_dir(tree, ".git", H1);
  git_dir(tree, "app/.git", H2);  // a nested repository whose path equals the target name
  auto repos = find_repos(tree.root(), "app", {});
  ASSERT_EQ(repos.size(), 2u);
  EXPECT_EQ(repos[0], (Repo{"", "app", H1, true}));
  EXPECT_EQ(repos[1], (Repo{"app", "app", H2, true}));
}

// Folder names are compared with their case: "src/target/s" is skipped, "Target" is not. A linked
// folder is not entered, so its repository is listed once, under its real path; a .git that is
// itself a link still marks its folder and gives its commit.
TEST(FindRepos, SkipsDependencyFoldersAndLinksButNotTheirLookalikes) {
  TempTree tree;
  for (std::string d : {"node_modules/p", "vendor/q", "build/r", "src/target/s", ".venv/t"}) git_dir(tree, d + "/.git", H1);
  git_dir(tree, "Target/.git", H1);
  git_dir(tree, "elsewhere/repo/.git", H1);
  tree.link("linked", tree.path("elsewhere/repo").string());
  tree.dir("marked");
  tree.link("marked/.git", tree.path("elsewhere/repo/.git").string());
  auto repos = find_repos(tree.root(), "t", {});
  EXPECT_EQ(paths(repos), (std::vector<std::string>{"", "Target", "elsewhere/repo", "marked"}));
  EXPECT_EQ(repos[3].commit, H1);
}

// Excluding "a/b" also drops "a/b/c" below it but keeps "a/bc", which merely shares its first
// letters. A backslash is no separator, so "a\b" excludes nothing here.
TEST(FindRepos, ExcludedFoldersAreWholeExactPaths) {
  TempTree tree;
  git_dir(tree, "a/b/.git", H1);
  git_dir(tree, "a/b/c/.git", H1);
  git_dir(tree, "a/bc/.git", H2);
  EXPECT_EQ(paths(find_repos(tree.root(), "t", {"a/b"})), (std::vector<std::string>{"", "a/bc"}));
  EXPECT_EQ(paths(find_repos(tree.root(), "t", {"a\\b"})), (std::vector<std::string>{"", "a/b", "a/b/c", "a/bc"}));

  // The empty path excludes the target's whole content, but the target's own entry and commit
  // remain.
  git_dir(tree, ".git", H3);
  auto only_target = find_repos(tree.root(), "t", {""});
  ASSERT_EQ(only_target.size(), 1u);
  EXPECT_EQ(only_target[0], (Repo{"", "t", H3, true}));
}

// The loose ref wins over the packed one, which answers once the loose file is gone. The "^" line
// holds H3 so that taking it for the branch's commit would show.
TEST(GitCommit, HeadRefLooseThenPackedThenNothing) {
  TempTree tree;
  git_dir(tree, "r/.git", "ref: refs/heads/main\n", {{"refs/heads/main", H1}});
  tree.file("r/.git/packed-refs", "# pack-refs with: peeled fully-peeled sorted\n" + H2 + " refs/heads/main\n^" + H3 + "\n");
  EXPECT_EQ(git_commit(tree.path("r")), H1);
  std::filesystem::remove(tree.path("r/.git/refs/heads/main"));
  EXPECT_EQ(git_commit(tree.path("r")), H2);
  tree.file("r/.git/packed-refs", H2 + " refs/heads/other\r\n");
  EXPECT_EQ(git_commit(tree.path("r")), std::nullopt);
  tree.file("r/.git/refs/heads/main", "not a hash\n");
  EXPECT_EQ(git_commit(tree.path("r")), std::nullopt);
}

// Surrounding blanks are trimmed and the letters' case is kept. Only 40 or 64 hexadecimal digits
// count: 39, 41 or a "g" give nothing.
TEST(GitCommit, DetachedHeadIsTakenAsWritten) {
  TempTree tree;
  std::string upper = "ABCDEF0123456789ABCDEF0123456789ABCDEF01";
  std::string sha256(64, 'e');
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {upper + "\n", upper},
      {"  " + sha256 + "  \n", sha256},
      {upper.substr(0, 39), std::nullopt},
      {upper + "0", std::nullopt},
      {std::string(40, 'g'), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [head, want] : cases) {
    tree.file("r/.git/HEAD", head);
    EXPECT_EQ(git_commit(tree.path("r")), want) << "HEAD \"" << head << "\"";
  }
}

// The gitdir path is relative to the folder holding the .git file, and commondir to the worktree's
// Git folder: "../.." from main/.git/worktrees/wt is main/.git. H2 rather than H1 proves that the
// worktree's HEAD was read, not the main one.
TEST(GitCommit, LinkedWorktreeReadsItsOwnHeadAndTheCommonRefs) {
  TempTree tree;
  git_dir(tree, "main/.git", "ref: refs/heads/main\n", {{"refs/heads/main", H1}, {"refs/heads/feature", H2}});
  git_dir(tree, "main/.git/worktrees/wt", "ref: refs/heads/feature\n");
  tree.file("main/.git/worktrees/wt/commondir", "../..\n");
  tree.file("wt/.git", "gitdir: ../main/.git/worktrees/wt\n");
  EXPECT_EQ(git_commit(tree.path("wt")), H2);
  // A ref in the worktree's own folder comes first.
  tree.file("main/.git/worktrees/wt/refs/heads/feature", H3 + "\n");
  EXPECT_EQ(git_commit(tree.path("wt")), H3);
  // Then the common folder's packed refs, and an absolute gitdir works the same.
  std::filesystem::remove(tree.path("main/.git/worktrees/wt/refs/heads/feature"));
  // The common loose ref must go too, or it would answer before the packed refs.
  std::filesystem::remove(tree.path("main/.git/refs/heads/feature"));
  tree.file("main/.git/packed-refs", H1 + " refs/heads/feature\n");
  tree.file("wt/.git", "gitdir: " + tree.path("main/.git/worktrees/wt").string() + "\n");
  EXPECT_EQ(git_commit(tree.path("wt")), H1);
}

TEST(GitCommit, GitFileNamingNoFolderContinuesUpward) {
  TempTree tree;
  git_dir(tree, ".git", H1);
  tree.file("sub/.git", "gitdir: ../missing\n");
  EXPECT_EQ(git_commit(tree.path("sub")), H1);
  tree.file("sub/.git", "something else\n");
  EXPECT_EQ(git_commit(tree.path("sub")), H1);
  // Once a Git folder is found, its failures do not resume the search.
  tree.file("sub/.git", "gitdir: ../g\n");
  tree.dir("g");
  EXPECT_EQ(git_commit(tree.path("sub")), std::nullopt);
}

// A ".git" file is a one-line pointer: beyond the limit it is no pointer, and the search goes on.
TEST(GitCommit, AGitFileAboveItsLimitIsNoPointer) {
  // Line feeds after the path do not change it, so size alone decides: at the limit the pointer
  // leads to H2, one byte more and the parent's H1 is found.
  TempTree tree;
  git_dir(tree, ".git", H1);
  git_dir(tree, "g", H2);
  const std::string line = "gitdir: ../g";
  tree.file("sub/.git", line + std::string(platform::MAX_GIT_FILE_SIZE - line.size(), '\n'));
  EXPECT_EQ(git_commit(tree.path("sub")), H2);
  tree.file("sub/.git", line + std::string(platform::MAX_GIT_FILE_SIZE + 1 - line.size(), '\n'));
  EXPECT_EQ(git_commit(tree.path("sub")), H1);
}

// Opening a pipe for reading normally waits for a writer, and none comes here: a plain open would
// hang the test instead of failing it.
TEST(GitCommit, PipesAmongTheGitFilesGiveNothingAndDoNotBlock) {
  TempTree tree;
  ASSERT_EQ(::mkfifo(tree.path(".git").c_str(), 0600), 0);  // still marks its folder
  git_dir(tree, "r/.git", "");
  // git_dir has just made HEAD a regular file, and mkfifo fails on a path that exists.
  std::filesystem::remove(tree.path("r/.git/HEAD"));
  ASSERT_EQ(::mkfifo(tree.path("r/.git/HEAD").c_str(), 0600), 0);
  auto repos = find_repos(tree.root(), "t", {});
  ASSERT_EQ(repos.size(), 2u);
  EXPECT_EQ(repos[0], (Repo{"", "t", std::nullopt, true}));
  EXPECT_EQ(repos[1], (Repo{"r", "r", std::nullopt, true}));
}

/// The three places a branch's commit can come from, each with a HEAD naming refs/heads/main.
struct RefSource {
  std::string file;     ///< below the Git folder
  std::string content;  ///< what it holds for the lookup to give H1
  bool loose_ref;       ///< the loose ref file must exist too
};
// Built from H1 at start-up, so it must stay below H1 in this file.
const RefSource REF_SOURCES[] = {
    {"HEAD", "ref: refs/heads/main\n", true},
    {"refs/heads/main", H1 + "\n", false},
    {"packed-refs", H1 + " refs/heads/main\n", false},
};

// Leaves a single file to decide the result: for packed-refs no loose ref is written, so nothing
// else can give H1 once that file is refused.
void ref_repo(const TempTree& tree, const RefSource& source) {
  std::map<std::string, std::string> refs;
  if (source.loose_ref) refs["refs/heads/main"] = H1;
  git_dir(tree, "r/.git", "ref: refs/heads/main\n", refs);
  tree.dir("r/.git/refs/heads");
  tree.file("r/.git/" + source.file, source.content);
}

TEST(GitCommit, GitFilesAboveTheirLimitGiveNothing) {
  for (const RefSource& source : REF_SOURCES) {
    SCOPED_TRACE(source.file);
    TempTree tree;
    ref_repo(tree, source);
    const auto file = tree.path("r/.git/" + source.file);
    if (source.file == "packed-refs") {
      // A sparse tail of NUL bytes: one more line, naming no ref.
      std::filesystem::resize_file(file, MAX_PACKED_REFS_SIZE);
    } else {
      // Trailing line feeds are trimmed away.
      tree.file("r/.git/" + source.file,
                source.content + std::string(platform::MAX_GIT_FILE_SIZE - source.content.size(), '\n'));
    }
    EXPECT_EQ(git_commit(tree.path("r")), H1);
    // The limit itself is still accepted; a single byte more turns the same content into nothing.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) + 1);
    EXPECT_EQ(git_commit(tree.path("r")), std::nullopt);
  }
}

TEST(GitCommit, LinksAtHeadOrTheRefsAreNotFollowed) {
  for (const RefSource& source : REF_SOURCES) {
    SCOPED_TRACE(source.file);
    TempTree tree;
    ref_repo(tree, source);
    // Checked first with the plain file, so that the later empty result can only come from the
    // link.
    EXPECT_EQ(git_commit(tree.path("r")), H1);
    // The same bytes outside the Git folder, linked from their place.
    const auto outside = tree.file("elsewhere", source.content);
    std::filesystem::remove(tree.path("r/.git/" + source.file));
    tree.link("r/.git/" + source.file, outside.string());
    EXPECT_EQ(git_commit(tree.path("r")), std::nullopt);
  }
}

// A name must start with "refs/", and no part of it may begin with a dot or hold a control
// character; a dot further on, as in "v1.0", is fine.
TEST(GitCommit, OnlyWellFormedRefNamesAreLookedUp) {
  const std::vector<std::pair<std::string, bool>> names = {
      {"refs/heads/main", true},      {"refs/heads/feature/x-1", true}, {"refs/tags/v1.0", true},
      {"refs/../../etc/passwd", false}, {"refs/heads/..", false},      {"../refs/heads/main", false},
      {"/etc/passwd", false},           {"heads/main", false},         {"refs\\heads\\main", false},
      {"refs/heads/.hidden", false},    {"refs/./heads", false},       {"refs/heads/a\tb", false},
      {"refs/heads/a\x7f", false},      {"HEAD", false},
  };
  for (const auto& [name, valid] : names) EXPECT_EQ(is_valid_ref_name(name), valid) << name;

  // A HEAD that walks out of the Git folder finds nothing, even where a hash lies at that path.
  TempTree tree;
  // From r/.git, "refs/../../../secret" climbs to the tree's root and reaches this file. The refs
  // folder is made below because the path could not be resolved without it, and the test would
  // then pass for the wrong reason.
  tree.file("secret", H1 + "\n");
  git_dir(tree, "r/.git", "ref: refs/../../../secret\n");
  tree.dir("r/.git/refs");
  EXPECT_EQ(git_commit(tree.path("r")), std::nullopt);
  // The packed line bears exactly the name in HEAD, so the name itself is refused, not just the
  // path it leads to.
  tree.file("r/.git/packed-refs", H2 + " refs/../../../secret\n");
  EXPECT_EQ(git_commit(tree.path("r")), std::nullopt);
}

}  // namespace
}  // namespace tiravelon::discover
