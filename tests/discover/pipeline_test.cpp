// Whole scans of small fixture trees against their committed maps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/i18n.hpp"
#include "discover/normalize.hpp"
#include "discover/scan.hpp"

namespace tiravelon::discover {

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Copies the fixture outside this checkout, so no enclosing Git repository lends it a commit, and
// scans it under its own name. Set TIRAVELON_UPDATE_EXPECTED to rewrite the expected map.
void expect_scan_matches(const std::string& fixture) {
  fs::path work = fs::temp_directory_path() / ("tiravelon-pipeline-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy(fs::path(TIRAVELON_FIXTURES) / fixture, work / fixture, fs::copy_options::recursive);
  auto scan = discover(work / fixture);
  fs::remove_all(work);
  ASSERT_TRUE(scan) << scan.error().display();
  fs::path expected = fs::path(TIRAVELON_FIXTURES) / (fixture + ".expected.json");
  std::string got = scan->graph.to_json();
  if (std::getenv("TIRAVELON_UPDATE_EXPECTED")) {
    std::ofstream(expected, std::ios::binary) << got;
  }
  EXPECT_EQ(got, read_file(expected)) << "rerun with TIRAVELON_UPDATE_EXPECTED=1 to see the difference in git";
}

TEST(Pipeline, PolyglotUnitsPackagesAndDependencies) { expect_scan_matches("polyglot"); }

TEST(Pipeline, JavaScriptSmellsBecomeFindings) { expect_scan_matches("jssmells"); }

TEST(Pipeline, ExposedInterfacesBecomeEndpointsOfTheirUnits) { expect_scan_matches("endpoints"); }

// The endpoint nodes of a scan, and the ids and handler data of its exposes edges.
std::vector<std::string> endpoints_of(const Graph& g) {
  std::vector<std::string> out;
  for (const Node& n : g.nodes) {
    if (n.type == NodeType::endpoint) out.push_back(n.id + " " + n.name);
  }
  for (const Edge& e : g.edges) {
    if (e.type == EdgeType::exposes) out.push_back(e.id + " " + nlohmann::json(e.attrs).dump());
  }
  return out;
}

// Scans a copy of `fixture` with "\n" line ends and one with "\r\n" and compares their endpoints.
void expect_same_endpoints_with_carriage_returns(const std::string& fixture) {
  // Both copies carry the fixture's name, so their node and edge ids are comparable.
  fs::path work = fs::temp_directory_path() / ("tiravelon-crlf-" + std::to_string(::getpid()));
  fs::remove_all(work);
  const fs::path lf = work / "lf" / fixture;
  const fs::path crlf = work / "crlf" / fixture;
  fs::create_directories(lf.parent_path());
  fs::create_directories(crlf.parent_path());
  fs::copy(fs::path(TIRAVELON_FIXTURES) / fixture, lf, fs::copy_options::recursive);
  fs::copy(lf, crlf, fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(crlf)) {
    if (!entry.is_regular_file()) continue;
    std::string text = read_file(entry.path()), with_cr;
    for (char c : text) with_cr += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::ofstream(entry.path(), std::ios::binary) << with_cr;
  }
  auto a = discover(lf);
  auto b = discover(crlf);
  fs::remove_all(work);
  ASSERT_TRUE(a && b);
  ASSERT_FALSE(endpoints_of(a->graph).empty());
  EXPECT_EQ(endpoints_of(b->graph), endpoints_of(a->graph));
}

TEST(Pipeline, CarriageReturnsChangeNoEndpoint) { expect_same_endpoints_with_carriage_returns("endpoints"); }

TEST(Pipeline, LegacyDotNetInterfacesBecomeEndpoints) { expect_scan_matches("legacy"); }

TEST(Pipeline, CarriageReturnsChangeNoLegacyEndpoint) { expect_same_endpoints_with_carriage_returns("legacy"); }

// A queue made in one unit and worked in another, a unit's and a library's database, an external
// interface called with credentials in its address, and a message without a written destination.
TEST(Pipeline, FlowsBecomeResourcesTopicsAndAsyncCalls) {
  expect_scan_matches("flows");
  std::string map = read_file(fs::path(TIRAVELON_FIXTURES) / "flows.expected.json");
  for (const char* secret : {"s3cret", "sk_test", "shop:"}) EXPECT_EQ(map.find(secret), std::string::npos) << secret;
  for (const char* part : {"\"calls_async\"", "\"topic:*:orders\"", "\"flow.library-database@1\"",
                           "\"flow.unit-database@1\"", "\"flow-destination\"", "\"resource:*:api:api.stripe.com\""}) {
    EXPECT_NE(map.find(part), std::string::npos) << part;
  }
}

// An Entity Framework context declared in one file gives the database flows of the file that uses
// its set and saves it; without the context's file, both flows are dropped.
TEST(Pipeline, EntityFrameworkFlowsNeedTheirDeclaredContext) {
  expect_scan_matches("efcore");
  auto orm_edges = [](const Graph& g) {
    std::vector<std::string> out;
    for (const Edge& e : g.edges) {
      std::string attrs = nlohmann::json(e.attrs).dump();
      if (attrs.find("csharp.orm@1") != std::string::npos || e.rule == "csharp.orm@1") out.push_back(e.target + attrs);
    }
    return out;
  };
  fs::path work = fs::temp_directory_path() / ("tiravelon-efcore-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy(fs::path(TIRAVELON_FIXTURES) / "efcore", work / "efcore", fs::copy_options::recursive);
  auto with = discover(work / "efcore");
  fs::remove(work / "efcore" / "Orders" / "Data" / "OrdersContext.cs");
  auto without = discover(work / "efcore");
  fs::remove_all(work);
  ASSERT_TRUE(with && without);
  EXPECT_EQ(orm_edges(with->graph).size(), 1u);
  EXPECT_TRUE(orm_edges(without->graph).empty());
}

// A Celery task defined in one Python unit and called in another: the task's topic joins the two
// units; a call of a task that no file of the scan defines is dropped.
TEST(Pipeline, CeleryTaskCalledAcrossUnitsBecomesAnAsyncCall) {
  expect_scan_matches("celery");
  std::string map = read_file(fs::path(TIRAVELON_FIXTURES) / "celery.expected.json");
  for (const char* part : {"\"topic:*:resize\"", "\"calls_async\"", "\"source\": \"unit:celery:uploads\"",
                           "\"target\": \"unit:celery:thumbnails\""}) {
    EXPECT_NE(map.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(map.find("crop"), std::string::npos);
}

// A unit of each language with its antipatterns, scanned in English: every smell becomes a
// finding on its file, with its rule, position and translated message.
TEST(Pipeline, SmellsOfEveryLanguageBecomeEnglishFindings) {
  struct Guard {
    Lang saved = lang();
    ~Guard() { set_lang(saved); }
  } guard;
  set_lang(Lang::en);
  expect_scan_matches("smells");
}

TEST(Normalize, JoinsAndResolvesDots) {
  const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
      {"a/b", "./c/../d", "a/b/d"},
      {"", "..", std::nullopt},
      {"a", "..", ""},
      {"src/App", "../Lib/Lib.csproj", "src/Lib/Lib.csproj"},
      {"a//b/", "c//d/", "a/b/c/d"},
      {"a", "../../x", std::nullopt},
      {"a", "b\\c", "a/b\\c"},
  };
  for (const auto& [base, ref, want] : cases) EXPECT_EQ(normalize(base, ref), want) << base << " + " << ref;
}

}  // namespace
}  // namespace tiravelon::discover
