// The cost model on small hand-made units: which files are measured, what features cost, which
// files are dead and how their deletions group, which pairs merge, and the order of it all.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "../../support.hpp"
#include "report/cost/cost.hpp"

namespace tiravelon::cost {
namespace {

using front::Screen;
using front::SiteOut;
using front::SourceFile;

/// A text of `n` lines, each different and long enough to be significant when `tag` is set.
std::string lines_of(size_t n, const std::string& tag = "") {
  std::string out;
  // Lines depend only on the tag and their number, so two files built with one tag repeat each
  // other: lengths 70 and 120 share the first 70 lines. Untagged lines are too short to count as
  // significant and only add to the length.
  for (size_t i = 0; i < n; ++i) out += tag.empty() ? "x\n" : fmt::format("const {}_{} = compute({});\n", tag, i, i);
  return out;
}

/// A unit under construction: files, import links and screens.
struct Unit {
  cli::testing::ScratchDir dir;  // no repository: the history is unavailable
  std::vector<SourceFile> files;
  // imports and importers run parallel to files, one set per file; reach runs parallel to screens.
  std::vector<IndexSet> imports, importers, reach;
  std::vector<std::vector<size_t>> roots;
  // No test below adds to this set, so a file kept alive without a screen owes it to its path, to
  // the texts or to the files that import it.
  IndexSet entry;
  std::vector<Screen> screens;
  std::vector<SiteOut> sites;
  std::vector<SourceFile> resources;

