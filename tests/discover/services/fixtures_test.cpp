// Whole scans of one fixture folder per configuration source, against their committed maps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "discover/scan.hpp"

namespace tiravelon::services {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Scans a copy of tests/fixtures/services/<name> made outside this checkout (so no enclosing Git
// repository lends it a commit), under the fixture's own name.
std::string scan_fixture(const std::string& name) {
  fs::path work = fs::temp_directory_path() / ("tiravelon-services-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy(fs::path(TIRAVELON_FIXTURES) / "services" / name, work / name, fs::copy_options::recursive);
  auto scan = discover::discover(work / name);
  fs::remove_all(work);
  if (!scan) {
    ADD_FAILURE() << scan.error().display();
    return {};
  }
  return scan->graph.to_json();
}

// Set TIRAVELON_UPDATE_EXPECTED to rewrite the expected map.
void expect_scan_matches(const std::string& name) {
  std::string got = scan_fixture(name);
  ASSERT_FALSE(got.empty());
  fs::path expected = fs::path(TIRAVELON_FIXTURES) / "services" / (name + ".expected.json");
  if (std::getenv("TIRAVELON_UPDATE_EXPECTED")) std::ofstream(expected, std::ios::binary) << got;
  EXPECT_EQ(got, read_file(expected)) << "rerun with TIRAVELON_UPDATE_EXPECTED=1 to see the difference in git";
}

TEST(ServiceFixtures, Compose) { expect_scan_matches("compose"); }
TEST(ServiceFixtures, Kubernetes) { expect_scan_matches("kubernetes"); }
TEST(ServiceFixtures, Spring) { expect_scan_matches("spring"); }
TEST(ServiceFixtures, Wrangler) { expect_scan_matches("wrangler"); }
// Services built from the repository root with a Dockerfile in a unit's folder run that unit.
TEST(ServiceFixtures, BuiltElsewhere) { expect_scan_matches("built-elsewhere"); }
// A compose file's environment is its services' own, not the configuration of the enclosing unit.
TEST(ServiceFixtures, ComposeBesideSpring) { expect_scan_matches("compose-beside-spring"); }

// The fixtures hold credentials in URLs; the map keeps hosts and setting names only.
TEST(ServiceFixtures, NoCredentialReachesTheMap) {
  for (const char* name : {"compose", "kubernetes", "spring"}) {
    std::string got = scan_fixture(name);
    ASSERT_FALSE(got.empty()) << name;
    for (const char* secret : {"Xq9-fixture-pw", "orders_user", "eureka-user"}) {
      EXPECT_EQ(got.find(secret), std::string::npos) << secret << " in the map of " << name;
    }
  }
}

// A compose file too large to be loaded as text is skipped; the rest of the scan goes on.
TEST(ServiceFixtures, HugeComposeFileIsSkipped) {
  fs::path work = fs::temp_directory_path() / ("tiravelon-services-huge-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work / "app" / "api");
  std::ofstream(work / "app" / "api" / "package.json") << R"({ "name": "api" })";
  {
    std::ofstream out(work / "app" / "docker-compose.yml", std::ios::binary);
    out << "services:\n  api:\n    build: ./api\n    environment:\n      DB: postgres://db:5432\n  db:\n"
           "    image: postgres\n";
    std::string filler = "# " + std::string(1000, 'x') + "\n";
    for (int i = 0; i < 3000; ++i) out << filler;
  }
  auto scan = discover::discover(work / "app");
  fs::remove_all(work);
  ASSERT_TRUE(scan) << scan.error().display();
  for (const Edge& e : scan->graph.edges) EXPECT_NE(e.rule, "compose.env-host@1");
}

}  // namespace
}  // namespace tiravelon::services
