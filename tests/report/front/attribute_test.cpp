// Which screens make each call site, shared and common calls, and the server addresses with the
// screens that read and write them.
#include <gtest/gtest.h>

#include "report/front/front.hpp"

namespace tiravelon::front {
namespace {

Site site(size_t file, std::string verb, std::optional<std::string> url, std::optional<std::string> scope = {}) {
  Site s;
  s.file = file;
  s.verb = std::move(verb);
  s.url = std::move(url);
  s.scope = std::move(scope);
  s.callee = "fetch";
  s.rule = "front.http-call@1";
  s.line = 1;
  return s;
}

/// `n` screens over the files `paths`; screen k is rooted at file `roots[k]` and reaches `reach[k]`.
struct Fixture {
  std::vector<SourceFile> files;
  std::vector<IndexSet> importers;
  std::vector<ImportBindings> bindings;
  std::map<std::pair<size_t, uint64_t>, size_t> resolved;
  std::vector<Screen> screens;
  std::vector<std::vector<size_t>> roots;
  std::vector<IndexSet> reach;

  Fixture(std::vector<SourceFile> f, std::vector<size_t> root_of, std::vector<IndexSet> reached)
      : files(std::move(f)), importers(files.size()), bindings(files.size()), reach(std::move(reached)) {
    for (size_t k = 0; k < root_of.size(); ++k) {
      Screen s;
      s.id = k;
      screens.push_back(s);
      roots.push_back({root_of[k]});
    }
  }
  Attributed run(const std::vector<Site>& sites) {
    return attribute_sites(sites, screens, roots, reach, ImportIndex{files, importers, bindings, &resolved});
  }
};

TEST(AttributeSites, ScreensSharedAndCommonCalls) {
  // Files: three pages and a shared module they all reach; a fourth screen reaches nothing.
  Fixture f({{"src/A.tsx", ""}, {"src/B.tsx", ""}, {"src/C.tsx", ""}, {"src/lib.tsx", ""}, {"src/D.tsx", ""}},
            {0, 1, 2, 4}, {{0, 3}, {1, 3}, {2, 3}, {4}});
  const Attributed a = f.run({
      site(0, "GET", "/api/a"),  // in a screen's own file
      site(3, "GET", "/api/l"),  // shared module without owner: reached by three screens
      site(3, "POST", std::nullopt),
  });
  ASSERT_EQ(a.sites.size(), 3u);
  EXPECT_EQ(a.sites[0].screens, (std::vector<uint64_t>{0}));
  EXPECT_FALSE(a.sites[0].shared);
  // Its users are the file itself: not shared, however many screens reach it; 3 of 4 is not common.
  EXPECT_EQ(a.sites[1].screens, (std::vector<uint64_t>{0, 1, 2}));
  EXPECT_FALSE(a.sites[1].shared);
  EXPECT_FALSE(a.sites[1].common);
  EXPECT_EQ(f.screens[0].sites, (std::vector<uint64_t>{0, 1, 2}));
  EXPECT_EQ(f.screens[3].sites, (std::vector<uint64_t>{}));
  EXPECT_TRUE(a.unattributed.empty());
  EXPECT_EQ(a.sites[0].file, "src/A.tsx");
  EXPECT_EQ(a.sites[0].via, "fetch");
  EXPECT_EQ(a.sites[0].owner, std::nullopt);
}

TEST(AttributeSites, CommonNeedsFourFifthsOfFourScreensOrMore) {
  const std::tuple<size_t, size_t, bool> cases[] = {{4, 4, true}, {4, 3, false}, {5, 4, true}, {10, 8, true},
                                                    {10, 7, false}, {3, 3, false}};
  for (const auto& [n, making, want] : cases) {
    std::vector<SourceFile> files = {{"src/lib.ts", ""}};
    std::vector<size_t> root_of;
    std::vector<IndexSet> reach;
    for (size_t k = 0; k < n; ++k) {
      files.emplace_back("src/P" + std::to_string(k) + ".tsx", "");
      root_of.push_back(k + 1);
      reach.push_back(k < making ? IndexSet{0, k + 1} : IndexSet{k + 1});
    }
    Fixture f(files, root_of, reach);
    const Attributed a = f.run({site(0, "GET", "/x")});
    EXPECT_EQ(a.sites[0].common, want) << n << " " << making;
  }
}

TEST(AttributeSites, SharedWhenOutsideItsUsersAndMadeByTwoScreens) {
  // api.ts's getUser is used by A and B, whose screens make the call; the call is shared.
  Fixture f({{"src/api.ts", "export function getUser() { return fetch('/u'); }\n"},
             {"src/A.tsx", "import { getUser } from './api';\ngetUser();\n"},
             {"src/B.tsx", "import { getUser } from './api';\ngetUser();\n"},
             {"src/C.tsx", ""}},
            {1, 2, 3}, {{1, 0}, {2, 0}, {3, 0}});
  for (size_t j : {1, 2}) {
    f.importers[0].insert(j);
    f.resolved[{j, 1}] = 0;
    f.bindings[j] = import_bindings(f.files[j].second);
  }
  const Attributed a = f.run({site(0, "GET", "/u", "getUser"), site(0, "GET", "/u", "getUser")});
  EXPECT_EQ(a.sites[0].screens, (std::vector<uint64_t>{0, 1}));
  EXPECT_TRUE(a.sites[0].shared);
  EXPECT_EQ(a.sites[0].owner, "getUser");
}

TEST(AttributeSites, AddressesSplitReadsAndWritesMostCalledFirst) {
  Fixture f({{"src/A.tsx", ""}, {"src/B.tsx", ""}, {"src/lib.ts", ""}}, {0, 1}, {{0}, {1}});
  const Attributed a = f.run({
      site(0, "GET", "/api/users"), site(1, "GET", "/api/users"), site(1, "POST", "/api/users"),
      site(1, "post", "/api/users"), site(0, "GET", "/a"), site(1, "GET", "/b"), site(0, "GET", "/b"),
      site(1, "DELETE", "/b"), site(2, "GET", std::nullopt), site(2, "PUT", "/c"),
  });
  ASSERT_EQ(a.addresses.size(), 4u);
  EXPECT_EQ(a.addresses[0], (Address{"/api/users", {0, 1, 2, 3}, {0, 1}, {1}}));
  EXPECT_EQ(a.addresses[1], (Address{"/b", {5, 6, 7}, {1, 0}, {1}}));
  EXPECT_EQ(a.addresses[2].address, "/a");
  EXPECT_EQ(a.addresses[3], (Address{"/c", {9}, {}, {}}));
  EXPECT_EQ(a.unattributed, (std::vector<uint64_t>{8, 9}));
}

}  // namespace
}  // namespace tiravelon::front
