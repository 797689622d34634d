// The stages on small in-memory source lists: the edge cases a whole fixture shows poorly, and
// malformed or oversized input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "discover/services/services.hpp"

namespace tiravelon::services {
namespace {

// Each test hands extract a list of units and a list of sources, then pins what comes back: links,
// nodes, routes or service names. The unit helper makes the units, and an empty folder gets an id
// ending in a dot, so the root of "r" is "unit:r:.". Expected links are Want rows that
// expect_links compares one by one. An evidence place is the source's index in the list, then a
// line and a byte column counted from 1, so reordering sources or editing a line inside a text
// shifts the expected numbers.
UnitInfo unit(std::string repo_name, std::string dir, uint64_t repo = 0, bool dockerfile = false) {
  return UnitInfo{.dir = dir,
                  .id = "unit:" + repo_name + ":" + (dir.empty() ? "." : dir),
                  .projects = {},
                  .repo = repo,
                  .dockerfile = dockerfile};
}

struct Want {
  EdgeType kind;
  std::string from;
  std::string to;
  std::string_view rule;
  Confidence confidence;
  Place at;
};

// Compares the links of these stages; the deployment links that the infrastructure stage adds
// to the same extraction (Dockerfiles, compose builds, charts, CI, Terraform) have their own tests.
void expect_links(const Extracted& got, const std::vector<Want>& want) {
  // Points into got.links rather than copying; got outlives the vector, and nothing changes the
  // links meanwhile.
  std::vector<const Link*> runtime;
  for (const Link& l : got.links) {
    // Wrangler asset links are of kind deploys too, so they are let through by the prefix of their
    // rule; other deploys links are left out before counting.
    if (l.kind != EdgeType::deploys || l.rule.starts_with("cloudflare.")) runtime.push_back(&l);
  }
  // Stops the loop below from reading past the end of either list. ASSERT_EQ returns from this
  // helper only, so the calling test goes on after a failure here and must guard its own indexing.
  ASSERT_EQ(runtime.size(), want.size());
  // Matching is by position: the same links in another order fail. The index printed with each
  // failure counts the kept links, not those of got.links.
  for (size_t i = 0; i < want.size(); ++i) {
    const Link& l = *runtime[i];
    const Want& w = want[i];
    EXPECT_EQ(l.kind, w.kind) << i;
    EXPECT_EQ(l.from, w.from) << i;
    EXPECT_EQ(l.to, w.to) << i;
    EXPECT_EQ(l.rule, w.rule) << i;
    EXPECT_EQ(l.confidence, w.confidence) << i;
    // The whole evidence list is compared, so a link that gathers a second place fails even when
    // the first one is right.
    EXPECT_EQ(l.evidence, std::vector<Place>{w.at}) << i;
  }
}

// The host in the first setting and the service share the capital spelling "Api", while the unit
// they lead to is "api". That service builds from the folder api, so "web/server.js" in its
// Dockerfile must not turn it into the unit web. The override file's host is a template, so its
// setting X yields no link.
TEST(ComposeStage, ListSettingsCapitalNamesAndUnreadTemplates) {
  std::vector<UnitInfo> units = {unit("r", "api", 0), unit("r", "web", 0)};
  std::vector<Source> sources = {
      {"r", "docker-compose.yml",
       "services:\n  web:\n    build: web\n    environment:\n      - \"API=http://Api:80\"\n"
       "      - DB_HOST=db:5432\n  Api:\n    build:\n      context: api\n      dockerfile: ./Dockerfile.prod\n"
       "  db:\n    image: mariadb\n",
       0},
      {"r", "api/Dockerfile.prod", "CMD [\"web/server.js\"]\n", 0},
      {"r", "compose.override.yml", "services:\n  web:\n    build: web\n    environment:\n      X: http://{{api}}:1\n", 0},
  };
  Extracted got = extract(sources, units);
  expect_links(got, {
                        // The column is the value's: past the opening quote, "API=", then the scheme.
                        {EdgeType::calls, "unit:r:web", "unit:r:api", "compose.env-host@1", Confidence::haute, {0, 5, 21}},
                        {EdgeType::uses, "unit:r:web", "resource:r:db", "compose.env-host@1", Confidence::haute, {0, 6, 17}},
                    });
  // Only db becomes a node, as the other services are units. Its image is mariadb, yet the engine
  // recorded is mysql.
  ASSERT_EQ(got.nodes.size(), 1u);
  EXPECT_EQ(got.nodes[0].attrs, (Attrs{{"engine", "mysql"}, {"kind", "database"}}));
}

TEST(ComposeStage, ADockerfileInAnotherUnitsFolderRunsThatUnit) {
  // A root unit (end-to-end tests) is the context of every build; each Dockerfile lies in its
  // unit's folder and starts a program without a path. The root's own Dockerfile keeps "haute".
  std::vector<UnitInfo> units = {unit("r", ""), unit("r", "src/Basket.API"), unit("r", "src/Web")};
  std::vector<Source> sources = {
      {"r", "docker-compose.yml",
       "services:\n  basket:\n    build:\n      context: .\n      dockerfile: src/Basket.API/Dockerfile\n"
       "    environment:\n      - Bus=rabbitmq:5672\n"
       "  web:\n    build:\n      context: .\n      dockerfile: src/Web/Dockerfile\n"
       "    environment:\n      - BasketUrl=http://basket\n      - E2e=http://e2e\n"
       "  e2e:\n    build: .\n  rabbitmq:\n    image: rabbitmq:3\n",
       0},
      {"r", "src/Basket.API/Dockerfile", "ENTRYPOINT [\"dotnet\", \"Basket.API.dll\"]\n", 0},
      {"r", "src/Web/Dockerfile", "ENTRYPOINT [\"dotnet\", \"Web.dll\"]\n", 0},
      {"r", "Dockerfile", "CMD [\"npx\", \"playwright\", \"test\"]\n", 0},
  };
  Extracted got = extract(sources, units);
  expect_links(got, {
                        {EdgeType::uses, "unit:r:src/Basket.API", "resource:r:rabbitmq", "compose.env-host@1",
                         Confidence::moyenne, {0, 7, 13}},
                        {EdgeType::calls, "unit:r:src/Web", "unit:r:src/Basket.API", "compose.env-host@1",
                         Confidence::moyenne, {0, 13, 26}},
                        {EdgeType::calls, "unit:r:src/Web", "unit:r:.", "compose.env-host@1", Confidence::moyenne,
                         {0, 14, 20}},
                    });
}

// Each candidate Service leads to a different unit, so a wrong choice shows in the target: bill
// for the earlier document, orders itself for the later file, other for the second repository. SVC
// replacing svc also shows that names are compared without regard to case.
TEST(KubernetesStage, ServicesPerRepositoryFirstFileAndLaterDocumentWin) {
  std::vector<UnitInfo> units = {unit("a", "orders", 0, true), unit("a", "pay", 0, true), unit("a", "bill", 0, true),
                                 unit("b", "other", 1, true)};
  // The env text is appended right after the image line, so it must carry the indentation of a
  // container's key, ten spaces, or be empty.
  auto deployment = [](std::string image, std::string app, std::string env) {
    return "kind: Deployment\nspec:\n  template:\n    metadata:\n      labels:\n        app: " + app +
           "\n    spec:\n      containers:\n        - image: " + image + "\n" + env;
  };
  auto service = [](std::string name, std::string app) {
    return "kind: Service\nmetadata:\n  name: " + name + "\nspec:\n  selector:\n    app: " + app + "\n";
  };
  std::string orders = deployment("orders", "orders",
                                  "          env:\n            - name: URL\n"
                                  "              value:     https://svc:1,http://svc:2\n");
  std::string first = deployment("pay", "pay", "") + "---\n" + service("svc", "bill") + "---\n" + service("SVC", "pay");
  std::string second = service("svc", "orders") + "---\n" + deployment("bill", "bill", "");
  std::string other = deployment("other", "x", "") + "---\n" + service("svc", "x");
  std::vector<Source> sources = {
      {"a", "k8s/orders.yaml", orders, 0},
      {"a", "k8s/first.yaml", first, 0},
      {"a", "k8s/second.yml", second, 0},
      {"b", "k8s/other.yaml", other, 1},
  };
  Extracted got = extract(sources, units);
  // In one file the later document (SVC → pay) wins; the later file's svc is dropped; the other
  // repository's Service is never used. One link per host written, columns from the value's start.
  expect_links(got, {
                        {EdgeType::calls, "unit:a:orders", "unit:a:pay", "k8s.env-host@1", Confidence::moyenne, {0, 12, 34}},
                        {EdgeType::calls, "unit:a:orders", "unit:a:pay", "k8s.env-host@1", Confidence::moyenne, {0, 12, 47}},
                    });
}

// The Pod runs orders twice and redis twice, under different tags, and the Service named cache
// selects that same Pod. Pairing every container with every other would repeat the link; one is
// expected. The labels here sit on the Pod's own metadata, not on a template as in a Deployment.
TEST(KubernetesStage, SelectedWorkloadsWithEqualRunsGiveOneLink) {
  std::vector<UnitInfo> units = {unit("a", "orders", 0, true)};
  std::string text =
      "kind: Pod\nmetadata:\n  labels:\n    app: p\nspec:\n  containers:\n    - image: orders\n"
      "      env:\n        - name: CACHE\n          value: redis://cache:6379\n    - image: redis\n"
      "    - image: redis:7\n    - image: orders:2\n---\nkind: Service\nmetadata:\n  name: cache\nspec:\n"
      "  selector:\n    app: p\n";
  std::vector<Source> sources = {{"a", "pod.yaml", text, 0}};
  Extracted got = extract(sources, units);
  expect_links(got, {{EdgeType::uses, "unit:a:orders", "resource:a:cache", "k8s.env-host@1", Confidence::moyenne, {0, 10, 26}}});
}

TEST(SpringStage, ColumnsCountBytesAndSharedNamesResolveNothing) {
  std::vector<UnitInfo> units = {unit("r", "a", 0), unit("r", "b", 0), unit("r", "c", 0), unit("r", "d", 0)};
  std::vector<Source> sources = {
      {"r", "a/application.properties", "spring.application.name=alpha\n", 0},
      {"r", "b/application.properties", "spring.application.name=beta # the second\n", 0},
      {"r", "c/application.yml", "spring:\n  application:\n    name: twin\n", 0},
      {"r", "d/application.yml", "spring:\n  application:\n    name: Twin\n", 0},
      // "é" is two bytes: the column counts them both.
      {"r", "c/Client.kt", "val é = \"lb://alpha/x\"\nval b = \"lb://twin/y\"\nval c = \"lb://beta/z\"\n", 0},
  };
  Extracted got = extract(sources, units);
  // Here the column is that of the scheme, not of the host: "val " takes 4 bytes, é takes 5 and 6,
  // the quote is at 10 and "lb:" starts at 11. Counting characters would give 10.
  expect_links(got, {{EdgeType::calls, "unit:r:c", "unit:r:a", "spring.service-discovery@1", Confidence::haute, {4, 1, 11}}});
  EXPECT_EQ(got.links[0].attrs, (Attrs{{"via", "alpha"}}));
}

// The name orders comes from the compose service and again, as Orders, from the bootstrap file.
// Both lead to the same unit, so this is no clash and the address resolves, unlike a name shared
// by two units.
TEST(SpringStage, ComposeAndApplicationNamesOfOneUnitMerge) {
  std::vector<UnitInfo> units = {unit("r", "", 0), unit("r", "orders", 0, true), unit("r", "web", 0)};
  std::vector<Source> sources = {
      {"r", "docker-compose.yml", "services:\n  orders:\n    image: acme/orders\n", 0},
      {"r", "orders/bootstrap.yaml", "spring:\n  application:\n    name: Orders\n", 0},
      {"r", "web/app.js", "fetch('http://orders:8080/api')\n", 0},
  };
  Extracted got = extract(sources, units);
  expect_links(got, {{EdgeType::calls, "unit:r:web", "unit:r:orders", "spring.service-discovery@1", Confidence::haute, {2, 1, 8}}});
}

// A server enabled in its code keeps the others' settings where its own name them, a profile's
// file included; its own settings, and the files no unit's name explains, stay out of the others'.
TEST(SpringStage, AConfigServerEnabledInCodeServesTheOthersSettings) {
  std::vector<UnitInfo> units = {unit("r", "config", 0), unit("r", "orders", 0), unit("r", "billing", 0)};
  const std::string_view own =
      "spring.application.name=config\n"
      "spring.cloud.config.server.native.search-locations=optional:file:./settings/{application}, file:/etc/x\n"
      "eureka.client.service-url.defaultZone=http://billing:8761/eureka/\n";
  // The settings file named orders-service-prod is credited to orders: its name is that
  // application's name plus a profile, and it lies in a folder the search locations list. The
  // folder config/other is not listed, so its file counts as config's own despite its name. In the
  // server's resources, payments.yml matches no application and gives no link at all, not even
  // from config.
  std::vector<Source> sources = {
      {"r", "config/src/main/java/acme/ConfigApp.java", "@EnableConfigServer\n@SpringBootApplication\nclass ConfigApp {}\n", 0},
      {"r", "config/src/main/resources/application.properties", own, 0},
      {"r", "orders/src/main/resources/bootstrap.yml", "spring:\n  application:\n    name: orders-service\n", 0},
      {"r", "billing/src/main/resources/bootstrap.yml", "spring:\n  application:\n    name: billing\n", 0},
      {"r", "config/settings/orders-service-prod.properties", "billing.url=lb://billing/api\n", 0},
      {"r", "config/src/main/resources/payments.yml", "billing: http://billing:80\n", 0},
      {"r", "config/other/orders-service.yml", "billing: http://billing:80\n", 0},
  };
  Extracted got = extract(sources, units);
  expect_links(got, {
                        {EdgeType::calls, "unit:r:config", "unit:r:billing", "spring.service-discovery@1", Confidence::haute, {1, 3, 39}},
                        {EdgeType::calls, "unit:r:orders", "unit:r:billing", "spring.service-discovery@1", Confidence::haute, {4, 1, 13}},
                        {EdgeType::calls, "unit:r:config", "unit:r:billing", "spring.service-discovery@1", Confidence::haute, {6, 1, 10}},
                    });
  EXPECT_EQ(got.service_names, (std::map<std::string, std::string>{
                                   {"billing", "unit:r:billing"}, {"config", "unit:r:config"}, {"orders-service", "unit:r:orders"}}));
}

// The gateway routes of the Spring fixture, read into memory as the scan would hand them over.
TEST(SpringStage, GatewayRoutesOfTheFixture) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(TIRAVELON_FIXTURES) / "services" / "spring";
  std::vector<std::string> paths;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) paths.push_back(fs::relative(e.path(), root).generic_string());
  }
  // Directory iteration has no specified order, while routes refer to a file by its index; sorting
  // makes the list the same on every run and platform.
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> texts;
  for (const std::string& p : paths) {
    std::ifstream in(root / p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    texts.push_back(ss.str());
  }
  // Filled only once paths and texts are complete: sources borrow those strings, and a vector that
  // grows may move them and leave the views dangling.
  std::vector<Source> sources;
  for (size_t i = 0; i < paths.size(); ++i) sources.push_back({"spring", paths[i], texts[i], 0});
  std::vector<UnitInfo> units;
  for (const char* dir : {"billing", "config-server", "gateway", "orders", "registry"}) {
    units.push_back(unit("spring", dir, 0, std::string_view(dir) == "billing"));
  }
  // The index is looked up so that adding a fixture file does not break the expected routes. Were
  // the path absent, it would equal paths.size() and the comparison below would fail.
  uint64_t file = static_cast<uint64_t>(
      std::find(paths.begin(), paths.end(), "gateway/src/main/resources/application.yml") - paths.begin());
  Extracted got = extract(sources, units);
  std::vector<GatewayRoute> want = {
      {"unit:spring:gateway", "unit:spring:orders", "orders-route", {"/api/orders/**", "/api/carts/**"}, 2, file, 10, 16},
      {"unit:spring:gateway", "unit:spring:orders", "orders-service", {"/o/**"}, 0, file, 15, 16},
      {"unit:spring:gateway", "unit:spring:billing", "billing", {"/billing/**"}, 0, file, 37, 16},
  };
  EXPECT_EQ(got.routes, want);
}