  // Returns the index by which link() and screen() name the file. The two empty sets keep the link
  // lists as long as the file list.
  size_t file(std::string path, std::string text) {
    files.emplace_back(std::move(path), std::move(text));
    imports.emplace_back();
    importers.emplace_back();
    return files.size() - 1;
  }
  // Records the link in both directions, which have to agree. It does not extend the reach of a
  // screen: a test passes that set to screen() itself.
  void link(size_t from, size_t to) {
    imports[from].insert(to);
    importers[to].insert(from);
  }
  /// A screen of `group` rooted at `root` that reaches `reached` (the root included).
  void screen(std::string group, size_t root, IndexSet reached) {
    Screen s;
    // The id is the position of the screen, starting at 0, and is the number that sites and
    // expected results refer to. It is read before the screen is appended.
    s.id = screens.size();
    s.group = std::move(group);
    screens.push_back(s);
    roots.push_back({root});
    reached.insert(root);
    reach.push_back(std::move(reached));
  }
  // Copies nothing back into the unit, so a test can build it up step by step and then read
  // everything from the returned Cost.
  Cost cost() const {
    CostInput in;
    in.dir = dir.path.string();
    in.files = files;
    in.imports = imports;
    in.importers = importers;
    in.reach = reach;
    in.screen_roots = roots;
    in.entry_files = &entry;
    in.screens = screens;
    in.sites = sites;
    in.resources = resources;
    return compute(in);
  }
};

std::vector<std::string> paths_of(const Cost& c) {
  std::vector<std::string> out;
  for (const FileCost& f : c.files) out.push_back(f.path);
  return out;
}

// The screen reaches web/src/app and web/src/lib, so web/src is the folder measured and web/test
// falls outside it. Inside it, vendored, minified, test, JSON and style files are left out, and an
// empty source is still listed.
TEST(Compute, MeasuresTheSourcesUnderTheSharedFolderOfTheScreens) {
  Unit u;
  size_t a = u.file("web/src/app/a.ts", "if (x) {}\n");
  size_t b = u.file("web/src/lib/b.ts", "");
  u.file("web/test/c.ts", "");
  u.file("web/src/vendor/x.js", "");
  u.file("web/src/myvendor/y.js", "");
  u.file("web/src/app.min.js", "");
  u.file("web/src/a.test.ts", "");
  u.file("web/src/package.json", "{}");
  u.file("web/src/styles.css", "");
  u.screen("home", a, {b});
  const Cost c = u.cost();
  EXPECT_EQ(c.rule, "front.cost@1");
  EXPECT_FALSE(c.history);
  EXPECT_EQ(paths_of(c), (std::vector<std::string>{"web/src/app/a.ts", "web/src/lib/b.ts"}));
  // One line, complexity 2 (1 for the file and 1 for its if), reached by screen 0.
  EXPECT_EQ(c.files[0], (FileCost{"web/src/app/a.ts", 1, 2, 0, 0, {0}}));

  // A reached file at the root of the repository: every source is measured.
  Unit root;
  // With a file at the top, the folder no longer excludes web/test, yet its file is still left out
  // because it lies in a test folder.
  size_t m = root.file("main.ts", "");
  root.file("web/lib/c.ts", "");
  root.file("web/test/c.ts", "");
  root.screen("home", m, {});
  EXPECT_EQ(paths_of(root.cost()), (std::vector<std::string>{"main.ts", "web/lib/c.ts"}));
}

// The two pages sit on either side of the complexity limit: 51 is hard, 50 is not. Screens 0 and 2
// make up the orders feature, screen 1 the admin one.
TEST(Compute, FeaturesCountOwnHardAndWrittenCode) {
  Unit u;
  std::string hard;
  for (int i = 0; i < 50; ++i) hard += "if (a) {}\n";  // complexity 51
  std::string borderline;
  for (int i = 0; i < 49; ++i) borderline += "if (a) {}\n";  // complexity 50
  size_t orders = u.file("src/orders/Page.tsx", hard);
  size_t admin = u.file("src/admin/Page.tsx", borderline);
  size_t shared = u.file("src/shared/api.ts", lines_of(30));
  u.screen("orders", orders, {shared});
  u.screen("admin", admin, {shared});
  u.screen("orders", orders, {});
  auto site = [&](std::string method, std::optional<std::string> address, std::vector<uint64_t> screens, bool common) {
    SiteOut s;
    s.method = std::move(method);
    s.address = std::move(address);
    s.screens = std::move(screens);
    s.common = common;
    u.sites.push_back(std::move(s));
  };
  // Writes are counted by distinct method and address: the two POST sites on /api/orders are one
  // write, and the PUT makes the second for orders.
  site("POST", "/api/orders", {0}, false);
  site("POST", "/api/orders", {2}, false);
  site("PUT", "/api/orders/{id}", {0}, false);
  // This site and the next three add nothing: a lower-case method, a common site, one without an
  // address, and a read.
  site("post", "/api/lower", {0}, false);
  site("DELETE", "/api/common", {0, 1, 2}, true);
  site("POST", std::nullopt, {0}, false);
  site("GET", "/api/read", {0}, false);
  site("PATCH", "/api/admin", {1}, false);
  // The key orders.label names the group, so its value becomes the label and its file and line the
  // place it was found. No key does this for admin, which stays without a label.
  u.resources = {{"i18n/messages_fr.properties", "orders.label=Commandes\n"}};

  const Cost c = u.cost();
  ASSERT_EQ(c.features.size(), 2u);
  // No history: hard lines decide, the shared file belongs to nobody.
  const Feature& first = c.features[0];
  EXPECT_EQ(first.group, "orders");
  EXPECT_EQ(first.label, "Commandes");
  EXPECT_EQ(first.label_at, "i18n/messages_fr.properties:1");
  EXPECT_EQ(first.screens, 2u);
  EXPECT_EQ(first.own_files, 1u);
  EXPECT_EQ(first.own_lines, 50u);
  EXPECT_EQ(first.hard_files, 1u);
  EXPECT_EQ(first.hard_lines, 50u);
  EXPECT_EQ(first.hot_lines, 0u);
  EXPECT_EQ(first.writes, 2u);
  const Feature& second = c.features[1];
  EXPECT_EQ(second.group, "admin");
  EXPECT_EQ(second.label, std::nullopt);
  EXPECT_EQ(second.own_lines, 49u);
  EXPECT_EQ(second.hard_files, 0u);
  EXPECT_EQ(second.writes, 1u);
  EXPECT_EQ(c.hot_total, 0u);
  // Screen 2 belongs to orders but reaches only its own page, so the shared file lists screens 0
  // and 1.
  EXPECT_EQ(c.files[2].screens, (std::vector<uint64_t>{0, 1}));
}

// Covers the three ways dead files are grouped: a large file alone, small unrelated files
// together, and files that import each other as one connected action.
TEST(Compute, DeadFilesGroupIntoDeleteActions) {
  Unit u;
  size_t page = u.file("src/pages/Home.tsx", lines_of(10));
  size_t live = u.file("src/lib/c.ts", lines_of(10));
  u.link(page, live);
  size_t a = u.file("src/old/a.ts", lines_of(20));
  size_t b = u.file("src/old/b.ts", lines_of(30));
  u.link(a, b);
  // Importing a live file does not make b live; only being imported by one would. The live file
  // does not join the group either.
  u.link(b, live);
  u.file("src/big.ts", lines_of(250));
  u.file("src/small40.ts", lines_of(40));
  u.file("src/aaa12.ts", lines_of(12));
  // At 5 lines this file is dead too but appears in no action, while the 8 lines of Chart.tsx are
  // enough.
  u.file("src/tiny.ts", lines_of(5));
  // Imported only by a test: dead; the test keeps nothing alive.
  size_t chart = u.file("src/Chart.tsx", lines_of(8));
  size_t test = u.file("src/Chart.test.tsx", "");
  u.link(test, chart);
  u.screen("home", page, {live});

  const Cost c = u.cost();
  // Actions come by lines: 250, then 8 + 12 + 40 = 60, then 20 + 30 = 50.
  ASSERT_EQ(c.actions.size(), 3u);
  EXPECT_EQ(c.actions[0].files, (std::vector<std::string>{"src/big.ts"}));
  EXPECT_EQ(c.actions[0].lines, 250u);
  EXPECT_FALSE(c.actions[0].connected);
  // Paths sort by byte value, so the capital C of Chart.tsx comes before the lower-case names.
  EXPECT_EQ(c.actions[1].files, (std::vector<std::string>{"src/Chart.tsx", "src/aaa12.ts", "src/small40.ts"}));
  EXPECT_EQ(c.actions[1].lines, 60u);
  EXPECT_EQ(c.actions[2].files, (std::vector<std::string>{"src/old/a.ts", "src/old/b.ts"}));
  EXPECT_EQ(c.actions[2].lines, 50u);
  EXPECT_TRUE(c.actions[2].connected);
  for (const Action& act : c.actions) {
    EXPECT_EQ(act.kind, "delete");
    EXPECT_EQ(act.last_change, std::nullopt);
    EXPECT_TRUE(act.screens.empty());
  }
}

// Without a screen there is nothing to start reachability from, and every file would look dead. At
// 300 lines this one would otherwise be a large deletion.
TEST(Compute, WithoutScreensNothingIsDead) {
  Unit u;
  u.file("src/a.ts", lines_of(300));
  EXPECT_TRUE(u.cost().actions.empty());
}

TEST(Compute, EntryPointsKeepTheirImportsAlive) {
  Unit u;
  // A screen at the root of the repository: every source is measured.
  size_t page = u.file("Home.tsx", lines_of(10));
  std::vector<std::string> roots = {"src/index.ts", "src/pages/about.vue", "app/dashboard/page.tsx",
                                    "app/not-found.tsx", "src/routes/+page.svelte", "src/hooks.server.ts",
                                    "src/feature/x/main.ts", "src/feature/y/boot.ts"};
  std::vector<size_t> helpers;
  for (const std::string& r : roots) {
    size_t f = u.file(r, lines_of(10));
    // The index in the name keeps the helpers distinct. Nothing but the link from its root keeps a
    // helper alive, so a root that was missed would show up below together with its helper.
    size_t h = u.file("src/helpers/" + std::to_string(f) + ".ts", lines_of(10));
    u.link(f, h);
    helpers.push_back(h);
  }
  // Not roots: too deep for a shallow entry, or an app file with no framework name.
  u.file("src/features/x/index.ts", lines_of(10));
  u.file("app/dashboard/widget.tsx", lines_of(10));
  // boot.ts has no entry name; the script tag in index.html is what names it. The properties file
  // names src/features/x/index.ts in the same way, but that mention does not keep it alive.
  u.resources = {{"index.html", "<script src=\"/src/feature/y/boot.ts\"></script>"},
                 {"messages.properties", "src/features/x/index.ts"}};
  u.file("src/feature/x/main.test.ts", "import '/src/feature/x/main'");
  // The screen reaches only its own page, so every other survivor has to come from the entry
  // rules.
  u.screen("home", page, {});
  const Cost c = u.cost();
  ASSERT_EQ(c.actions.size(), 1u);
  // Two files of 10 lines in unrelated folders share one action, so small deletions are grouped
  // across folders.
  EXPECT_EQ(c.actions[0].files, (std::vector<std::string>{"app/dashboard/widget.tsx", "src/features/x/index.ts"}));
}

// The folder has to match a whole path component, at the start or deeper, with something below it:
// apps and myapp only contain the name, and a path that is just app has nothing inside.
TEST(Compute, FrameworkEntryFolders) {
  EXPECT_TRUE(framework_entry("app/page.tsx", "app"));
  EXPECT_TRUE(framework_entry("src/app/x/page.tsx", "app"));
  EXPECT_FALSE(framework_entry("apps/page.tsx", "app"));
  EXPECT_FALSE(framework_entry("myapp/page.tsx", "app"));
  EXPECT_FALSE(framework_entry("app", "app"));
}

// The share is taken over the smaller file: 70 of 100 significant lines is 70 %, where 70 of 120
// would be 58 %.
TEST(Compute, LargeFilesThatRepeatEachOtherMerge) {
  Unit u;
  // a and b share 70 of their 100 and 120 significant lines.
  size_t a = u.file("src/a.ts", lines_of(70, "same") + lines_of(30, "a") + lines_of(60));
  size_t b = u.file("src/b.ts", lines_of(70, "same") + lines_of(50, "b") + lines_of(40));
  // c holds 59 of d's lines only: no pair. A 149-line copy of a never takes part.
  size_t c = u.file("src/c.ts", lines_of(59, "near") + lines_of(100));
  size_t d = u.file("src/d.ts", lines_of(59, "near") + lines_of(100));
  // Every significant line of e is also in a, so only its length of 149, one short of 150, keeps
  // it out.
  size_t e = u.file("src/e.ts", lines_of(70, "same") + lines_of(79));
  for (size_t f : {c, d, e}) u.link(a, f);
  u.screen("shop", a, {b, c, d, e});
  u.screen("shop", b, {});
  const Cost cost = u.cost();
  ASSERT_EQ(cost.actions.size(), 1u);
  const Action& m = cost.actions[0];
  EXPECT_EQ(m.kind, "merge");
  EXPECT_EQ(m.files, (std::vector<std::string>{"src/a.ts", "src/b.ts"}));
  EXPECT_EQ(m.lines, 70u);
  EXPECT_EQ(m.pct, 70u);
  EXPECT_EQ(m.together, 0u);
  EXPECT_EQ(m.group, "shop");
  // a is reached by screen 0 and b by both, and the action lists the union. Both screens are in
  // shop, which gives the group.
  EXPECT_EQ(m.screens, (std::vector<uint64_t>{0, 1}));
  EXPECT_FALSE(m.connected);
  EXPECT_EQ(m.last_change, std::nullopt);
}

TEST(Compute, EachFileMergesOnceAndEightMergesAtMost) {
  Unit u;
  // A, B and C all repeat each other: A-B is taken, A-C and B-C are not.
  for (const char* name : {"A", "B", "C"}) u.file(fmt::format("src/{}.ts", name), lines_of(150, "abc"));
  // Twelve more disjoint pairs.
  for (int p = 0; p < 12; ++p) {
    // A different tag for each pair keeps it from matching any other file. With A-B this makes 13
    // possible merges, all of 150 shared lines, so the limit of eight cuts the list and ties fall
    // in path order.
    for (int k = 0; k < 2; ++k) u.file(fmt::format("src/p{:02}_{}.ts", p, k), lines_of(150, fmt::format("pair{}", p)));
  }
  const Cost c = u.cost();  // no screens: merges only
  ASSERT_EQ(c.actions.size(), 8u);
  EXPECT_EQ(c.actions[0].files, (std::vector<std::string>{"src/A.ts", "src/B.ts"}));
  EXPECT_EQ(c.actions[0].group, std::nullopt);
  EXPECT_EQ(c.actions[1].files, (std::vector<std::string>{"src/p00_0.ts", "src/p00_1.ts"}));
}

TEST(Compute, ActionsLargeDeletionsFirstThenMergesThenSmallDeletions) {
  Unit u;
  size_t page = u.file("src/pages/Home.tsx", lines_of(10));
  u.file("src/dead_small.ts", lines_of(20));
  // 200 lines already count as large: the file gets an action of its own instead of joining
  // dead_small.ts.
  u.file("src/dead_big.ts", lines_of(200));
  size_t a = u.file("src/a.ts", lines_of(160, "dup"));
  size_t b = u.file("src/b.ts", lines_of(160, "dup"));
  u.link(page, a);
  u.link(page, b);
  u.screen("home", page, {a, b});
  const Cost c = u.cost();
  ASSERT_EQ(c.actions.size(), 3u);
  EXPECT_EQ(c.actions[0].files, (std::vector<std::string>{"src/dead_big.ts"}));
  EXPECT_EQ(c.actions[1].kind, "merge");
  EXPECT_EQ(c.actions[2].files, (std::vector<std::string>{"src/dead_small.ts"}));
}

}  // namespace
}  // namespace tiravelon::cost
