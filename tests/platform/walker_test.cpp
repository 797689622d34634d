/*
 * Checks which entries a folder walk visits, skips and reports, on real trees in a temporary
 * folder and on an in-memory file system where failures can be planted. Most tests go through
 * walk_tree, which gathers what the walk's callbacks deliver into one Seen under a mutex, as
 * several workers may call them at once. Paths are kept in sets, so comparisons do not depend on
 * the order of the visits. Listings filled by one walk can be settled and handed to the next,
 * which then lists fewer folders. The last test takes git's own verdict on a tree as the
 * reference.
 */
#include "platform/walker.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "platform/memory_fs.hpp"
#include "temp_tree.hpp"

namespace tiravelon::platform {
namespace {

using testing::TempTree;

/// What one walk saw: relative paths by kind, error texts, and whether it ran to its end.
struct Seen {
  std::set<std::string> files, dirs, links;
  // A vector rather than a set, so that a failure reported twice shows in the count.
  std::vector<std::string> errors;
  bool finished = false;
};

// Walks the root with the given options and returns once the walk is over, so the result is read
// without the lock. The listings in earlier are offered for reuse and those of this walk go into
// listings; either may be null.
Seen walk_tree(const std::filesystem::path& root, size_t threads = 4, const FileSystem& fs = real_file_system(),
               std::function<bool(const WalkEntry&)> filter = nullptr, const FolderListings* earlier = nullptr,
               FolderListings* listings = nullptr) {
  Seen seen;
  std::mutex mu;
  WalkerOptions options;
  options.threads = threads;
  options.filter = std::move(filter);
  options.earlier = earlier;
  options.listings = listings;
  options.visit = [&](const WalkEntry& e) {
    std::lock_guard lock(mu);
    // Checked for every entry of every walk made here: the full path is the root joined with the
    // relative one, byte for byte.
    EXPECT_EQ(std::string(e.path), (root / std::string(e.relative)).string());
    // Whatever is neither a folder nor a link is counted as a file.
    auto& set = e.kind == EntryKind::directory ? seen.dirs : e.kind == EntryKind::symlink ? seen.links : seen.files;
    set.insert(std::string(e.relative));
    return WalkFlow::go_on;
  };
  options.error = [&](std::string message) {
    std::lock_guard lock(mu);
    seen.errors.push_back(std::move(message));
  };
  seen.finished = walk(root, options, fs);
  return seen;
}

// Hidden entries are visited by default, so without this filter the contents of .git would turn up
// in the results. It goes by name alone and so also drops the .git file of a worktree.
bool skip_dot_git(const WalkEntry& e) { return e.name != ".git"; }

TEST(Walker, HonoursNestedIgnoreFilesAndVisitsHiddenEntries) {
  TempTree tree;
  tree.file(".gitignore", "*.log\nout/\n");
  tree.file("a.log");
  tree.file("src/main.c");
  tree.file("src/.gitignore", "!keep.log\ngen/\n");
  tree.file("src/keep.log");
  tree.file("src/other.log");
  tree.file("src/gen/x.c");
  tree.file("out/bin");
  tree.file(".env", "X=1");
  tree.file(".github/workflows/ci.yml");
  tree.file("docs/.ignore", "*.md\n");
  tree.file("docs/a.md");
  tree.file("docs/a.txt");

  Seen seen = walk_tree(tree.root());
  EXPECT_TRUE(seen.finished);
  EXPECT_TRUE(seen.errors.empty());
  // The root's *.log drops a.log and src/other.log, while the deeper !keep.log brings src/keep.log
  // back. A .ignore file works like a .gitignore, so docs/a.md goes and docs/a.txt stays.
  EXPECT_EQ(seen.files, (std::set<std::string>{".gitignore", "src/main.c", "src/.gitignore", "src/keep.log", ".env",
                                               ".github/workflows/ci.yml", "docs/.ignore", "docs/a.txt"}));
  // The ignored folders out and src/gen are not reported themselves, nor is the walked root.
  EXPECT_EQ(seen.dirs, (std::set<std::string>{"src", ".github", ".github/workflows", "docs"}));
}

/// The system's file system, counting the folders it lists.
class CountingFs : public FileSystem {
 public:
  // Mutable because list is const, and atomic because several workers list folders at the same
  // time.
  mutable std::atomic<int> lists{0};
  Result<std::vector<DirEntry>> list(const std::filesystem::path& dir, bool follow) const override {
    ++lists;
    return real_file_system().list(dir, follow);
  }
  Result<std::string> read(const std::filesystem::path& file, bool follow, uint64_t max_size) const override {
    return real_file_system().read(file, follow, max_size);
  }
  Result<std::unique_ptr<InputFile>> open(const std::filesystem::path& file) const override {
    return real_file_system().open(file);
  }
  std::optional<EntryKind> kind(const std::filesystem::path& path, bool follow) const override {
    return real_file_system().kind(path, follow);
  }
  std::optional<FileStamp> folder_stamp(const std::filesystem::path& path) const override {
    return real_file_system().folder_stamp(path);
  }
};

// A walk lists again only the folders whose stamp changed since the walk whose listings it is
// given, the root always, and sees what a fresh walk sees; a folder that had not settled when
// those listings were made is listed again whatever its stamp.
TEST(Walker, TakesBackTheListingsOfFoldersThatDidNotChange) {
  TempTree tree;
  tree.file("a.txt");
  tree.file("src/main.c");
  tree.file("src/lib/util.c");
  tree.file("src/lib/.gitignore", "*.o\n");
  tree.file("docs/guide.md");
  tree.file("old/x.txt");
  tree.file("gone/y.txt");
  CountingFs fs;
  // Resets the counter first, so the number returned belongs to this walk alone. Four threads are
  // used, yet the count is exact because each folder is listed at most once.
  const auto walk_counting = [&](const FolderListings* earlier, FolderListings* into) {
    fs.lists = 0;
    Seen seen = walk_tree(tree.root(), 4, fs, skip_dot_git, earlier, into);
    return std::pair(seen, fs.lists.load());
  };
  FolderListings first;
  auto [fresh, listed] = walk_counting(nullptr, &first);
  EXPECT_EQ(listed, 6);  // the root and five folders
  EXPECT_EQ(first.size(), 5u);  // the root, whose link is followed, is listed every time

  // Nothing changed: only the root is listed.
  first.settle(INT64_MAX);
  // With INT64_MAX every listing in first counts as settled and may be reused; the 0 given to
  // third further down has the opposite effect.
  FolderListings second;
  auto [same, relisted] = walk_counting(&first, &second);
  EXPECT_EQ(relisted, 1);
  EXPECT_EQ(same.files, fresh.files);
  EXPECT_EQ(same.dirs, fresh.dirs);

  // Past the clock's tick: a file added, one removed, a folder removed, an ignore rule's target
  // added. Those folders and the root are listed again, and the walk is a fresh walk's.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Adding a file changes the stamp of the folder that holds it but not of the folders above, so
  // src/lib is listed again while src is taken back from the earlier listings.
  tree.file("src/lib/new.c");
  tree.file("src/lib/new.o");
  std::filesystem::remove(tree.root() / "old/x.txt");
  // This changes the root's stamp, and the root is listed in any case, so the removal adds nothing
  // to the count below.
  std::filesystem::remove_all(tree.root() / "gone");
  second.settle(INT64_MAX);
  FolderListings third;
  auto [changed, changed_lists] = walk_counting(&second, &third);
  EXPECT_EQ(changed_lists, 3);  // the root, src/lib, old
  Seen now = walk_tree(tree.root(), 4, real_file_system(), skip_dot_git);
  EXPECT_EQ(changed.files, now.files);
  EXPECT_EQ(changed.dirs, now.dirs);
  EXPECT_TRUE(changed.files.contains("src/lib/new.c"));
  // The ignore rules still apply in a partly reused walk: *.o from src/lib/.gitignore hides the
  // new file.
  EXPECT_FALSE(changed.files.contains("src/lib/new.o"));
  EXPECT_FALSE(changed.files.contains("old/x.txt"));
  // Left are src, src/lib, docs and old; with the root they make the five listings of the last
  // walk.
  EXPECT_EQ(third.size(), 4u);

  // Listings made before their folders had settled are never taken back.
  third.settle(0);
  auto [unsettled, all_lists] = walk_counting(&third, nullptr);
  EXPECT_EQ(all_lists, 5);
  EXPECT_EQ(unsettled.files, now.files);
}

TEST(Walker, SameEntriesWhateverTheThreadCount) {
  TempTree tree;
  for (int d = 0; d < 20; ++d) {
    for (int f = 0; f < 15; ++f) tree.file("d" + std::to_string(d) + "/s/f" + std::to_string(f) + ".txt");
  }
  tree.file(".gitignore", "f1*.txt\n");
  Seen one = walk_tree(tree.root(), 1);
  Seen many = walk_tree(tree.root(), 8);
  // The pattern f1*.txt matches f1 and f10 to f14, six of the 15 files, which leaves nine in each
  // of the 20 folders: 181 with .gitignore.
  EXPECT_EQ(one.files.size(), 20u * 9u + 1);  // f0, f2..f9 in each folder, and .gitignore
  EXPECT_EQ(one.files, many.files);
  EXPECT_EQ(one.dirs, many.dirs);
}

TEST(Walker, LinksAreReportedButNeverFollowed) {
  TempTree tree;
  tree.file("real/inside.txt");
  tree.link("to_real", "real");
  tree.link("to_file", "real/inside.txt");
  // This link points to itself and real/up points back to the root, so a walk that followed links
  // would fail or go round in circles. The dangling one shows that a link is reported even without
  // a target.
  tree.link("loop", "loop");
  tree.link("real/up", "..");
  tree.link("dangling", "nowhere");
  Seen seen = walk_tree(tree.root());
  EXPECT_TRUE(seen.finished);
  EXPECT_EQ(seen.files, (std::set<std::string>{"real/inside.txt"}));
  EXPECT_EQ(seen.links, (std::set<std::string>{"to_real", "to_file", "loop", "real/up", "dangling"}));
}

TEST(Walker, ParentIgnoreFilesApplyUpToTheWorkingCopyRoot) {
  TempTree tree;
  tree.file(".gitignore", "*.tmp\n");
  tree.file(".ignore", "*.bak\n");
  tree.file("plain/sub/a.tmp");
  tree.file("plain/sub/a.bak");
  tree.file("plain/sub/a.c");
  // The .git folder makes repo a working copy, which is where the search for .gitignore files
  // upwards ends. So repo/src/a.tmp escapes the outer *.tmp, while a.bak still falls to the outer
  // .ignore and a.excl to the exclude file.
  tree.dir("repo/.git/info");
  tree.file("repo/.git/info/exclude", "*.excl\n");
  tree.file("repo/src/a.tmp");
  tree.file("repo/src/a.bak");
  tree.file("repo/src/a.excl");

  // No Git folder between the walked folder and the ignore files above it: they apply.
  EXPECT_EQ(walk_tree(tree.path("plain/sub")).files, (std::set<std::string>{"a.c"}));
  // Inside a working copy, .gitignore files above its root do not; .ignore files and its own
  // info/exclude do.
  EXPECT_EQ(walk_tree(tree.path("repo/src")).files, (std::set<std::string>{"a.tmp"}));
  // Without parents, only the walked folder's own files count.
  WalkerOptions options;
  // Collected by hand because walk_tree has no parameter for the parents option; the callback
  // still needs the lock, as the thread count is left at its default.
  std::set<std::string> files;
  std::mutex mu;
  options.parents = false;
  options.visit = [&](const WalkEntry& e) {
    std::lock_guard lock(mu);
    files.insert(std::string(e.relative));
    return WalkFlow::go_on;
  };
  walk(tree.path("plain/sub"), options);
  EXPECT_EQ(files, (std::set<std::string>{"a.tmp", "a.bak", "a.c"}));
}

TEST(Walker, WorktreeGitFileLeadsToTheCommonInfoExclude) {
  TempTree tree;
  tree.file("main/.git/info/exclude", "*.secret\n");
  tree.dir("main/.git/worktrees/wt");
  // Two relative steps lead to the exclude file: wt/.git names main/.git/worktrees/wt, and from
  // there ../.. leads to main/.git, whose info/exclude hides a.secret.
  tree.file("main/.git/worktrees/wt/commondir", "../..\n");
  tree.file("wt/.git", "gitdir: ../main/.git/worktrees/wt\n");
  tree.file("wt/a.secret");
  tree.file("wt/a.c");
  EXPECT_EQ(walk_tree(tree.path("wt"), 2, real_file_system(), skip_dot_git).files, (std::set<std::string>{"a.c"}));
}

TEST(Walker, FilterSkipsFoldersBeforeTheyAreEntered) {
  TempTree tree;
  tree.file("node_modules/p/index.js");
  tree.file("src/node_modules");  // a file of that name is kept
  tree.file("src/a.js");
  // Refusing a folder cuts off all below it, so index.js is never offered to the visitor. The test
  // on the kind is what lets the file src/node_modules through.
  auto filter = [](const WalkEntry& e) { return !(e.kind == EntryKind::directory && e.name == "node_modules"); };
  Seen seen = walk_tree(tree.root(), 4, real_file_system(), filter);
  EXPECT_EQ(seen.files, (std::set<std::string>{"src/node_modules", "src/a.js"}));
}

TEST(Walker, NonUtf8NamesAreVisitedWithTheirBytes) {
  TempTree tree;
  std::string name = "caf\xE9.txt";  // Latin-1 'é'
  tree.file(name);
  Seen seen = walk_tree(tree.root());
  EXPECT_EQ(seen.files, (std::set<std::string>{name}));
}

TEST(Walker, UnreadableFolderIsReportedAndSkipped) {
  if (testing::running_as_root()) GTEST_SKIP() << "root reads every folder";
  TempTree tree;
  tree.file("locked/secret.txt");
  tree.file("open/a.txt");
  ::chmod(tree.path("locked").c_str(), 0);
  // The folder's mode of 0 needs no undoing here: the tree's destructor opens folders again before
  // it removes them.
  Seen seen = walk_tree(tree.root());
  EXPECT_EQ(seen.files, (std::set<std::string>{"open/a.txt"}));
  ASSERT_EQ(seen.errors.size(), 1u);
  EXPECT_EQ(seen.errors[0], tree.path("locked").string() + ": Permission denied");
}

TEST(Walker, FailuresOfFoldersAndIgnoreFilesAreReported) {
  MemoryFileSystem fs;
  fs.add_file("/t/ok.txt", "");
  fs.add_file("/t/locked/secret.txt", "");
  fs.fail("/t/locked", "Permission denied");
  fs.add_file("/t/sub/.gitignore", "");
  fs.fail("/t/sub/.gitignore", "Input/output error");
  fs.add_file("/t/sub/b.txt", "");
  Seen seen = walk_tree("/t", 3, fs);
  EXPECT_TRUE(seen.finished);
  // A failing ignore file costs only its rules: it is still visited as an entry, and so is its
  // neighbour b.txt. A failing folder costs its contents.
  EXPECT_EQ(seen.files, (std::set<std::string>{"ok.txt", "sub/.gitignore", "sub/b.txt"}));
  // Compared as a set, since with three workers either failure may be reported first.
  std::set<std::string> errors(seen.errors.begin(), seen.errors.end());
  EXPECT_EQ(errors, (std::set<std::string>{"/t/locked: Permission denied", "/t/sub/.gitignore: Input/output error"}));
}

TEST(Walker, AnIgnoreFileAboveTheLimitIsSkippedAndReported) {
  TempTree tree;
  const std::string rules = "*.log\n";
  // Padded with line feeds to exactly the limit. Blank lines are no rules, so the walks at and
  // above the limit differ only in the file's size.
  auto gitignore = tree.file(".gitignore", rules + std::string(MAX_IGNORE_FILE_SIZE - rules.size(), '\n'));
  tree.file("a.log");
  tree.file("a.c");
  Seen at_limit = walk_tree(tree.root());
  EXPECT_EQ(at_limit.files, (std::set<std::string>{".gitignore", "a.c"}));
  EXPECT_TRUE(at_limit.errors.empty());

  std::filesystem::resize_file(gitignore, MAX_IGNORE_FILE_SIZE + 1);
  Seen above = walk_tree(tree.root());
  // With its rules skipped, a.log is no longer ignored and appears.
  EXPECT_EQ(above.files, (std::set<std::string>{".gitignore", "a.c", "a.log"}));
  EXPECT_EQ(above.errors, std::vector<std::string>{gitignore.string() + ": File too large"});
}

TEST(Walker, VisitorStopEndsTheWholeWalk) {
  MemoryFileSystem fs;
  for (int d = 0; d < 50; ++d) {
    for (int f = 0; f < 50; ++f) fs.add_file("/t/d" + std::to_string(d) + "/f" + std::to_string(f), "");
  }
  std::atomic<int> files{0};
  WalkerOptions options;
  options.threads = 6;
  options.visit = [&](const WalkEntry& e) {
    if (e.kind != EntryKind::file) return WalkFlow::go_on;
    // Each call from the tenth on answers stop, whichever worker makes it. Others may still be
    // inside the visitor then, so the total can pass ten and is only bounded below.
    return ++files >= 10 ? WalkFlow::stop : WalkFlow::go_on;
  };
  EXPECT_FALSE(walk("/t", options, fs));
  // Workers finish the entry in hand at most; nothing like the 2,500 files is visited.
  EXPECT_LT(files.load(), 100);
}

TEST(Walker, AgreesWithGitOnAWholeTree) {
  if (!testing::have_git()) GTEST_SKIP() << "git is not installed";
  TempTree tree;
  std::string d = testing::shell_quote(tree.root().string());
  ASSERT_EQ(testing::run_shell("cd " + d + " && git init -q ."), 0);
  tree.file(".git/info/exclude", "*.excl\n!keep.excl\n");
  tree.file(".gitignore", "# build output\n/build/\n*.o\n!important.o\nlogs/**\n!logs/keep/\n**/tmp\n");
  tree.file("src/.gitignore", "*.gen.c\n/local.txt\nsub/*.h\n");
  tree.file("src/sub/deep/.gitignore", "!*.gen.c\n");
  const std::vector<std::string> files = {
      "a.c", "a.o", "important.o", "x.excl", "keep.excl", "build/out.bin", "src/build/kept.txt",
      "logs/today.log", "logs/keep/kept.log", "logs/keep/sub/also.log", "tmp/t.txt", "src/tmp", "src/a.gen.c",
      "src/local.txt", "src/sub/local.txt", "src/sub/x.h", "src/sub/deep/x.h", "src/sub/deep/b.gen.c",
      "src/sub/deep/c.c", ".hidden/file"};
  for (const auto& f : files) tree.file(f, "x");

  std::vector<std::string> all = files;
  all.push_back(".gitignore");
  all.push_back("src/.gitignore");
  all.push_back("src/sub/deep/.gitignore");
  {
    std::ofstream in(tree.path("paths.in"));
    for (const auto& p : all) in << p << '\n';
  }
  // The variables keep the machine's and the user's git settings, with any excludes file they
  // name, out of the reference. An exit status of 1 is no failure, as check-ignore returns it when
  // no path is ignored.
  ASSERT_NE(testing::run_shell("cd " + d + " && GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null HOME=" + d +
                               " XDG_CONFIG_HOME=" + d +
                               " git check-ignore --no-index --stdin < paths.in > paths.out"),
            -1);
  // Starts with every path and loses each one git prints as ignored; what remains is what the walk
  // must visit.
  std::set<std::string> expected(all.begin(), all.end());
  std::ifstream out(tree.path("paths.out"));
  size_t ignored = 0;
  for (std::string line; std::getline(out, line); ++ignored) expected.erase(line);
  // Guards against an empty answer from git, which would leave all paths expected and make the
  // comparison meaningless.
  ASSERT_GT(ignored, 5u);
  // Both lists were written into the tree itself, so the walk meets them too, though git was never
  // asked about them.
  expected.insert("paths.in");
  expected.insert("paths.out");

  Seen seen = walk_tree(tree.root(), 4, real_file_system(), skip_dot_git);
  EXPECT_EQ(seen.files, expected);
}

}  // namespace
}  // namespace tiravelon::platform