// From the root, "../site" leaves the repository and gives no link. From a/b the same text
// resolves to a/site, which is a unit. The second file also names its folder with bucket instead
// of directory.
TEST(WranglerStage, AssetFoldersThatClimbAboveTheRootGiveNothing) {
  std::vector<UnitInfo> units = {unit("r", "", 0), unit("r", "a/b", 0), unit("r", "a/site", 0)};
  std::vector<Source> sources = {
      {"r", "wrangler.toml", "[assets]\ndirectory = \"../site\"\n", 0},
      {"r", "a/b/wrangler.toml", "[assets]\nbucket = \"../site\"\n", 0},
  };
  Extracted got = extract(sources, units);
  expect_links(got, {{EdgeType::deploys, "file:r:a/b/wrangler.toml", "unit:r:a/site", "cloudflare.wrangler-assets@1",
                      Confidence::haute, {1, 2, 11}}});
  // Needed although expect_links checks the count: a failure there does not end this test, and the
  // next line would index an empty vector.
  ASSERT_FALSE(got.links.empty());
  EXPECT_EQ(got.links[0].attrs, (Attrs{{"served_by", "unit:r:a/b"},
                                       {"tools", nlohmann::json::array({"Cloudflare Workers"})},
                                       {"via", "assets a/site"}}));
}

