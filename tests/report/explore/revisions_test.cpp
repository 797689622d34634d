// Maps of past revisions: dates, extraction of one repository's tree, the whole past state with
// its temporary folder, and the trimming of repositories.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "git_repos.hpp"
#include "maps.hpp"
#include "temp_scope.hpp"

namespace tiravelon::explore {
namespace {

using cli::testing::ScratchDir;
using testing::FILE_MODE;
using testing::must;
using testing::RawEntry;
using testing::TempScope;
using testing::TestRepo;
using testing::files_below;
namespace fs = std::filesystem;

// `path` is relative to the target folder, with "." for the target itself. A `vcs` other than
// "git" stands for a folder that has no revisions to extract.
Node repo_node(std::string name, std::string path, std::string vcs = "git") {
  return Node{"repo:" + name, NodeType::repo, name, std::nullopt, {{"path", std::move(path)}, {"vcs", std::move(vcs)}}};
}

/// A service with one exposed route, as the scan recognises one.
std::map<std::string, std::string> service(std::string_view route) {
  // The route is pasted between single quotes in the script, so it must hold no quote or
  // backslash. The express dependency and the app.get call go together: one names the framework,
  // the other uses it.
  return {{"package.json", R"({"name": "api", "main": "server.js", "dependencies": {"express": "4.18.0"}})"},
          {"server.js", "const express = require('express');\nconst app = express();\napp.get('" + std::string(route) +
                            "', (req, res) => res.json([]));\napp.listen(3000);\n"}};
}

TEST(DayStart, DatesAndTheirUnixTime) {
  EXPECT_EQ(day_start("1970-01-01"), 0);
  // Midnight is taken in UTC, so the result does not depend on the time zone of the machine.
  EXPECT_EQ(day_start("2024-05-01"), 1'714'521'600);
  EXPECT_EQ(day_start("+2024-05-01"), 1'714'521'600);
  // Days before 1970 count down, so a negative number is a valid result and cannot serve as a sign
  // of failure. Failure is nullopt.
  EXPECT_EQ(day_start("0001-01-01"), -62'135'596'800);
  // A day past the end of its month counts on into the next.
  EXPECT_EQ(day_start("2024-02-31"), day_start("2024-03-02"));
  // Each text breaks one rule: month or day out of range, a part missing, extra or empty, a sign
  // without digits, a stray letter, year 0 or 10000. The twenty nines do not fit in 64 bits; the
  // next value just fits, so it must be refused before any arithmetic on the year overflows.
  for (std::string_view bad : {"2024-13-01", "2024-00-01", "2024-05-00", "2024-05-32", "2024-05", "2024-05-01-01",
                               "2024--01", "+-05-01", "2024-05-0x", "0-01-01", "10000-01-01",
                               "99999999999999999999-01-01", "9223372036854775807-01-01", ""}) {
    EXPECT_EQ(day_start(bad), std::nullopt) << bad;
  }
}

TEST(RevisionLabel, DateFormIsTranslatedAndRevisionFormIsNot) {
  // The prefix "depuis:" selects the date form and is dropped from the label. Any other text is
  // taken as a revision and shown as given.
  EXPECT_EQ(revision_label("depuis:2024-05-01"), "au 2024-05-01");
  EXPECT_EQ(revision_label("main"), "à main");
  testing::LangScope en(Lang::en);
  EXPECT_EQ(revision_label("depuis:2024-05-01"), "as of 2024-05-01");
  EXPECT_EQ(revision_label("main"), "à main");
}

TEST(Extract, WritesRegularFilesOnlyAndNothingOutsideItsFolder) {
  ScratchDir scratch;
  TestRepo repo(scratch.path / "r");
  const git_oid text = repo.blob("x");
  // Written under a folder named .git, this tree would give the extracted copy a Git configuration
  // chosen by the revision.
  const git_oid config = repo.tree({{"config", "[core]\n"}});
  const git_oid inner = repo.raw_tree({{FILE_MODE, "a.txt", text}});
  // Only run.sh and src/a.txt may come out. Names holding a slash or being just "." could leave or
  // alter the folder, .git is refused in any case because some file systems ignore case, links and
  // modules are not regular files, and 256 bytes is one more than common file systems allow in a
  // name. The executable bit does not stop run.sh from being a regular file.
  const git_oid root = repo.raw_tree({
      {FILE_MODE, "../x", text},
      {FILE_MODE, ".git/x", text},
      {FILE_MODE, "a/../../y", text},
      {FILE_MODE, "sub/./z", text},
      {FILE_MODE, ".", text},
      {040000, ".GIT", config},
      {040000, ".git", config},
      {0100755, "run.sh", text},
      {0120000, "link", text},
      {0160000, "module", text},
      {040000, "src", inner},
      {FILE_MODE, std::string(256, 'n'), text},
  });
  repo.commit_tree(root, "crafted", 100);
  // The destination sits one level down so that an escape is visible: both "../x" and "a/../../y"
  // would land in "out", which is listed separately below.
  const fs::path dest = scratch.path / "out" / "dest";
  fs::create_directories(dest);
  EXPECT_EQ(must(extract(repo.dir(), "HEAD", dest)), Extraction::written);
  EXPECT_EQ(files_below(dest), (std::vector<std::string>{"run.sh", "src/a.txt"}));
  EXPECT_EQ(files_below(scratch.path / "out"), (std::vector<std::string>{"dest/run.sh", "dest/src/a.txt"}));
}

TEST(Extract, PathsTooLongToWriteAreSkipped) {
  ScratchDir scratch;
  TestRepo repo(scratch.path / "r");
  const git_oid text = repo.blob("x");
  // 20 levels of 250-byte folders: deeper than any path the file system takes.
  git_oid tree = repo.raw_tree({{FILE_MODE, "deep.txt", text}});
  // Every level also holds a file f, so there is something to write at each depth until the path
  // gets too long. Twenty folders of 250 bytes with their slashes make 5,020 bytes.
  for (int i = 0; i < 20; ++i) tree = repo.raw_tree({{040000, std::string(250, 'd'), tree}, {FILE_MODE, "f", text}});
  repo.commit_tree(tree, "deep", 100);
  const fs::path dest = scratch.path / "dest";
  fs::create_directories(dest);
  EXPECT_EQ(must(extract(repo.dir(), "main", dest)), Extraction::written);
  const std::vector<std::string> written = files_below(dest);
  // The folder names begin with d and sort before "f", so the last entry is the file of the top
  // level.
  EXPECT_EQ(written.back(), "f");
  for (const std::string& path : written) {
    // 4096 is the Linux limit on a path, and it includes the closing null byte, so a usable path
    // is strictly shorter.
    EXPECT_LT((dest / path).native().size(), 4096u);
    EXPECT_FALSE(path.ends_with("deep.txt"));
  }
}

TEST(Extract, ANameAlreadyWrittenIsNeitherReplacedNorFollowed) {
  ScratchDir scratch;
  TestRepo repo(scratch.path / "r");
  repo.commit({{"a.txt", "new"}, {"b.txt", "b"}}, "one", 100);
  const fs::path dest = scratch.path / "dest";
  fs::create_directories(dest);
  std::ofstream(scratch.path / "victim") << "kept";
  // The link occupies the name a.txt before the extraction begins. Opening it for writing in the
  // ordinary way would follow it and put "new" into the victim file.
  fs::create_symlink(scratch.path / "victim", dest / "a.txt");
  // A name that is taken is no error: the rest of the tree is still written, as b.txt shows.
  EXPECT_EQ(must(extract(repo.dir(), "main", dest)), Extraction::written);
  EXPECT_EQ(cli::testing::slurp(scratch.path / "victim"), "kept");
  EXPECT_EQ(cli::testing::slurp(dest / "b.txt"), "b");
}

TEST(Extract, DateFormTakesTheNewestFirstParentBeforeTheDay) {
  ScratchDir scratch;
  TestRepo repo(scratch.path / "r");
  // The three commits surround this midnight: one second before it, ten seconds before it on a
  // side branch, and exactly on it. The last merges the other two with `before` as its first
  // parent.
  const int64_t may = *day_start("2024-05-01");
  const git_oid before = repo.commit({{"f.txt", "before"}}, "before", may - 1);
  const git_oid side = repo.commit({{"f.txt", "side"}}, "side", may - 10, {before}, "refs/heads/side");
  repo.commit({{"f.txt", "at"}}, "at midnight", may, {before, side});
  const fs::path dest = scratch.path / "dest";
  fs::create_directories(dest);
  EXPECT_EQ(must(extract(repo.dir(), "depuis:2024-05-01", dest)), Extraction::written);
  // The merge at midnight is not before the day, so the walk goes on to its first parent. The
  // contents differ in each commit, so reading "before" rules out both the merge and the side
  // branch.
  EXPECT_EQ(cli::testing::slurp(dest / "f.txt"), "before");

  const fs::path early = scratch.path / "early";
  fs::create_directories(early);
  // The history is complete and has no commit that old, so the past state is known to be empty and
  // the folder stays untouched.
  EXPECT_EQ(must(extract(repo.dir(), "depuis:2020-01-01", early)), Extraction::empty);
  EXPECT_TRUE(fs::is_empty(early));

  // The date is checked on its own and the message quotes it without the prefix.
  EXPECT_EQ(extract(repo.dir(), "depuis:2024-13-01", dest).error().message(), "date invalide : 2024-13-01");
  EXPECT_EQ(extract(repo.dir(), "depuis:12345-01-01", dest).error().message(), "date invalide : 12345-01-01");
}

TEST(Extract, ShallowCloneBeforeItsOldestCommitIsIncomplete) {
  ScratchDir scratch;
  const testing::ShallowPair pair(scratch.path);
  const fs::path dest = scratch.path / "dest";
  fs::create_directories(dest);
  // A shallow clone cannot tell whether older commits exist, so the answer must differ from
  // `empty`, which would claim that there was nothing. A revision the clone does hold is still
  // extracted normally.
  EXPECT_EQ(must(extract(pair.shallow.dir(), "depuis:1970-01-01", dest)), Extraction::incomplete);
  EXPECT_EQ(must(extract(pair.shallow.dir(), "main", dest)), Extraction::written);
}

TEST(Extract, RevisionsThatNameNoSingleCommitAreMissing) {
  ScratchDir scratch;
  TestRepo repo(scratch.path / "r");
  const git_oid one = repo.commit({{"f", "1"}}, "one", 100);
  repo.commit({{"f", "2"}}, "two", 200, {one});
  const fs::path dest = scratch.path / "dest";
  fs::create_directories(dest);
  using namespace std::string_view_literals;
  // The sv suffix keeps the length of the text with the null byte. Passed on as a C string it
  // would end at "main" and wrongly be found. The range names more than one commit, and main~5
  // goes back beyond the first of two.
  for (std::string_view rev : {"nope"sv, "main~1..main"sv, "main~5"sv, ""sv, "main\0junk"sv}) {
    EXPECT_EQ(must(extract(repo.dir(), rev, dest)), Extraction::missing) << rev;
  }
  EXPECT_TRUE(fs::is_empty(dest));
  // A folder that cannot be opened as a repository is an error, whereas an unknown revision in a
  // readable one is the ordinary value `missing`.
  auto unreadable = extract(scratch.path / "none", "main", dest);
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().message(), "repo git illisible : " + (scratch.path / "none").string());
}

// A folder of a working tree, reached by any road, has that folder's part of each revision as
// its past state; a folder the revision lacks, or holds as a file, is an empty state.
TEST(Extract, AFolderInsideARepositoryTakesItsPartOfTheRevision) {
  ScratchDir scratch;
  TestRepo repo(scratch.path / "r");
  repo.commit({{"top.txt", "t"}, {"apps/other.txt", "o"}, {"apps/shop/a.txt", "a"}, {"apps/shop/sub/b.txt", "b"},
               {"apps/file", "f"}},
              "one", 100);
  // The folders must exist on disk to be asked about, even where the revision has none (apps/gone,
  // apps/shop/sub/deeper) or has a file of that name (apps/file).
  for (const char* folder : {"apps/shop", "apps/gone", "apps/file", "apps/shop/sub/deeper"}) {
    fs::create_directories(repo.dir() / folder);
  }
  // Reaching the folder through a link, and below with a trailing slash, must give the same part
  // of the tree as the plain path.
  fs::create_directory_symlink(repo.dir() / "apps", scratch.path / "link");
  const struct {
    fs::path folder;
    std::vector<std::string> written;
  } cases[] = {
      {repo.dir() / "apps/shop", {"a.txt", "sub/b.txt"}},
      {scratch.path / "link/shop/", {"a.txt", "sub/b.txt"}},
      {repo.dir() / "apps/shop/sub", {"b.txt"}},
      {repo.dir() / "apps/shop/sub/deeper", {}},
      {repo.dir() / "apps/gone", {}},
      {repo.dir() / "apps/file", {}},
  };
  for (const auto& c : cases) {
    // The position in the array names the folder, which works only because c is a reference to the
    // element. Each case needs its own destination, or the files of earlier ones would appear in
    // its list.
    const fs::path dest = scratch.path / "out" / std::to_string(&c - cases);
    fs::create_directories(dest);
    // Even with nothing to write the result is `written`, because the revision itself was found.
    EXPECT_EQ(must(extract(c.folder, "main", dest)), Extraction::written) << c.folder;
    EXPECT_EQ(files_below(dest), c.written) << c.folder;
  }
  // The inside of the Git folder is in no working tree.
  const fs::path refs = repo.dir() / ".git" / "refs";
  auto inside_git = extract(refs, "main", scratch.path / "out");
  ASSERT_FALSE(inside_git.has_value());
  EXPECT_EQ(inside_git.error().message(), "repo git illisible : " + refs.string());
}

TEST(AtRevision, RefusesOptionsAndBlanksBeforeMakingAnything) {
  TempScope temp;
  const std::vector<Node> nodes{repo_node("t", ".")};
  // A leading dash could be read as an option by a command line. Blanks are refused wherever they
  // stand: after the date prefix, as a final newline, or as a no-break space.
  for (std::string_view rev : {"-x", "--upload-pack=evil", "depuis: 2024-01-01", "main\n", "a\u00a0b"}) {
    auto got = at_revision(temp.dir.path, nodes, rev, {});
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), fmt::format("révision invalide : {}", rev));
  }
  EXPECT_TRUE(temp.clean());
}

TEST(AtRevision, ScansTheExtractedRepositoriesAndLeavesNoFolder) {
  TempScope temp;
  ScratchDir scratch;
  const fs::path target = scratch.path / "t";
  TestRepo root(target);
  root.commit(service("/orders"), "one", 100);
  // The second repository lies inside the working tree of the first, yet it is a repository of its
  // own with its own "main" and is extracted separately.
  TestRepo lib(target / "libs" / "b");
  lib.commit({{"README.md", "b\n"}}, "one", 100);
  const std::vector<Node> nodes{repo_node("t", "."), repo_node("libs/b", "libs/b"), repo_node("docs", "docs", "none")};
  std::vector<std::string> log;
  DiffScope scope;
  scope.log = [&](std::string_view line) { log.emplace_back(line); };
  const PastState past = must(at_revision(target, nodes, "main", scope));
  // The count covers all three folders, since docs is announced before it is found not to be under
  // Git. The last line counts only the two that were extracted.
  EXPECT_EQ(log, (std::vector<std::string>{"Extraction de t à main (1/3)", "Extraction de libs/b à main (2/3)",
                                           "Extraction de docs à main (3/3)", "Analyse de l'état à main (2 repos)…"}));
  EXPECT_EQ(past.skipped, (Skipped{{"docs", "docs : pas sous git"}}));
  // The graph carries the name of the live target, not that of the temporary folder it was scanned
  // in; otherwise the two maps could not be compared.
  EXPECT_EQ(past.graph.target, "t");
  std::set<std::string> ids;
  for (const Node& n : past.graph.nodes) {
    ids.insert(n.id);
    // The empty Git folder of each copy makes it a repository under Git, as the live one is.
    if (n.type == NodeType::repo) EXPECT_EQ(n.attrs.at("vcs"), "git") << n.id;
  }
  EXPECT_TRUE(ids.contains("repo:t"));
  EXPECT_TRUE(ids.contains("repo:libs/b"));
  EXPECT_TRUE(ids.contains("file:libs/b:README.md"));
  EXPECT_TRUE(ids.contains("endpoint:t:.:http:GET /orders")) << past.graph.to_json();
  EXPECT_TRUE(temp.clean());
}

/// A folder of two repositories, a and b, with one commit each.
struct TwoRepos {
  // Members are built in this order and destroyed in reverse: the path needs the scratch folder,
  // and both repositories need the path.
  ScratchDir scratch;
  fs::path target = scratch.path / "t";
  TestRepo a{target / "a"};
  TestRepo b{target / "b"};
  TwoRepos() {
    a.commit({{"a.txt", "a"}}, "a", 100);
    b.commit({{"b.txt", "b"}}, "b", 100);
  }
};

TEST(AtRevision, SelectionByNameOrIdAndWhatIsNotSelected) {
  TempScope temp;
  TwoRepos t;
  const fs::path& target = t.target;
  const std::vector<Node> nodes{repo_node("a", "a"), repo_node("b", "b"), repo_node("c", "c")};
  std::vector<std::string> log;
  DiffScope scope;
  // A repository can be chosen by node id or by bare name. The total in the log is then 2, as c is
  // left out before the counting, and no folder for c needs to exist.
  scope.selection = std::set<std::string>{"repo:a", "b"};
  scope.log = [&](std::string_view line) { log.emplace_back(line); };
  const PastState past = must(at_revision(target, nodes, "main", scope));
  EXPECT_EQ(log[0], "Extraction de a à main (1/2)");
  EXPECT_EQ(log[1], "Extraction de b à main (2/2)");
  EXPECT_EQ(past.skipped, (Skipped{{"c", "c : non sélectionné"}}));
  EXPECT_TRUE(temp.clean());
}

TEST(AtRevision, NoRepositoryWithTheRevisionIsAnError) {
  TempScope temp;
  TwoRepos t;
  const fs::path& target = t.target;
  const std::vector<Node> nodes{repo_node("a", "a"), repo_node("b", "b")};
  // When every repository lacks the revision there is no state to compare with, so the call fails
  // and lists the reason of each. With no repositories at all the list in the parentheses is
  // empty.
  EXPECT_EQ(at_revision(target, nodes, "nope", {}).error().message(),
            "à nope : aucun repo de la cible n'a cette révision (a : révision à nope absente ; b : révision à nope "
            "absente)");
  EXPECT_EQ(at_revision(target, {}, "main", {}).error().message(),
            "à main : aucun repo de la cible n'a cette révision ()");
  EXPECT_TRUE(temp.clean());
}

TEST(AtRevision, CancellationAndPathsLeadingOutStopTheCall) {
  TempScope temp;
  ScratchDir scratch;
  const fs::path target = scratch.path / "t";
  TestRepo root(target);
  root.commit({{"a.txt", "a"}}, "a", 100);
  DiffScope scope;
  scope.cancel = [] { return true; };
  const std::vector<Node> nodes{repo_node("t", ".")};
  auto cancelled = at_revision(target, nodes, "main", scope);
  EXPECT_EQ(cancelled.error().message(), "comparaison annulée");
  EXPECT_TRUE(cancelled.error().is_cancelled());

  // Cancelled once the files are out and the last poll before the scan has passed: the scan
  // itself stops, and the folder still goes.
  std::atomic<int> polls_after = 0;
  // Polls made before a file is out return false without being counted, because && stops at its
  // left side. The first poll after that still returns false and the second returns true. The
  // counter is atomic so that it stays right if the scan polls from several threads.
  scope.cancel = [&] { return temp.extracted() > 0 && ++polls_after > 1; };
  auto in_scan = at_revision(target, nodes, "main", scope);
  EXPECT_TRUE(in_scan.error().is_cancelled());
  // The message is the scan's own and differs from the one above, which shows where the call
  // stopped.
  EXPECT_EQ(in_scan.error().message(), "analyse annulée");

  // "../t" leads back to the target itself and is refused all the same: the form of the path
  // decides, not where it ends up.
  const std::vector<Node> escaping{repo_node("up", "../t")};
  EXPECT_EQ(at_revision(target, escaping, "main", {}).error().message(), "chemin de repo invalide : ../t");
  EXPECT_TRUE(temp.clean());
}

TEST(AtRevision, CancellationStopsAnExtractionBetweenTwoFiles) {
  TempScope temp;
  ScratchDir scratch;
  const fs::path target = scratch.path / "t";
  TestRepo root(target);
  std::map<std::string, std::string> files;
  for (int i = 0; i < 200; ++i) files[fmt::format("f{:03}.txt", i)] = "x";
  root.commit(files, "many", 100);
  size_t seen = 0;
  DiffScope scope;
  // The assignment inside the condition records what the latest poll saw. Were the poll made only
  // after every tenth file, `seen` would be greater than 3.
  scope.cancel = [&] { return (seen = temp.extracted()) >= 3; };
  const std::vector<Node> nodes{repo_node("t", ".")};
  auto got = at_revision(target, nodes, "main", scope);
  EXPECT_EQ(got.error().message(), "comparaison annulée");
  EXPECT_EQ(seen, 3u) << "stopped at the first poll that saw three files";
  EXPECT_TRUE(temp.clean());
}

/// A file node of `bytes` bytes.
Node file_node(int i, uint64_t bytes) {
  return Node{fmt::format("file:t:f{}", i), NodeType::file, "f", "repo:t", {{"bytes", bytes}}};
}

TEST(ExtractionBudget, FourTimesTheWorkingTreeButNeverBelowTheFloor) {
  // Without file nodes, four times zero is zero, so the floors apply: 10,000 files and 256 MiB.
  const ExtractionBudget none = extraction_budget(std::vector<Node>{repo_node("t", ".")});
  EXPECT_EQ(none.files, 10'000u);
  EXPECT_EQ(none.bytes, uint64_t{256} << 20);
  std::vector<Node> large;
  for (int i = 0; i < 5'000; ++i) large.push_back(file_node(i, 100'000));
  // 5,000 files of 100,000 bytes make 500,000,000 bytes, and both totals are multiplied by four.
  // `working_files` keeps the plain count.
  const ExtractionBudget big = extraction_budget(large);
  EXPECT_EQ(big.files, 20'000u);
  EXPECT_EQ(big.bytes, 2'000'000'000u);
  EXPECT_EQ(big.working_files, 5'000u);
  // A map from elsewhere may claim any size: the sums saturate.
  const ExtractionBudget huge = extraction_budget(std::vector<Node>{file_node(0, UINT64_MAX), file_node(1, 5)});
  // With wrapping arithmetic UINT64_MAX + 5 would be 4, and four times that would fall back to the
  // floor.
  EXPECT_EQ(huge.bytes, UINT64_MAX);
}

// `build` is a plain function pointer, so the lambdas in the table cannot capture anything. `name`
// becomes part of the test's name and must consist of characters GoogleTest accepts there.
struct Bomb {
  const char* name;
  /// Builds the bomb's root tree in `repo`.
  git_oid (*build)(TestRepo& repo);
  const char* message;
};

/// `levels` nested trees of ten entries that all name one subtree, ten files at the bottom.
git_oid tree_bomb(TestRepo& repo, int levels) {
  const git_oid text = repo.blob("x");
  std::vector<RawEntry> leaves;
  for (int i = 0; i < 10; ++i) leaves.push_back({FILE_MODE, fmt::format("f{}", i), text});
  git_oid tree = repo.raw_tree(leaves);
  // The leaves are the first level, so the loop starts at 1. Five levels give 10 + 100 + 1,000 +
  // 10,000 = 11,110 folders below the root, stored as just five trees and one blob.
  for (int level = 1; level < levels; ++level) {
    std::vector<RawEntry> folders;
    for (int i = 0; i < 10; ++i) folders.push_back({040000, fmt::format("d{}", i), tree});
    tree = repo.raw_tree(folders);
  }
  return tree;
}

// Each bomb goes over a different limit and expects the message of that limit. The working tree is
// given as 0 in all three because the budget is made from a map without files.
const Bomb BOMBS[] = {
    {"NestedFolders", [](TestRepo& r) { return tree_bomb(r, 5); },
     "révision trop grande pour être comparée : plus de 10000 dossiers à parcourir (l'arbre de travail compte 0 "
     "fichiers)"},
    {"OneWideFolderOfFiles",
     [](TestRepo& r) {
       // 101 folders of 100 files: few folders, more files than the floor.
       const git_oid hundred = [&] {
         // This tree is stored once and named 101 times, which makes 10,100 files to write.
         const git_oid text = r.blob("x");
         std::vector<RawEntry> files;
         for (int i = 0; i < 100; ++i) files.push_back({FILE_MODE, fmt::format("f{:03}", i), text});
         return r.raw_tree(files);
       }();
       std::vector<RawEntry> folders;
       for (int i = 0; i < 101; ++i) folders.push_back({040000, fmt::format("d{:03}", i), hundred});
       return r.raw_tree(folders);
     },
     "révision trop grande pour être comparée : plus de 10000 fichiers à écrire (l'arbre de travail en compte 0)"},
    {"OneBlobNamedManyTimes",
     [](TestRepo& r) {
       // 2 MiB named 130 times: 260 MiB to write from a repository of a few KB.
       const git_oid big = r.blob(std::string(size_t{2} << 20, '\0'));
       std::vector<RawEntry> files;
       // 130 times 2 MiB is 272,629,760 bytes, over the floor of 268,435,456, while 130 files are
       // far below the limit on files.
       for (int i = 0; i < 130; ++i) files.push_back({FILE_MODE, fmt::format("big{:03}.bin", i), big});
       return r.raw_tree(files);
     },
     "révision trop grande pour être comparée : plus de 268435456 octets à écrire (l'arbre de travail en fait 0)"},
};

// GoogleTest finds this by argument lookup and prints the name in its output, in place of the raw
// bytes of the struct.
void PrintTo(const Bomb& b, std::ostream* os) { *os << b.name; }

class BombTest : public ::testing::TestWithParam<Bomb> {};

// Past the budget the extraction stops before writing anything, and says why.
TEST_P(BombTest, IsRefusedWithNothingWritten) {
  TempScope temp;
  ScratchDir scratch;
  const fs::path target = scratch.path / "t";
  TestRepo root(target);
  root.commit_tree(GetParam().build(root), "bomb", 100);
  const fs::path dest = scratch.path / "dest";
  fs::create_directories(dest);
  // extract adds to the counters of the budget it is given, so a budget already used would reach
  // its limit sooner. The nested case below takes a new one for that reason.
  ExtractionBudget budget = extraction_budget({});
  auto got = extract(target, "main", dest, budget);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), GetParam().message);
  EXPECT_TRUE(fs::is_empty(dest));

  // The map has no file nodes, so at_revision works out the same floors and must pass the error on
  // unchanged, after removing its temporary folder.
  const std::vector<Node> nodes{repo_node("t", ".")};
  auto past = at_revision(target, nodes, "main", {});
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error().message(), GetParam().message);
  EXPECT_TRUE(temp.clean());

  // The same bomb in a folder of a larger repository, compared from that folder.
  TestRepo mono(scratch.path / "mono");
  mono.commit_tree(mono.raw_tree({{040000, "inner", GetParam().build(mono)}}), "bomb", 100);
  fs::create_directories(mono.dir() / "inner");
  ExtractionBudget inner_budget = extraction_budget({});
  auto inner = extract(mono.dir() / "inner", "main", dest, inner_budget);
  ASSERT_FALSE(inner.has_value());
  EXPECT_EQ(inner.error().message(), GetParam().message);
  EXPECT_TRUE(fs::is_empty(dest));
}

INSTANTIATE_TEST_SUITE_P(Bombs, BombTest, ::testing::ValuesIn(BOMBS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExtractionBudget, OneBudgetServesEveryRepositoryOfThePastState) {
  TwoRepos t;
  const fs::path dest = t.scratch.path / "dest";
  fs::create_directories(dest / "a");
  fs::create_directories(dest / "b");
  ExtractionBudget budget = extraction_budget({});
  // One file is enough for a alone. The second call fails although b holds a single file too,
  // because the count carries over from the first.
  budget.files = 1;
  EXPECT_EQ(must(extract(t.a.dir(), "main", dest / "a", budget)), Extraction::written);
  EXPECT_EQ(budget.files_used, 1u);
  EXPECT_EQ(budget.bytes_used, 1u);
  EXPECT_FALSE(extract(t.b.dir(), "main", dest / "b", budget).has_value()) << "a used the only file";
}

TEST(WithoutRepos, RemovesWhatBelongsToTheRepositoriesAndKeepsTheRest) {
  testing::Map m;
  m.repo("api").repo("web").unit("svc", {}, "", "api").unit("front", {}, "", "web");
  m.file("svc", "src/app.ts", {}, "api").file("front", "src/main.ts", {}, "web");
  // The call runs from web to api and must go with api although its source stays, or the edge
  // would point at a node that is gone. The import has both ends in web and is kept, even though
  // its target is no node of the map.
  m.link(EdgeType::calls, "file:web:src/main.ts", "unit:api:svc").link(EdgeType::imports, "file:web:src/main.ts",
                                                                        "file:web:src/x.ts");
  m.g.findings.push_back(Finding{"r@1", "file:api:src/app.ts", "m", Confidence::basse, {}, {}});
  // A subject without a colon names no repository, so removing one cannot affect this finding.
  m.g.findings.push_back(Finding{"r@1", "nocolon", "m", Confidence::basse, {}, {}});
  m.g.unresolved.push_back(Unresolved{"client-call", "x", testing::ev("src/app.ts", 1, "api")});
  Graph unchanged = m.g;
  // An empty set must change nothing; the copy taken above is compared with the whole graph, not
  // just its nodes.
  without_repos(unchanged, {});
  EXPECT_EQ(unchanged, m.g);

  without_repos(m.g, {"api"});
  std::vector<std::string> ids;
  for (const Node& n : m.g.nodes) ids.push_back(n.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"repo:web", "unit:web:front", "file:web:src/main.ts"}));
  ASSERT_EQ(m.g.edges.size(), 1u);
  EXPECT_EQ(m.g.edges[0].type, EdgeType::imports);
  ASSERT_EQ(m.g.findings.size(), 1u);
  EXPECT_EQ(m.g.findings[0].subject, "nocolon");
  // Unresolved entries are kept, even this one, whose evidence was made with "api".
  EXPECT_EQ(m.g.unresolved.size(), 1u);
}

}  // namespace
}  // namespace tiravelon::explore
