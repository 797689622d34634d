// Whole scans of the checkouts built to break a scan: deep nesting, pathological syntax,
// quadratic shapes, exponential ignore patterns and a pipe planted where the map goes. Each is
// generated here at the size that once crashed, hung or exhausted a scan, and must end with a
// whole map (or, for the pipe, a clear error) in a moment.
#include <gtest/gtest.h>

#include <functional>

#include "../../hostile.hpp"
#include "core/graph.hpp"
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
