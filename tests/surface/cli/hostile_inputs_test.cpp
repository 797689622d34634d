// Whole scans of the checkouts built to break a scan: deep nesting, pathological syntax,
// quadratic shapes, exponential ignore patterns and a pipe planted where the map goes. Each is
// generated here at the size that once crashed, hung or exhausted a scan, and must end with a
// whole map (or, for the pipe, a clear error) in a moment.
#include <gtest/gtest.h>

#include <functional>

#include "../../hostile.hpp"
#include "core/graph.hpp"
#include "discover/code/budget.hpp"
#include "../../support.hpp"

namespace tiravelon::cli {
namespace {

namespace fs = std::filesystem;
namespace hostile = tiravelon::testing::hostile;
using testing::Capture;
using testing::run_with;
using testing::ScratchDir;
using testing::slurp;

struct Case {
  const char* name;
  std::function<std::vector<hostile::File>()> files;
};

std::vector<hostile::File> join(std::vector<hostile::File> a, const std::vector<hostile::File>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Case CASES[] = {
    {"TomlDottedKeys", [] { return join(hostile::toml_dotted_key(), hostile::toml_dotted_header()); }},
    {"ExportAngles", [] { return hostile::export_angles(); }},
    {"Apostrophes", [] { return hostile::apostrophes(); }},
    {"NestedNamespaces", [] { return hostile::nested_namespaces(); }},
    {"CsprojCrReferences", [] { return hostile::csproj_cr_references(); }},
    {"PomNesting", [] { return hostile::pom_nesting(); }},
    {"GitignoreStarStar", [] { return hostile::gitignore_starstar(); }},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HostileInput : public ::testing::TestWithParam<Case> {};

TEST_P(HostileInput, EndsWithAWholeMap) {
  ScratchDir scratch;
  fs::path target = scratch.path / "checkout";
  ASSERT_TRUE(hostile::write_checkout(target, GetParam().files()));
  Capture c;
  ASSERT_EQ(run_with(c, {"tiravelon", "scan", target.string()}), 0) << c.err_text();
  auto graph = Graph::from_json(slurp(target / ".tiravelon" / "graph.json"));
  ASSERT_TRUE(graph) << graph.error().display();
  EXPECT_FALSE(graph->nodes.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The front view parses again every file that names a router package. Each text, in such a file,
// is given up within its parse budget (the angles, on the call stack `front` runs on, overflowed
// it; the others took time in the square of their length): the view says so as the scan does and
// shows the screens of the other files.
const Case ROUTER_FILES[] = {
    {"ExportAngles", [] { return hostile::router_file(hostile::export_angles()[0].text); }},
    {"Apostrophes", [] { return hostile::router_file(hostile::apostrophes(4'000)[0].text); }},
    {"CommentOpeners", [] { return hostile::router_file(hostile::comment_openers(6'000)[1].text); }},
    {"OpenImportBraces", [] { return hostile::router_file(hostile::ts_lines("import {\n", 18 * 1024)[0].text); }},
};

class HostileRouterFile : public ::testing::TestWithParam<Case> {};

TEST_P(HostileRouterFile, FrontGivesTheViewOfTheOtherFiles) {
  ScratchDir scratch;
  const fs::path target = scratch.path / "checkout";
  ASSERT_TRUE(hostile::write_checkout(target, GetParam().files()));
  Capture c;
  ASSERT_EQ(run_with(c, {"tiravelon", "front", "--path", target.string()}), 0) << c.err_text();
  EXPECT_TRUE(c.out_text().starts_with("# web : 1 écran,")) << c.out_text();
  EXPECT_NE(c.out_text().find("`/ok` (web/src/routes.ts:2)"), std::string::npos) << c.out_text();
  EXPECT_EQ(c.err_text(), code::over_budget_note((target / "web/src/router.ts").string()));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileRouterFile, ::testing::ValuesIn(ROUTER_FILES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileInputs, APipeAtTheMapsPlaceIsRefusedWithoutBlocking) {
  ScratchDir scratch;
  fs::path target = scratch.path / "checkout";
  ASSERT_TRUE(hostile::write_checkout(target, hostile::graph_json_fifo()));
  Capture c;
  EXPECT_EQ(run_with(c, {"tiravelon", "scan", target.string()}), 1);
  EXPECT_TRUE(c.err_text().starts_with("Error: ")) << c.err_text();
  EXPECT_TRUE(fs::is_fifo(target / ".tiravelon" / "graph.json"));
}

}  // namespace
}  // namespace tiravelon::cli
