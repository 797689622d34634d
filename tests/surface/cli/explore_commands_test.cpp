// `path`, `impact` and `report` on scanned fixtures: whole outputs against committed golden files,
// the errors of points that name nothing, and where the report is written.
#include "surface/cli/explore_commands.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include "report/insight/insights.hpp"
#include "core/i18n.hpp"
#include "core/text.hpp"
#include "../../support.hpp"

namespace tiravelon::cli {
namespace {

namespace fs = std::filesystem;
using testing::Capture;
using testing::run_with;
using testing::ScratchDir;
using testing::slurp;

// The fixtures scanned from outside this checkout, so no enclosing Git repository lends them a commit.
class ExploreCommands : public ::testing::Test {
 protected:
  // Copying once for the whole suite means the tests share one folder: whatever a test writes
  // there stays visible to those that run after it.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    for (const char* f : {"dotnet-services", "jssmells"}) {
      fs::copy(fs::path(TIRAVELON_FIXTURES) / f, dir_->path / f, fs::copy_options::recursive);
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // The language is global to the process. Restoring French here, not at the end of a test body,
  // also covers a test that an ASSERT ends early after it switched to English.
  void TearDown() override { set_lang(Lang::fr); }

  static std::string target(const char* fixture = "dotnet-services") { return (dir_->path / fixture).string(); }

  // Runs the program and compares standard output with the golden file `golden`, the date of the
  // day replaced by "{today}". Set TIRAVELON_UPDATE_EXPECTED to rewrite it.
  static void expect_golden(std::vector<std::string> args, const std::string& golden) {
    args.insert(args.begin(), "tiravelon");
    Capture c;
    // A failing ASSERT returns from this helper alone, so the calling test goes on to its next
    // command.
    ASSERT_EQ(run_with(c, args), 0) << c.err_text();
    EXPECT_EQ(c.err_text(), "");
    testing::expect_golden_file(replace_all(c.out_text(), insight::today(), "{today}"),
                                fs::path(TIRAVELON_FIXTURES) / "explore" / golden);
  }

