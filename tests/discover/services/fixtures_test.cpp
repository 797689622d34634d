// Whole scans of one fixture folder per configuration source, against their committed maps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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
std::optional<Graph> scan_graph(const std::string& name) {
  fs::path work = fs::temp_directory_path() / ("tiravelon-services-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy(fs::path(TIRAVELON_FIXTURES) / "services" / name, work / name, fs::copy_options::recursive);
  auto scan = discover::discover(work / name);
  fs::remove_all(work);
  if (!scan) {
    ADD_FAILURE() << scan.error().display();
    return std::nullopt;
  }
  return std::move(scan->graph);
}

std::string scan_fixture(const std::string& name) {
  auto graph = scan_graph(name);
  return graph ? graph->to_json() : std::string();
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
// Feign clients call the services they name, and expose nothing.
TEST(ServiceFixtures, Feign) { expect_scan_matches("feign"); }
// A configuration server's address behind a user part made of placeholders.
TEST(ServiceFixtures, ConfigUserinfo) { expect_scan_matches("config-userinfo"); }
// A configuration server keeps the settings of the other applications.
TEST(ServiceFixtures, ConfigServer) { expect_scan_matches("config-server"); }

// One line per evidence of every link and exposed interface, "type source target rule path:line",
// and one per unresolved item, "unresolved detail path:line".
std::vector<std::string> described(const Graph& g) {
  std::vector<std::string> out;
  for (const Edge& e : g.edges) {
    if (e.type != EdgeType::calls && e.type != EdgeType::exposes) continue;
    for (const Evidence& ev : e.evidence) {
      out.push_back(std::string(name_of(e.type)) + " " + e.source + " " + e.target + " " + e.rule.value_or("-") + " " +
                    ev.path + ":" + std::to_string(ev.line));
    }
  }
  for (const Unresolved& u : g.unresolved) {
    out.push_back("unresolved " + u.detail + " " + u.evidence.path + ":" + std::to_string(u.evidence.line));
  }
  return out;
}

// Spring Cloud checkouts: the wrong result of each case is gone and the right one beside it stays.
TEST(ServiceFixtures, SpringCloudCases) {
  struct Case {
    const char* fixture;
    std::vector<std::string> present;  ///< lines of `described`
    std::vector<std::string> absent;   ///< starts of lines no line of `described` may have
  };
  const Case cases[] = {
      {"feign",
       {
           // The snippet's client: its request mapping is a call to the service it names.
           "calls file:feign:statistics/src/main/java/com/acme/statistics/client/AccountClient.java "
           "endpoint:feign:account:http:GET /accounts/{name} spring.feign-client@1 "
           "statistics/src/main/java/com/acme/statistics/client/AccountClient.java:7",
           "calls unit:feign:statistics unit:feign:account spring.service-discovery@1 "
           "statistics/src/main/java/com/acme/statistics/client/AccountClient.java:5",
           // The interface's prefix, written before @FeignClient.
           "calls file:feign:account/src/main/java/com/acme/account/client/RecipientClient.java "
           "endpoint:feign:notification:http:POST /recipients/{account} spring.feign-client@1 "
           "account/src/main/java/com/acme/account/client/RecipientClient.java:8",
           // Kotlin, the service as the value and the client's path.
           "calls file:feign:notification/src/main/kotlin/com/acme/notification/Clients.kt "
           "endpoint:feign:statistics:http:GET /statistics/{account} spring.feign-client@1 "
           "notification/src/main/kotlin/com/acme/notification/Clients.kt:7",
           // The controllers beside the clients still expose their routes.
           "exposes unit:feign:statistics endpoint:feign:statistics:http:GET /statistics/{account} "
           "spring.request-mapping@1 statistics/src/main/java/com/acme/statistics/StatisticsController.java:6",
           "exposes unit:feign:notification endpoint:feign:notification:http:POST /recipients/{account} - "
           "notification/src/main/kotlin/com/acme/notification/Clients.kt:13",
           // A placeholder names no unit.
           "unresolved http GET /rates : aucune interface servie dans la cible ne correspond "
           "statistics/src/main/java/com/acme/statistics/client/RatesClient.java:8",
       },
       {
           "exposes unit:feign:statistics endpoint:feign:statistics:http:* /",
           "exposes unit:feign:statistics endpoint:feign:statistics:http:GET /rates",
           "exposes unit:feign:account endpoint:feign:account:http:* /recipients",
           "exposes unit:feign:account endpoint:feign:account:http:POST /{account}",
           "exposes unit:feign:notification endpoint:feign:notification:http:GET /{account}",
       }},
      {"config-userinfo",
       {
           "calls unit:config-userinfo:account unit:config-userinfo:config spring.service-discovery@1 "
           "account/src/main/resources/bootstrap.yml:6",
           "calls unit:config-userinfo:statistics unit:config-userinfo:config spring.service-discovery@1 "
           "statistics/src/main/resources/bootstrap.yml:6",
           // The same in a string of code.
           "calls unit:config-userinfo:auth unit:config-userinfo:config spring.service-discovery@1 "
           "auth/src/main/java/com/acme/auth/Settings.java:4",
       },
       {}},
      {"config-server",
       {
           "calls unit:config-server:account unit:config-server:auth spring.service-discovery@1 "
           "config/src/main/resources/shared/account-service.yml:4",
           // A profile's file, in a folder the server's own settings name.
           "calls unit:config-server:statistics unit:config-server:account spring.service-discovery@1 "
           "config/repo/statistics-service-docker.yml:2",
           // The server's own settings stay its own.
           "calls unit:config-server:config unit:config-server:registry spring.service-discovery@1 "
           "config/src/main/resources/application.yml:12",
       },
       {
           "calls unit:config-server:config unit:config-server:auth",
           "calls unit:config-server:config unit:config-server:account",
           // The settings every application shares, and those of an application no unit bears.
           "calls unit:config-server:config unit:config-server:registry spring.service-discovery@1 "
           "config/src/main/resources/shared/application.yml",
           "calls unit:config-server:account unit:config-server:registry",
       }},
  };
  for (const Case& c : cases) {
    auto graph = scan_graph(c.fixture);
    ASSERT_TRUE(graph) << c.fixture;
    const std::vector<std::string> got = described(*graph);
    for (const std::string& want : c.present) {
      EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << c.fixture << ": " << want;
    }
    for (const std::string& wrong : c.absent) {
      for (const std::string& line : got) EXPECT_FALSE(line.starts_with(wrong)) << c.fixture << ": " << line;
    }
  }
}

// The fixtures hold credentials in URLs; the map keeps hosts and setting names only.
TEST(ServiceFixtures, NoCredentialReachesTheMap) {
  for (const char* name : {"compose", "kubernetes", "spring", "config-userinfo"}) {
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
