// Whole scans of one fixture folder per infrastructure source, against their committed maps, and
// the same folders with CRLF line ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "discover/scan.hpp"

namespace tiravelon::infra {
namespace {

namespace fs = std::filesystem;

const char* const FIXTURES[] = {"dockerfiles", "helm", "compose", "skaffold", "ci", "terraform"};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Scans a copy of tests/fixtures/infra/<name> made outside this checkout (so no enclosing Git
// repository lends it a commit), under the fixture's own name; with `crlf`, every line feed of
// every file becomes CR LF first.
std::string scan_fixture(const std::string& name, bool crlf) {
  fs::path work = fs::temp_directory_path() / ("tiravelon-infra-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy(fs::path(TIRAVELON_FIXTURES) / "infra" / name, work / name, fs::copy_options::recursive);
  if (crlf) {
    for (const auto& entry : fs::recursive_directory_iterator(work / name)) {
      if (!entry.is_regular_file()) continue;
      std::string text = read_file(entry.path()), out;
      for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
      }
      std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << out;
    }
  }
  auto scan = discover::discover(work / name);
  fs::remove_all(work);
  if (!scan) {
    ADD_FAILURE() << scan.error().display();
    return {};
  }
  return scan->graph.to_json();
}

// What the infrastructure readers put in a map: the `deploys` edges, the resource and topic
// nodes, and the unresolved items, with the file hashes that line ends change left out.
nlohmann::json infrastructure_of(const std::string& map) {
  nlohmann::json g = nlohmann::json::parse(map);
  nlohmann::json out = {{"edges", nlohmann::json::array()}, {"nodes", nlohmann::json::array()},
                        {"unresolved", nlohmann::json::array()}};
  for (nlohmann::json e : g["edges"]) {
    if (e["type"] != "deploys") continue;
    for (auto& ev : e["evidence"]) ev.erase("hash");
    out["edges"].push_back(e);
  }
  for (const auto& n : g["nodes"]) {
    if (n["type"] == "resource" || n["type"] == "topic") out["nodes"].push_back(n);
  }
  if (g.contains("unresolved")) {
    for (nlohmann::json u : g["unresolved"]) {
      u["evidence"].erase("hash");
      out["unresolved"].push_back(u);
    }
  }
  return out;
}

class InfraFixtures : public ::testing::TestWithParam<const char*> {};

// Set TIRAVELON_UPDATE_EXPECTED to rewrite the expected map.
TEST_P(InfraFixtures, MapMatchesTheCommittedOne) {
  std::string name = GetParam();
  std::string got = scan_fixture(name, false);
  ASSERT_FALSE(got.empty());
  fs::path expected = fs::path(TIRAVELON_FIXTURES) / "infra" / (name + ".expected.json");
  if (std::getenv("TIRAVELON_UPDATE_EXPECTED")) std::ofstream(expected, std::ios::binary) << got;
  EXPECT_EQ(got, read_file(expected)) << "rerun with TIRAVELON_UPDATE_EXPECTED=1 to see the difference in git";
  EXPECT_FALSE(infrastructure_of(got)["edges"].empty()) << "the fixture shows no deployment link";
}

TEST_P(InfraFixtures, CrlfLineEndsGiveTheSameLinks) {
  std::string name = GetParam();
  std::string lf = scan_fixture(name, false);
  std::string crlf = scan_fixture(name, true);
  ASSERT_FALSE(lf.empty());
  ASSERT_FALSE(crlf.empty());
  EXPECT_EQ(infrastructure_of(crlf).dump(2), infrastructure_of(lf).dump(2));
}

INSTANTIATE_TEST_SUITE_P(Sources, InfraFixtures, ::testing::ValuesIn(FIXTURES),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tiravelon::infra
