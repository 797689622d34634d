#include "discover/walk.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/hash.hpp"
#include "discover/repos.hpp"
#include "platform/memory_fs.hpp"
#include "../platform/temp_tree.hpp"

namespace tiravelon::discover {
namespace {

using testing::TempTree;

const std::string EMPTY_HASH = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";

std::vector<Repo> target_only() { return {Repo{"", "t", std::nullopt, false}}; }

FileWalk walked(const std::filesystem::path& root, const std::vector<Repo>& repos = target_only(),
                const WalkObserver& observer = {}, const platform::FileSystem& fs = platform::real_file_system()) {
  auto w = walk_files(root, repos, observer, fs);
  EXPECT_TRUE(w.has_value()) << (w ? "" : w.error().display());
  return w ? std::move(*w) : FileWalk{};
}

std::vector<std::string> paths(const FileWalk& w) {
  std::vector<std::string> out;
  for (const auto& r : w.records) out.push_back(r.path);
  return out;
}

const FileRecord* find(const FileWalk& w, const std::string& path) {
  for (const auto& r : w.records) {
    if (r.path == path) return &r;
  }
  return nullptr;
}

TEST(Hash, IsLowerCaseBlake3) {
  EXPECT_EQ(hash(""), EMPTY_HASH);
  EXPECT_EQ(hash("abc"), "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

TEST(RelPath, ComponentWiseBelowTheRoot) {
  EXPECT_EQ(rel_path("/a/b", "/a/b/c/d.txt"), "c/d.txt");
  EXPECT_EQ(rel_path("/a/b", "/a/b"), "");
  EXPECT_EQ(rel_path("/a/b/", "/a/b/c"), "c");
  EXPECT_EQ(rel_path("/a/b", "/a/bc/d"), "/a/bc/d");  // not below the root: the whole path
  EXPECT_EQ(rel_path("/a", "/a/x\xFF/y"), "x\xEF\xBF\xBD/y");
  EXPECT_EQ(rel_path("/a", "/a/../b"), "../b");
}

TEST(KeepEntry, TheFixedNamesAndExcludedFolders) {
  std::set<std::string> none, ab{"a/b"};
  struct Case {
    std::string name, relative;
    bool is_dir;
    const std::set<std::string>& excluded;
    bool keep;
  };
  const std::vector<Case> cases = {
      {".git", "x/.git", false, none, false},         {".git", ".git", true, none, false},
      {".tiravelon", ".tiravelon", true, none, false}, {"node_modules", "node_modules", false, none, true},
      {"node_modules", "p/node_modules", true, none, false}, {"Node_Modules", "Node_Modules", true, none, true},
      {"bower_components", "bower_components", true, none, false}, {".tox", ".tox", true, none, false},
      {"__pycache__", "src/__pycache__", true, none, false}, {"vendor", "vendor", true, none, false},
      {".github", ".github", true, none, true},       {"b", "a/b", true, ab, false},
      {"b", "a/b", false, ab, true},                  {"bc", "a/bc", true, ab, true},
      {"b", "x/a/b", true, ab, true},
  };
  for (const auto& c : cases) EXPECT_EQ(keep_entry(c.name, c.relative, c.is_dir, c.excluded), c.keep) << c.relative;
  EXPECT_EQ(normalise_excluded("/a\\b//./c/"), "a/b/c");
}

TEST(WalkFiles, RecordsOwnersAndSortOrder) {
  TempTree tree;
  tree.file("svc/.git/HEAD", "x");
  tree.file("svc/src/x.go", "package x\n");
  tree.file("svcx/y.go", "package y\n");
  tree.file("a.b", "1");
  tree.file("a/b", "2");
  tree.file("B", "3");
  tree.file("\xC3\xA9t\xC3\xA9.txt", "4");
  std::vector<Repo> repos = {Repo{"", "t", std::nullopt, false}, Repo{"svc", "svc", std::nullopt, true}};
  FileWalk w = walked(tree.root(), repos);
  ASSERT_EQ(w.records.size(), 6u);
  // By repository, then bytes: 'B' < 'a', '.' < '/', and multi-byte UTF-8 after ASCII.
  EXPECT_EQ(paths(w), (std::vector<std::string>{"B", "a.b", "a/b", "svcx/y.go", "\xC3\xA9t\xC3\xA9.txt", "src/x.go"}));
  EXPECT_EQ(w.records[5].repo, 1u);
  EXPECT_EQ(w.records[3].repo, 0u);
  const FileRecord* go = find(w, "src/x.go");
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->hash, tiravelon::blake3_hex("package x\n"));
  EXPECT_EQ(go->text, "package x\n");
  EXPECT_EQ(go->size, 10u);
  EXPECT_EQ(w.files, 6u);
  EXPECT_EQ(w.bytes, 10u + 10u + 4u);
  EXPECT_TRUE(w.skipped.empty());
}

TEST(WalkFiles, TextRules) {
  TempTree tree;
  std::string limit(MAX_TEXT_SIZE, 'a');
  limit.replace(1000, 2, "\xC3\xA9");
  tree.file("empty", "");
  tree.file("limit.txt", limit);
  tree.file("over.txt", limit + "a");
  std::string nul_in(9000, 'x');
  nul_in[BINARY_PROBE - 1] = '\0';
  tree.file("nul_in_probe", nul_in);
  std::string nul_after(9000, 'x');
  nul_after[BINARY_PROBE] = '\0';
  tree.file("nul_after_probe", nul_after);
  tree.file("latin1.txt", "caf\xE9");
  std::string late_invalid = std::string(40, 'a') + "\xC3\xA9" + std::string(20, 'b') + "\xC3";
  tree.file("late_invalid.txt", late_invalid);
  std::string big(MAX_TEXT_SIZE + 3 * HASH_CHUNK + 17, 'z');  // streamed in chunks
  tree.file("big.bin", big);

  FileWalk w = walked(tree.root());
  ASSERT_EQ(w.records.size(), 8u);
  auto check = [&](const std::string& path, const std::string& content, bool has_text) {
    const FileRecord* r = find(w, path);
    ASSERT_NE(r, nullptr) << path;
    EXPECT_EQ(r->hash, tiravelon::blake3_hex(content)) << path;
    EXPECT_EQ(r->size, content.size()) << path;
    EXPECT_EQ(r->text.has_value(), has_text) << path;
    if (has_text && r->text) {
      EXPECT_TRUE(*r->text == content) << path;
    }
  };
  check("empty", "", true);
  check("limit.txt", limit, true);
  check("over.txt", limit + "a", false);
  check("nul_in_probe", nul_in, false);
  check("nul_after_probe", nul_after, true);
  check("latin1.txt", "caf\xE9", false);
  check("late_invalid.txt", late_invalid, false);
  check("big.bin", big, false);
  EXPECT_EQ(find(w, "empty")->hash, EMPTY_HASH);
}

TEST(WalkFiles, FilterIgnoreFilesExclusionsAndLinks) {
  TempTree tree;
  tree.file("node_modules/p/index.js");
  tree.file("lib/node_modules");
  tree.file("Node_Modules/kept.js");
  tree.file("wt/.git", "gitdir: /elsewhere\n");
  tree.file("wt/a.c");
  tree.file(".tiravelon/graph.json");
  tree.file(".gitignore", "*.log\n");
  tree.file("debug.log");
  tree.file(".env");
  tree.file(".github/ci.yml");
  tree.file("a/b/skipped.ts");
  tree.file("a/bc/kept.ts");
  tree.file("x/y/skipped.ts");
  tree.link("link.c", "wt/a.c");
  WalkObserver observer;
  observer.excluded = {"/a/b/", "x\\y", "wt/a.c"};
  FileWalk w = walked(tree.root(), target_only(), observer);
  EXPECT_EQ(paths(w), (std::vector<std::string>{".env", ".github/ci.yml", ".gitignore", "Node_Modules/kept.js",
                                                "a/bc/kept.ts", "lib/node_modules", "wt/a.c"}));
}

TEST(WalkFiles, ProgressEvery128FilesWithRunningTotals) {
  TempTree tree;
  for (int i = 0; i < 300; ++i) tree.file("d" + std::to_string(i % 7) + "/f" + std::to_string(i), "xy");
  std::mutex mu;
  std::vector<std::pair<uint64_t, uint64_t>> reports;
  std::atomic<int> asked{0};
  WalkObserver observer;
  observer.cancelled = [&] {
    ++asked;
    return false;
  };
  observer.progress = [&](uint64_t files, uint64_t bytes) {
    std::lock_guard lock(mu);
    reports.emplace_back(files, bytes);
  };
  FileWalk w = walked(tree.root(), target_only(), observer);
  std::sort(reports.begin(), reports.end());
  ASSERT_EQ(reports.size(), 2u);
  // Each file adds its size before it is counted, so the k-th report holds at least the k files'
  // bytes, plus those of files that other workers are counting at that moment (12 at most).
  for (size_t i = 0; i < 2; ++i) {
    uint64_t k = 128 * (i + 1);
    EXPECT_EQ(reports[i].first, k);
    EXPECT_GE(reports[i].second, 2 * k);
    EXPECT_LE(reports[i].second, 2 * (k + 11));
  }
  EXPECT_EQ(asked.load(), 2);
  EXPECT_EQ(w.files, 300u);
  EXPECT_EQ(w.bytes, 600u);
}

TEST(WalkFiles, CancellationEndsTheWalkWithCancelled) {
  TempTree tree;
  for (int i = 0; i < 1000; ++i) tree.file("d" + std::to_string(i % 10) + "/f" + std::to_string(i), "x");
  // Latched: false at the first ask, true from the second on.
  std::atomic<int> asked{0};
  std::atomic<int> reports{0};
  WalkObserver observer;
  observer.cancelled = [&] { return ++asked >= 2; };
  observer.progress = [&](uint64_t, uint64_t) { ++reports; };
  auto w = walk_files(tree.root(), target_only(), observer);
  ASSERT_FALSE(w.has_value());
  EXPECT_TRUE(w.error().is_cancelled());
  EXPECT_EQ(w.error().message(), "analyse annulée");
  EXPECT_EQ(reports.load(), 1);

  observer.cancelled = [] { return true; };
  auto again = walk_files(tree.root(), target_only(), observer);
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(again.error().is_cancelled());

  // Fewer files than one report: the walk never asks, and completes.
  TempTree small;
  small.file("a");
  EXPECT_TRUE(walk_files(small.root(), target_only(), observer).has_value());
}

TEST(WalkFiles, NonUtf8NamesGiveReplacedPaths) {
  TempTree tree;
  tree.file("dir\xFF/caf\xE9.txt", "x");
  FileWalk w = walked(tree.root());
  EXPECT_EQ(paths(w), (std::vector<std::string>{"dir\xEF\xBF\xBD/caf\xEF\xBF\xBD.txt"}));
}

// Two names that are not UTF-8 can read alike; their records still come in one order, by content.
TEST(WalkFiles, NamesThatReadAlikeAreOrderedByContent) {
  TempTree tree;
  for (char c = '\x80'; c != '\x90'; ++c) tree.file(std::string("caf") + c + ".txt", std::string(1, c));
  FileWalk w = walked(tree.root());
  ASSERT_EQ(w.records.size(), 16u);
  std::vector<std::string> hashes;
  for (const FileRecord& r : w.records) {
    EXPECT_EQ(r.path, "caf\xEF\xBF\xBD.txt");
    hashes.push_back(r.hash);
  }
  EXPECT_TRUE(std::is_sorted(hashes.begin(), hashes.end()));
}

TEST(WalkFiles, UnreadableEntriesAreSkippedAndNamed) {
  platform::MemoryFileSystem fs;
  fs.add_file("/t/ok.txt", "ok");
  fs.add_file("/t/secret.txt", "s");
  fs.fail("/t/secret.txt", "Permission denied");
  fs.add_file("/t/locked/inner.txt", "i");
  fs.fail("/t/locked", "Permission denied");
  FileWalk w = walked("/t", target_only(), {}, fs);
  EXPECT_EQ(paths(w), (std::vector<std::string>{"ok.txt"}));
  std::set<std::string> skipped(w.skipped.begin(), w.skipped.end());
  EXPECT_EQ(skipped, (std::set<std::string>{"/t/secret.txt: Permission denied", "/t/locked: Permission denied"}));
}

// The one pass finds what the repository search finds where the walk does not go (ignored,
// dependency and excluded folders), and leaves out what the walk lists but the search does not
// (below build folders, or excluded only as written).
TEST(WalkTree, FindsTheRepositoriesAndRecordsOfTheSearchThenTheWalk) {
  TempTree tree;
  tree.file(".git/HEAD", "1111111111111111111111111111111111111111\n");
  tree.file(".gitignore", "ignored/\n");
  tree.file("top.txt", "top");
  for (std::string d : {"a", "a/libs/x", "ignored/r", "bower_components/p", ".tox/q", "node_modules/n", "build/b",
                        "src/dist/d", "a/b", "a/b/c", "a/bc", "deep/ignored/z"}) {
    tree.file(d + "/.git/HEAD", "2222222222222222222222222222222222222222\n");
    tree.file(d + "/f.txt", d);
  }
  tree.file("wt/.git", "gitdir: /nowhere\n");
  tree.file("wt/g.txt", "g");
  tree.link("linked", tree.path("a").string());
  for (const std::set<std::string>& excluded :
       std::vector<std::set<std::string>>{{}, {"a/b"}, {"a\\b"}, {"/a/b/"}, {"a//b"}, {""}, {"ignored"}, {"build"}}) {
    WalkObserver observer;
    observer.excluded = excluded;
    std::vector<Repo> repos = find_repos(tree.root(), "t", excluded);
    FileWalk two = walked(tree.root(), repos, observer);
    auto one = walk_tree(tree.root(), "t", observer);
    ASSERT_TRUE(one.has_value());
    const std::string label = excluded.empty() ? "none" : *excluded.begin();
    EXPECT_EQ(one->repos, repos) << label;
    EXPECT_EQ(one->walk.records, two.records) << label;
    EXPECT_EQ(one->walk.bytes, two.bytes) << label;
  }
}

// Only a file whose stamp is as the earlier walk recorded it, and which had settled by then, is
// taken back; any other is read again.
TEST(WalkFiles, TakesBackFromAnEarlierWalkOnlyTheFilesThatDidNotChange) {
  TempTree tree;
  for (std::string name : {"same.ts", "rewritten.ts", "recent.ts", "grown.ts", "svc/inner.ts"}) tree.file(name, "old");
  tree.file("svc/.git/HEAD", "x");
  const std::vector<Repo> repos = {Repo{"", "t", std::nullopt, false}, Repo{"svc", "svc", std::nullopt, true}};
  FileWalk first = walked(tree.root(), repos);
  ASSERT_EQ(first.records.size(), 5u);

  // What the earlier walk kept, each text marked so that a record taken back shows it.
  auto kept = [&](int64_t settled) {
    std::vector<FileRecord> records = first.records;
    for (FileRecord& f : records) {
      EXPECT_TRUE(f.stamp.has_value()) << f.path;
      f.hash = "kept-hash";
      f.text = "kept";
    }
    return std::make_unique<EarlierWalk>(tree.root(), std::vector<std::string>{"", "svc"}, std::move(records), settled);
  };
  const int64_t later = first.records[0].stamp->changed_ns + int64_t{3600} * 1'000'000'000;
  std::unique_ptr<EarlierWalk> earlier = kept(later);
  earlier->find("recent.ts")->stamp->changed_ns = later;  // changed as the earlier walk read it
  EXPECT_EQ(earlier->find("svc/inner.ts")->path, "inner.ts");
  EXPECT_EQ(earlier->find("inner.ts"), nullptr);
  // Two records of one path (names that are not valid UTF-8 read alike): neither is taken back.
  EarlierWalk twins(tree.root(), {""}, std::vector<FileRecord>(2, first.records[0]), later);
  EXPECT_EQ(twins.find(first.records[0].path), nullptr);
  tree.file("grown.ts", "longer");
  // The same size and the same time of change written back: the stamp still tells it apart.
  const FileRecord& before = *find(first, "rewritten.ts");
  tree.file("rewritten.ts", "new");
  const struct timespec times[2] = {{before.stamp->modified_ns / 1'000'000'000, before.stamp->modified_ns % 1'000'000'000},
                                    {before.stamp->modified_ns / 1'000'000'000, before.stamp->modified_ns % 1'000'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, tree.path("rewritten.ts").c_str(), times, 0), 0);

  WalkObserver observer;
  observer.earlier = earlier.get();
  FileWalk second = walked(tree.root(), repos, observer);
  ASSERT_EQ(second.records.size(), 5u);
  EXPECT_EQ(find(second, "same.ts")->text, "kept");
  EXPECT_EQ(find(second, "same.ts")->hash, "kept-hash");
  EXPECT_EQ(find(second, "inner.ts")->text, "kept");
  EXPECT_EQ(find(second, "rewritten.ts")->text, "new");
  EXPECT_EQ(find(second, "recent.ts")->text, "old");
  EXPECT_EQ(find(second, "grown.ts")->text, "longer");
  EXPECT_EQ(find(second, "grown.ts")->size, 6u);

  // Files that had not settled before the earlier walk are all read again.
  int64_t oldest = INT64_MAX;
  for (const FileRecord& f : first.records) oldest = std::min(oldest, std::min(f.stamp->changed_ns, f.stamp->modified_ns));
  std::unique_ptr<EarlierWalk> unsettled = kept(oldest);
  observer.earlier = unsettled.get();
  for (const FileRecord& f : walked(tree.root(), repos, observer).records) EXPECT_NE(f.text, "kept") << f.path;
}

TEST(WalkTree, CancellationEndsItWithCancelled) {
  TempTree tree;
  for (int i = 0; i < 300; ++i) tree.file("f" + std::to_string(i) + ".txt", "x");
  WalkObserver observer;
  observer.cancelled = [] { return true; };
  auto one = walk_tree(tree.root(), "t", observer);
  ASSERT_FALSE(one.has_value());
  EXPECT_TRUE(one.error().is_cancelled());
}

}  // namespace
}  // namespace tiravelon::discover
