// Whether a unit is tested, on a scanned .NET solution: a test project's reference counts, and a
// large unit that no test project references keeps its risk.
#include <gtest/gtest.h>

#include <filesystem>

#include "discover/scan.hpp"
#include "report/insight/insights.hpp"
#include "../../support.hpp"

namespace tiravelon::insight {
namespace {

namespace fs = std::filesystem;

TEST(UntestedScan, ATestProjectReferenceTestsTheUnitItNames) {
  cli::testing::ScratchDir dir;
  fs::copy(fs::path(TIRAVELON_FIXTURES) / "test-projects", dir.path / "shop", fs::copy_options::recursive);
  auto scanned = discover::discover(dir.path / "shop");
  ASSERT_TRUE(scanned) << scanned.error().display();
  const Insights guide = insights(scanned->graph, "2025-01-01");

  std::map<std::string, std::pair<std::string, bool>> cards;
  for (const Card& c : guide.cards) cards[c.name] = {c.role, c.tested};
  EXPECT_EQ(cards, (std::map<std::string, std::pair<std::string, bool>>{
                       {"Cart", {"Bibliothèque", true}},
                       {"Cart.Tests", {"Tests", true}},
                       {"Orders", {"Bibliothèque", false}},
                   }));

  const auto untested = std::find_if(guide.risks.begin(), guide.risks.end(),
                                     [](const Risk& r) { return r.kind == "sans-test"; });
  ASSERT_NE(untested, guide.risks.end());
  EXPECT_EQ(untested->title, "1 unité sans test repéré");
  EXPECT_EQ(untested->subjects, std::vector<std::string>{"unit:shop:Orders"});
}

}  // namespace
}  // namespace tiravelon::insight
