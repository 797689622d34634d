// `insights`: the unit lookup of the command line, its error, and the whole outputs on a fixture
// against committed golden files.
#include "surface/cli/insights_command.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/i18n.hpp"
#include "discover/scan.hpp"
#include "../../support.hpp"

namespace tiravelon::cli {
namespace {

namespace fs = std::filesystem;
using testing::Capture;
using testing::run_with;
using testing::ScratchDir;
using testing::slurp;

insight::Card named(std::string unit, std::string name) {
  insight::Card c;
  c.unit = std::move(unit);
  c.name = std::move(name);
  return c;
}

TEST(FindCard, ExactIdFoldedNameOrColonSuffixFirstCardWins) {
  const std::vector<insight::Card> cards = {
      named("unit:r:web", "web"),        named("unit:r:svc/api", "Orders"), named("unit:r:x", "api"),
      named("unit:r:u", "übersicht"),    named("unit:s:web", "WEB2"),
  };
  const std::pair<std::string, const insight::Card*> cases[] = {
      {"unit:r:web", &cards[0]},
      {"API", &cards[2]},         // A-Z folded, same length
      {"ORDERS", &cards[1]},
      {"svc/api", &cards[1]},     // ":" followed by the text ends the id
      {"web", &cards[0]},         // the first card that passes any test
      {"Übersicht", nullptr},     // only A-Z fold
      {"eb", nullptr},            // a suffix without ':' before it
      {"r:web", &cards[0]},
      {"unit:r:we", nullptr},
      {"nothing", nullptr},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(find_card(cards, text), want) << text;
  EXPECT_EQ(find_card({}, "web"), nullptr);
}

// The fixture scanned from outside this checkout, so no enclosing Git repository lends it a commit.
class InsightsCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    fs::copy(fs::path(TIRAVELON_FIXTURES) / FIXTURE, dir_->path / FIXTURE, fs::copy_options::recursive);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void TearDown() override { set_lang(Lang::fr); }

  static std::string target() { return (dir_->path / FIXTURE).string(); }

  // Runs `insights` on the fixture and compares standard output with the golden file `golden`.
  // Set TIRAVELON_UPDATE_EXPECTED to rewrite it.
  static void expect_golden(Lang lang, std::vector<std::string> extra, const std::string& golden) {
    set_lang(lang);
    std::vector<std::string> args = {"tiravelon", "insights", target()};
    args.insert(args.end(), extra.begin(), extra.end());
    Capture c;
    ASSERT_EQ(run_with(c, args), 0) << c.err_text();
    EXPECT_EQ(c.err_text(), "");
    const fs::path expected = fs::path(TIRAVELON_FIXTURES) / "insights" / golden;
    const std::string got = c.out_text();
    if (std::getenv("TIRAVELON_UPDATE_EXPECTED")) std::ofstream(expected, std::ios::binary) << got;
    EXPECT_EQ(got, slurp(expected)) << "rerun with TIRAVELON_UPDATE_EXPECTED=1 to see the difference in git";
  }

  static constexpr const char* FIXTURE = "dotnet-services";
  static inline ScratchDir* dir_ = nullptr;
};

TEST_F(InsightsCommand, MarkdownGuide) {
  expect_golden(Lang::fr, {}, "dotnet-services.fr.md");
  expect_golden(Lang::en, {}, "dotnet-services.en.md");
}

TEST_F(InsightsCommand, JsonGuideEndsWithOneLineBreak) {
  expect_golden(Lang::fr, {"--json"}, "dotnet-services.fr.json");
  expect_golden(Lang::en, {"--json"}, "dotnet-services.en.json");
  // The unit lookup still runs, but the JSON is that of the whole guide.
  set_lang(Lang::fr);
  Capture c;
  ASSERT_EQ(run_with(c, {"tiravelon", "insights", target(), "--json", "--unit", "EventBus"}), 0);
  EXPECT_EQ(c.out_text(), slurp(fs::path(TIRAVELON_FIXTURES) / "insights" / "dotnet-services.fr.json"));
}

TEST_F(InsightsCommand, CardOfOneUnit) {
  expect_golden(Lang::fr, {"--unit", "orders.API"}, "dotnet-services.orders-api.fr.md");
  expect_golden(Lang::en, {"--unit", "orders-api"}, "dotnet-services.orders-api.en.md");
}

TEST_F(InsightsCommand, UnknownUnitFailsInEveryLanguageAndForm) {
  for (Lang lang : {Lang::fr, Lang::en}) {
    set_lang(lang);
    for (std::vector<std::string> extra : {std::vector<std::string>{}, {"--json"}}) {
      std::vector<std::string> args = {"tiravelon", "insights", target(), "--unit", "nothing"};
      args.insert(args.end(), extra.begin(), extra.end());
      Capture c;
      EXPECT_EQ(run_with(c, args), 1);
      EXPECT_EQ(c.out_text(), "");
      EXPECT_EQ(c.err_text(), "Error: unité introuvable : nothing\n");
    }
  }
}

// The sample's guide shows its shared database, a fixed address and an anti-pattern, as the
// README says, and counts billing-core as tested by its test project.
TEST(SampleGuide, ShowsItsSharedDatabaseFixedAddressAndAntipattern) {
  ScratchDir dir;
  fs::copy(fs::path(TIRAVELON_SOURCE_DIR) / "examples" / "shop", dir.path / "shop", fs::copy_options::recursive);
  fs::remove_all(dir.path / "shop" / ".tiravelon");
  auto scanned = discover::discover(dir.path / "shop");
  ASSERT_TRUE(scanned) << scanned.error().display();
  const insight::Insights guide = insight::insights(scanned->graph, "2026-01-01");
  std::set<std::string_view> kinds;
  for (const insight::Risk& r : guide.risks) kinds.insert(r.kind);
  for (std::string_view kind : {"base-partagee", "adresse-figee", "anti-pattern"}) {
    EXPECT_TRUE(kinds.contains(kind)) << kind;
  }
  std::map<std::string_view, bool> tested;
  for (const insight::Card& c : guide.cards) tested[c.name] = c.tested;
  EXPECT_TRUE(tested["BillingCore"]);
  EXPECT_FALSE(tested["Billing"]);
}

TEST_F(InsightsCommand, MissingTargetFailsWithTheScansError) {
  Capture c;
  EXPECT_EQ(run_with(c, {"tiravelon", "insights", (dir_->path / "absent").string()}), 1);
  EXPECT_EQ(c.out_text(), "");
  EXPECT_TRUE(c.err_text().starts_with("Error: ")) << c.err_text();
}

}  // namespace
}  // namespace tiravelon::cli