TEST(WranglerStage, ManyBindingsInOneLargeFile) {
  std::vector<UnitInfo> units = {unit("r", "w", 0)};
  std::string json = "{\n  \"d1_databases\": [\n";
  constexpr int COUNT = 20000;
  for (int i = 0; i < COUNT; ++i) {
    json += "    {\n      \"binding\": \"B" + std::to_string(i) + "\",\n      \"database_name\": \"db" + std::to_string(i) +
            "\"\n    },\n";
  }
  // The empty last item keeps the JSON valid after the trailing comma. It names no database, so it
  // adds no binding.
  json += "    {}\n  ]\n}\n";
  std::string toml;
  // The first round writes only the table header, so the TOML holds COUNT - 1 names, b1 to b19999,
  // all under that one header.
  for (int i = 0; i < COUNT; ++i) toml += i == 0 ? "[[r2_buckets]]\n" : "bucket_name = \"b" + std::to_string(i) + "\"\n";
  std::vector<Source> sources = {{"r", "w/wrangler.json", json, 0}, {"r", "w/wrangler.toml", toml, 0}};
  Extracted got = extract(sources, units);
  // 20000 databases plus 19999 buckets make 39999. All names differ, so there are as many nodes as
  // links.
  EXPECT_EQ(got.links.size(), 2u * COUNT - 1);
  EXPECT_EQ(got.nodes.size(), 2u * COUNT - 1);
}

