// The reading guide of scanned fixture folders: whether a unit is tested, on a .NET solution where
// a test project's reference counts and a large unit that no test project references keeps its
// risk; and who shares a database, where a library queries it only in its tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "discover/scan.hpp"
#include "report/insight/insights.hpp"
#include "../../support.hpp"

namespace tiravelon::insight {
namespace {

namespace fs = std::filesystem;

// The map of a copy of the fixture folder `name`, scanned as the repository "shop".
Graph scanned(const std::string& name) {
  cli::testing::ScratchDir dir;
  fs::copy(fs::path(TIRAVELON_FIXTURES) / name, dir.path / "shop", fs::copy_options::recursive);
  auto scan = discover::discover(dir.path / "shop");
  EXPECT_TRUE(scan) << scan.error().display();
  return scan ? std::move(scan->graph) : Graph::make("shop");
}

const Risk* risk_of_kind(const Insights& guide, std::string_view kind) {
  auto it = std::find_if(guide.risks.begin(), guide.risks.end(), [&](const Risk& r) { return r.kind == kind; });
  return it == guide.risks.end() ? nullptr : &*it;
}

TEST(FixtureScans, ATestProjectReferenceTestsTheUnitItNames) {
  const Insights guide = insights(scanned("test-projects"), "2025-01-01");

  std::map<std::string, std::pair<std::string, bool>> cards;
  for (const Card& c : guide.cards) cards[c.name] = {c.role, c.tested};
  EXPECT_EQ(cards, (std::map<std::string, std::pair<std::string, bool>>{
                       {"Cart", {"Bibliothèque", true}},
                       {"Cart.Tests", {"Tests", true}},
                       {"Orders", {"Bibliothèque", false}},
                   }));

  const Risk* untested = risk_of_kind(guide, "sans-test");
  ASSERT_NE(untested, nullptr);
  EXPECT_EQ(untested->title, "1 unité sans test repéré");
  EXPECT_EQ(untested->subjects, std::vector<std::string>{"unit:shop:Orders"});
}

// Two services configured with the base, a library that writes to it from its own code, and
// another whose only query of it is in its tests: the test's link stays in the map, but the
// library it lies in shares nothing in production.
TEST(FixtureScans, AUnitThatQueriesADatabaseOnlyInItsTestsDoesNotShareIt) {
  const Graph map = scanned("shared-database-tests");
  EXPECT_TRUE(std::any_of(map.edges.begin(), map.edges.end(), [](const Edge& e) {
    return e.type == EdgeType::uses && e.source == "file:shop:store/test/shape.test.js" &&
           e.target == "resource:shop:postgres";
  }));

  const Insights guide = insights(map, "2025-01-01");
  const Risk* shared = risk_of_kind(guide, "base-partagee");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->title, "Base postgres partagée par 3 unités");
  EXPECT_EQ(shared->subjects, (std::vector<std::string>{"resource:shop:postgres", "unit:shop:billing",
                                                        "unit:shop:ledger", "unit:shop:orders"}));
  for (const Fact& f : shared->facts) {
    ASSERT_EQ(f.evidence.size(), 1u) << f.text;
    EXPECT_FALSE(f.evidence[0].path.starts_with("store/")) << f.text;
  }
}

}  // namespace
}  // namespace tiravelon::insight
