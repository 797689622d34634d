// A whole scan of a .NET solution: application host, configuration files of every kind and
// integration events, against its committed map.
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

constexpr const char* FIXTURE = "dotnet-services";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Scans a copy of the fixture made outside this checkout (so no enclosing Git repository lends
// it a commit), under the fixture's own name.
std::string scan_fixture() {
  fs::path work = fs::temp_directory_path() / ("tiravelon-dotnet-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy(fs::path(TIRAVELON_FIXTURES) / FIXTURE, work / FIXTURE, fs::copy_options::recursive);
  auto scan = discover::discover(work / FIXTURE);
  fs::remove_all(work);
  if (!scan) {
    ADD_FAILURE() << scan.error().display();
    return {};
  }
  return scan->graph.to_json();
}

// Set TIRAVELON_UPDATE_EXPECTED to rewrite the expected map.
TEST(DotnetServices, ScanMatchesTheExpectedMap) {
  std::string got = scan_fixture();
  ASSERT_FALSE(got.empty());
  fs::path expected = fs::path(TIRAVELON_FIXTURES) / (std::string(FIXTURE) + ".expected.json");
  if (std::getenv("TIRAVELON_UPDATE_EXPECTED")) std::ofstream(expected, std::ios::binary) << got;
  EXPECT_EQ(got, read_file(expected)) << "rerun with TIRAVELON_UPDATE_EXPECTED=1 to see the difference in git";
}

// The fixture's connection strings hold user ids and passwords, in web.config, app.config,
// appsettings.json and a transformation file; the map keeps servers and databases only.
TEST(DotnetServices, NoCredentialReachesTheMap) {
  std::string got = scan_fixture();
  ASSERT_FALSE(got.empty());
  EXPECT_NE(got.find("dotnet.connection-string@1"), std::string::npos);
  for (const char* secret : {"Fx-", "shop_app", "Password", "password", "Pwd", "Uid=", "user id", "User Id",
                             "connectionString", "Server="}) {
    EXPECT_EQ(got.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace tiravelon::services