// Broken YAML, TOML and properties files contribute nothing and stop nothing.
TEST(Extract, MalformedAndDeepInputIsSkipped) {
  std::vector<UnitInfo> units = {unit("r", "a", 0), unit("r", "b", 0)};
  // Sources borrow their texts: keep them alive for the call.
  const std::string deep = "kind: Pod\n" + std::string(200000, '[');
  std::string deep_map = "kind: Pod\n";
  // Each key is indented one space more than the last, giving 1000 nested maps; the flow brackets
  // above test depth in YAML's other notation.
  for (int i = 0; i < 1000; ++i) deep_map += std::string(static_cast<size_t>(i), ' ') + "k:\n";
  std::vector<Source> sources = {
      {"r", "a/docker-compose.yml", "services:\n  a: [unclosed\n  b: {\n", 0},
      {"r", "a/skaffold.yaml", "build: {artifacts: [\n", 0},
      {"r", "a/k8s.yaml", deep, 0},
      {"r", "b/deep.yaml", deep_map, 0},
      {"r", "a/application.yml", "spring:\n  application:\n    name: [a\n", 0},
      {"r", "b/application.properties", "spring.application.name=\n\x01\x02=\\\n", 0},
      {"r", "a/wrangler.toml", "[[d1_databases\ndatabase_name = \"x\n[ai\n", 0},
      {"r", "b/wrangler.json", "{\"d1_databases\": [{\n\"database_name\": \"y\"", 0},
      {"r", "b/Client.java", "String u = \"lb://a/x\";", 0},
  };
  Extracted got = extract(sources, units);
  // Only the unterminated JSON array item still reads as a binding, as text is all it takes.
  ASSERT_EQ(got.links.size(), 1u);
  EXPECT_EQ(got.links[0].to, "resource:r:database:y");
  EXPECT_TRUE(got.routes.empty());
  EXPECT_TRUE(got.unresolved.empty());
}

// A unit without any file must yield neither a link nor a node of its own.
TEST(Extract, EmptySourceListStillRunsTheStages) {
  std::vector<UnitInfo> units = {unit("r", "a", 0)};
  Extracted got = extract({}, units);
  EXPECT_TRUE(got.links.empty());
  EXPECT_TRUE(got.nodes.empty());
}

}  // namespace
}  // namespace tiravelon::services