  // A pointer, so that the folder lives exactly from SetUpTestSuite to TearDownTestSuite; target()
  // must not be called outside that span.
  static inline ScratchDir* dir_ = nullptr;
};

TEST_F(ExploreCommands, PathFollowsProvedFlowsByDefault) {
  expect_golden({"path", "Orders.Api", "Shipping", "--path", target()}, "dotnet-services.path-flux.fr.md");
  expect_golden({"path", "Orders.Api", "Shipping", "--path", target(), "--json"},
                "dotnet-services.path-flux.fr.json");
}

TEST_F(ExploreCommands, PathWithPossibleOrCodeFollowsUnitLinks) {
  expect_golden({"path", "storefront", "Shipping", "--possible", "--path", target()},
                "dotnet-services.path-possible.fr.md");
  expect_golden({"path", "storefront", "Shipping", "--possible", "--path", target(), "--json"},
                "dotnet-services.path-possible.fr.json");
  // --code alone is the possible mode too, with code dependencies.
  Capture c;
  ASSERT_EQ(run_with(c, {"tiravelon", "path", "storefront", "Shipping", "--code", "--path", target(), "--json"}), 0);
  EXPECT_TRUE(c.out_text().starts_with("{\n  \"mode\": \"possible\",")) << c.out_text();
  EXPECT_NE(c.out_text().find("\n  \"code\": true,\n"), std::string::npos);
}

TEST_F(ExploreCommands, ImpactLevelByLevel) {
  expect_golden({"impact", "EventBus", "--path", target()}, "dotnet-services.impact.fr.md");
  expect_golden({"impact", "EventBus", "--path", target(), "--json"}, "dotnet-services.impact.fr.json");
  // The same command again, now against the English golden file. The language is read when the
  // program runs, so it has to be set before expect_golden.
  set_lang(Lang::en);
  expect_golden({"impact", "EventBus", "--path", target()}, "dotnet-services.impact.en.md");
}

TEST_F(ExploreCommands, PointsThatNameNothingFailWithExitCodeOne) {
  // When both ends of a path are unknown, the error names the first: "nowhere", not "nothing". The
  // text is quoted untrimmed, so a single space shows as three between the guillemets and an empty
  // text as two. "orders-api" names nothing for `impact`, although the unit lookup of `insights`
  // accepts it on the same fixture.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"path", "nothing", "Shipping"}, "« nothing » introuvable"},
      {{"path", "Shipping", "nothing", "--possible"}, "« nothing » introuvable"},
      {{"path", "nowhere", "nothing", "--json"}, "« nowhere » introuvable"},
      {{"path", " ", "Shipping"}, "«   » introuvable"},
      {{"impact", "nothing"}, "« nothing » : aucune unité, base, interface ou fichier de ce nom"},
      {{"impact", "", "--json"}, "«  » : aucune unité, base, interface ou fichier de ce nom"},
      {{"impact", "orders-api"}, "« orders-api » : aucune unité, base, interface ou fichier de ce nom"},
  };
  for (const auto& [args, message] : cases) {
    std::vector<std::string> full = {"tiravelon"};
    full.insert(full.end(), args.begin(), args.end());
    // The target goes last, after options such as --possible or --json, which the parser accepts
    // in any order with the positionals.
    full.insert(full.end(), {"--path", target()});
    Capture c;
    EXPECT_EQ(run_with(c, full), 1) << message;
    EXPECT_EQ(c.out_text(), "");
    EXPECT_EQ(c.err_text(), "Error: " + message + "\n");
  }
  set_lang(Lang::en);
  Capture c;
  EXPECT_EQ(run_with(c, {"tiravelon", "path", "nothing", "Shipping", "--path", target()}), 1);
  EXPECT_EQ(c.err_text(), "Error: “nothing” not found\n");
  // A missing second point is a usage error found by the parser, hence 2 rather than the 1 of a
  // point that is not found.
  Capture usage;
  EXPECT_EQ(run_with(usage, {"tiravelon", "path", "Shipping"}), 2);
}

TEST_F(ExploreCommands, ReportPrintsTheAuditReport) {
  expect_golden({"report", target("jssmells")}, "jssmells.report.fr.md");
}

TEST_F(ExploreCommands, ReportWritesItsFileWholeAndPrintsNothing) {
  // Placed beside the fixture's folder, not inside it, so that the report does not become part of
  // what the next run scans.
  const fs::path out = dir_->path / "report.md";
  // Old content makes the comparison below meaningful: text left over from it would differ from
  // the printed report.
  testing::spit(out, "an older and much longer report that the new one replaces entirely\n");
  Capture c;
  ASSERT_EQ(run_with(c, {"tiravelon", "report", target("jssmells"), "-o", out.string()}), 0) << c.err_text();
  EXPECT_EQ(c.out_text(), "");
  EXPECT_EQ(c.err_text(), "");
  // The same report sent to standard output serves as the expected text, so the file must match it
  // byte for byte.
  Capture printed;
  ASSERT_EQ(run_with(printed, {"tiravelon", "report", target("jssmells")}), 0);
  EXPECT_EQ(slurp(out), printed.out_text());
  // No temporary file named after the report may stay behind in its folder once the command has
  // succeeded.
  for (const auto& e : fs::directory_iterator(dir_->path)) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".report.md.tmp-")) << e.path();
  }

  // "-" names a file like any other.
  const fs::path here = fs::current_path();
  // A relative "-" lands in the current directory, so the test moves to the scratch folder. That
  // directory belongs to the whole process: the exit code is kept in a variable and checked after
  // the return, since a failing check in between could leave later tests in the wrong place.
  ASSERT_EQ(::chdir(dir_->path.c_str()), 0);
  Capture dash;
  const int code = run_with(dash, {"tiravelon", "report", target("jssmells"), "-o", "-"});
  ASSERT_EQ(::chdir(here.c_str()), 0);
  EXPECT_EQ(code, 0) << dash.err_text();
  EXPECT_EQ(dash.out_text(), "");
  EXPECT_EQ(slurp(dir_->path / "-"), printed.out_text());
}

TEST_F(ExploreCommands, ReportIntoAMissingFolderFailsWithTheSystemsReason) {
  const std::string out = (dir_->path / "missing" / "r.md").string();
  Capture c;
  EXPECT_EQ(run_with(c, {"tiravelon", "report", target("jssmells"), "-o", out}), 1);
  EXPECT_EQ(c.out_text(), "");
  // The outer message names the file and the system's reason follows as its cause, unnumbered
  // because there is just one.
  EXPECT_EQ(c.err_text(), "Error: impossible d'écrire " + out + "\n\nCaused by:\n    No such file or directory\n");
  // The command must not create the missing parent folder, not even on its way to failing.
  EXPECT_FALSE(fs::exists(dir_->path / "missing"));
}

}  // namespace
}  // namespace tiravelon::cli
