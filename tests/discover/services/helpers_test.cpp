// The small operations every service stage shares: image names, hosts and ports, resource kinds,
// what an image runs, how a reference becomes a link, and the context's own operations.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "discover/services/hosts.hpp"
#include "discover/services/images.hpp"
#include "discover/services/stages.hpp"

namespace tiravelon::services {
namespace {

using HostList = std::vector<std::pair<std::string, size_t>>;

UnitInfo unit(std::string repo_name, std::string dir, uint64_t repo = 0, bool dockerfile = false) {
  return UnitInfo{.dir = dir,
                  .id = "unit:" + repo_name + ":" + (dir.empty() ? "." : dir),
                  .projects = {},
                  .repo = repo,
                  .dockerfile = dockerfile};
}

Runs on(std::string id, Confidence c) { return Runs{Runs::Unit{std::move(id), c}}; }
Runs img(std::string name) { return Runs{Runs::Image{name, name}}; }

TEST(ImageBase, DropsDigestRegistryNamespaceAndTag) {
  const std::pair<const char*, const char*> cases[] = {
      {"registry:5000/team/Orders-Api:1.4@sha256:ab12", "orders-api"},
      {"registry:5000/acme/Orders:2@sha256:ab12", "orders"},
      {"redis", "redis"},
      {"redis:7-alpine", "redis"},
      {"ghcr.io/acme/web", "web"},
      {"", ""},
  };
  for (const auto& [image, want] : cases) EXPECT_EQ(image_base(image), want) << image;
}

TEST(Hosts, FindsHostReferencesInValues) {
  const std::pair<const char*, HostList> cases[] = {
      {"amqp://app@rabbitmq:5672/vhost", {{"rabbitmq", 11}}},
      {"http://Orders-Api.default:8080/x", {{"orders-api", 7}}},
      {"redis:6379,cache:6380", {{"redis", 0}, {"cache", 11}}},
      {"redis", {}},
      {"db:5432", {{"db", 0}}},
      {"Server=db", {}},
      {"db/x", {}},
      {"http://user_1@host", {{"host", 14}}},
      {"http://my_host:80", {}},
      {"a b;c:1", {{"c", 4}}},
      {"", {}},
      {"Host=db;Port=5432", {}},
      {"db:5432;Database=orders", {{"db", 0}}},
      {"nats://a:4222, nats://b.cluster:4222", {{"a", 7}, {"b", 22}}},
      {"tcp://10.0.0.5:9092", {{"10", 6}}},
      // What stands in a URL's userinfo is never a host, even when a separator splits it off.
      {"postgres://shopuser:s3cret@db:5432/shop", {{"db", 27}}},
      {"amqp://user:pa;ss@rabbit:5672", {{"rabbit", 18}}},
      {"mongodb://u:p@h1:27017,h2:27017/db", {{"h1", 14}, {"h2", 23}}},
      // A user part made of placeholders, as compose and Kubernetes write them.
      {"http://${CONFIG_USER}:${CONFIG_PASSWORD}@config:8888", {{"config", 41}}},
      {"http://$(USER):$(PASSWORD)@config:8888", {{"config", 27}}},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(hosts(value), want) << value;
}

TEST(HostPort, ReducesAbsoluteUrls) {
  using Want = std::optional<std::pair<std::string, std::string>>;
  const std::pair<const char*, Want> cases[] = {
      {"https://Orders-Api/api/items?x=1", std::pair{"orders-api:443", "/api/items"}},
      {"http://+:5000", std::pair{"localhost:5000", "/"}},
      {"http://*:80/", std::pair{"localhost:80", "/"}},
      {"  http://127.0.0.1:7001/a#b ", std::pair{"localhost:7001", "/a"}},
      {"http://svc:80a", std::nullopt},
      {"http://[::1]:5000/x#top", std::pair{"localhost:5000", "/x"}},
      // A bracketed address keeps its colons: the port is looked for only after the bracket.
      {"http://[::1]/x", std::pair{"localhost:80", "/x"}},
      {"https://[fe80::1]", std::pair{"[fe80::1]:443", "/"}},
      {"http://[::1", std::nullopt},
      {"http://[::1]x/", std::nullopt},
      {"ftp://files", std::pair{"files:80", "/"}},
      {"http://svc:/p", std::pair{"svc:", "/p"}},
      {"http:///p", std::nullopt},
      {"orders:80", std::nullopt},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(host_port(url), want) << url;
}

TEST(ResourceKind, FirstFragmentInTableOrderDecides) {
  const std::pair<const char*, const char*> cases[] = {
      {"Redis", "cache"},          {"redis-db", "cache"},        {"orders-database", "database"},
      {"payments", "service"},     {"my-elastic-search", "search"}, {"ai-service", "service"},
      {"rabbitmq", "broker"},      {"postgres", "database"},     {"bitnami-kafka", "broker"},
      {"minio", "storage"},        {"keycloak", "identity"},     {"ollama", "ai"},
      {"nginx", "gateway"},        {"mongo", "database"},        {"azure-servicebus", "broker"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(resource_kind(name), want) << name;
}

TEST(RunsImage, IndexThenDockerfileUnitsThenFolderName) {
  std::vector<UnitInfo> units = {
      unit("shop", "", 0),
      unit("shop", "services/orders", 0, true),
      unit("shop", "a/api", 0, true),
      unit("shop", "b/api", 0, true),
      unit("other", "payments", 1, true),
      unit("other", "tools/report", 1, false),
  };
  ImageIndex index{{{0, "built"}, "unit:shop:a/api"}, {{0, "orders"}, "unit:shop:b/api"}};
  // Indexed images are sure, even when other units would match too.
  EXPECT_EQ(runs_image(Units(units), index, 0, "registry/built:1"), on("unit:shop:a/api", Confidence::haute));
  EXPECT_EQ(runs_image(Units(units), index, 0, "orders"), on("unit:shop:b/api", Confidence::haute));
  // Two Dockerfile folders named api: the image stays an image, other repositories unsearched.
  EXPECT_EQ(runs_image(Units(units), index, 0, "api"), img("api"));
  // Found in another repository's Dockerfile units.
  EXPECT_EQ(runs_image(Units(units), index, 0, "payments"), on("unit:other:payments", Confidence::moyenne));
  // The only Dockerfile unit of a repository named like the image runs it, whatever its folder.
  EXPECT_EQ(runs_image(Units(units), index, 1, "Other"), on("unit:other:payments", Confidence::moyenne));
  // A unit without a Dockerfile is found by its folder name only, and weakly.
  EXPECT_EQ(runs_image(Units(units), index, 1, "report"), on("unit:other:tools/report", Confidence::basse));
  EXPECT_EQ(runs_image(Units(units), index, 0, "postgres:16"), img("postgres"));
  // The repository root is never found by its (empty) folder name.
  EXPECT_EQ(runs_image(Units(units), index, 0, ""), img(""));
  // Two Dockerfile units in one repository: matching by repository name fails for both.
  EXPECT_EQ(runs_image(Units(units), index, 0, "shop"), img("shop"));
}

TEST(ImageIndex, RegistersBuildContextsUnderTheirUnit) {
  std::vector<UnitInfo> units = {unit("r", "", 0), unit("r", "deploy/orders", 0), unit("r", "web", 0)};
  ImageIndex index;
  Source compose{"r", "deploy/docker-compose.yml", "", 0};
  image_index(index, Units(units), compose, "Orders:1", "./orders");
  EXPECT_EQ(index.at({0, "orders"}), "unit:r:deploy/orders");
  // A later build under the same name wins.
  image_index(index, Units(units), Source{"r", "docker-compose.yml", "", 0}, "orders", "web");
  EXPECT_EQ(index.at({0, "orders"}), "unit:r:web");
  // Climbing above the root registers nothing; a folder inside a unit registers that unit.
  image_index(index, Units(units), Source{"r", "a/b/compose.yml", "", 0}, "x", "../../..");
  EXPECT_FALSE(index.contains({0, "x"}));
  image_index(index, Units(units), Source{"r", "compose.yml", "", 0}, "y", "web/src");
  EXPECT_EQ(index.at({0, "y"}), "unit:r:web");
  image_index(index, Units(units), Source{"r", "deploy/compose.yml", "", 0}, "root", "..");
  EXPECT_EQ(index.at({0, "root"}), "unit:r:.");
}

TEST(ImageIndex, FilledFromSkaffoldArtifactsAndComposeBuilds) {
  std::vector<UnitInfo> units = {unit("r", "orders", 0), unit("r", "web", 0)};
  std::vector<Source> sources = {
      {"r", "skaffold.yaml",
       "build:\n  artifacts:\n    - image: acme/orders\n      context: orders\n    - image: acme/nocontext\n", 0},
      {"r", "docker-compose.yml", "services:\n  front:\n    build:\n      context: web\n  bad:\n    build: {}\n", 0},
  };
  ImageIndex index;
  fill_image_index(index, sources, Units(units));
  EXPECT_EQ(index, (ImageIndex{{{0, "orders"}, "unit:r:orders"}, {{0, "front"}, "unit:r:web"}}));
}

TEST(Connect, CallsBetweenUnitsAndUsesOfOutsideImages) {
  std::vector<Source> sources = {{"shop", "docker-compose.yml", "", 0}};
  Ctx ctx;
  ctx.sources = sources;
  Place at{0, 3, 9};
  connect(ctx, 0, on("unit:shop:a", Confidence::haute), on("unit:shop:b", Confidence::basse), "r@1", "URL", "b", at);
  connect(ctx, 0, on("unit:shop:a", Confidence::moyenne), Runs{Runs::Image{"db", "postgres"}}, "r@1", "DB", "db", at);
  connect(ctx, 0, on("unit:shop:b", Confidence::haute), Runs{Runs::Image{"db", "mysql"}}, "r@1", "DB", "db", at);
  connect(ctx, 0, img("x"), on("unit:shop:b", Confidence::haute), "r@1", "URL", "b", at);
  connect(ctx, 0, on("unit:shop:a", Confidence::haute), on("unit:shop:a", Confidence::haute), "r@1", "URL", "a", at);
  ASSERT_EQ(ctx.links.size(), 3u);
  EXPECT_EQ(ctx.links[0].kind, EdgeType::calls);
  EXPECT_EQ(ctx.links[0].confidence, Confidence::basse);
  EXPECT_EQ(ctx.links[0].attrs, (Attrs{{"service", "b"}, {"via", "URL"}}));
  EXPECT_EQ(ctx.links[1].kind, EdgeType::uses);
  EXPECT_EQ(ctx.links[1].to, "resource:shop:db");
  EXPECT_EQ(ctx.links[1].confidence, Confidence::moyenne);
  EXPECT_EQ(ctx.links[1].evidence, std::vector<Place>{at});
  const Node& db = ctx.resources.at("resource:shop:db");
  EXPECT_EQ(db.parent, "repo:shop");
  // The first engine seen stays.
  EXPECT_EQ(db.attrs, (Attrs{{"engine", "postgres"}, {"kind", "database"}}));
}

TEST(Ctx, ResourceKeepsItsFirstKindAndLinksNeverLoop) {
  std::vector<Source> sources = {{"a", "x", "", 0}, {"b", "y", "", 1}};
  Ctx ctx;
  ctx.sources = sources;
  EXPECT_EQ(ctx.resource(1, "cache", "cache"), "resource:b:cache");
  EXPECT_EQ(ctx.resource(1, "cache", "database"), "resource:b:cache");
  EXPECT_EQ(ctx.resources.at("resource:b:cache").attrs.at("kind"), "cache");
  EXPECT_EQ(ctx.resource(7, "q", "broker"), "resource::q");
  ctx.link(EdgeType::calls, "unit:a:x", "unit:a:x", "r@1", Confidence::haute, {}, {});
  ctx.link(EdgeType::calls, "unit:a:x", "unit:a:y", "r@1", Confidence::haute, {}, {});
  ctx.link(EdgeType::calls, "unit:a:x", "unit:a:y", "r@1", Confidence::haute, {}, {});
  EXPECT_EQ(ctx.links.size(), 2u);
}

TEST(Ctx, OwnerIsTheLongestEnclosingDirectoryOfTheSameRepository) {
  std::vector<UnitInfo> units = {unit("r", "", 0), unit("r", "api", 0), unit("s", "api", 1), unit("s", "api", 1)};
  units[3].id = "unit:s:api#2";
  auto owner = [&](uint64_t repo, std::string_view path) -> std::string {
    const UnitInfo* u = Units(units).owner(repo, path);
    return u ? u->id : "-";
  };
  EXPECT_EQ(owner(0, "api/x.cs"), "unit:r:api");
  EXPECT_EQ(owner(0, "apix/y.cs"), "unit:r:.");
  EXPECT_EQ(owner(0, "api"), "unit:r:.");
  EXPECT_EQ(owner(1, "api/x.cs"), "unit:s:api#2");
  EXPECT_EQ(owner(1, "web/x.cs"), "-");
  EXPECT_EQ(owner(2, "api/x.cs"), "-");
}

// The look-ups answer what a search of the list in order does: the first unit of a folder, the
// later of two enclosing ones of the same folder, each unit once per project.
TEST(Units, LookUpsGiveTheAnswersOfASearchInOrder) {
  std::vector<UnitInfo> units = {unit("r", "", 0),         unit("r", "api", 0, true), unit("r", "api", 0, true),
                                 unit("r", "api/v2", 0),   unit("s", "", 1, true),     unit("r", "web/api", 0)};
  units[2].id = "unit:r:api#2";
  units[1].projects = {"Orders", "Orders"};
  units[3].projects = {"Orders", "Orders.Api"};
  const Units lookups(units);
  auto id = [](const UnitInfo* u) { return u ? u->id : std::string("-"); };
  EXPECT_EQ(id(lookups.at(0, "api")), "unit:r:api");
  EXPECT_EQ(id(lookups.owner(0, "api/x.go")), "unit:r:api#2");
  EXPECT_EQ(id(lookups.owner(0, "api/v2/x.go")), "unit:r:api/v2");
  EXPECT_EQ(id(lookups.owner(0, "api/v2")), "unit:r:api#2");
  EXPECT_EQ(id(lookups.owner(0, "/api/x.go")), "unit:r:.");
  EXPECT_EQ(id(lookups.deepest(0, "api/v2")), "unit:r:api/v2");
  EXPECT_EQ(id(lookups.deepest(0, "api/v3/x")), "unit:r:api#2");
  EXPECT_EQ(id(lookups.deepest(0, "x/y")), "-");
  EXPECT_EQ(id(lookups.deepest(1, "")), "-");
  ASSERT_EQ(lookups.with_project(0, "Orders").size(), 2u);
  EXPECT_EQ(lookups.with_project(0, "Orders")[0]->id, "unit:r:api");
  EXPECT_EQ(id(lookups.with_project_type(0, "Orders_Api")), "unit:r:api/v2");
  EXPECT_TRUE(lookups.with_project(1, "Orders").empty());
  // Folder "api" holds two Dockerfile units; repository "s" has one only, at its root.
  EXPECT_EQ(lookups.dockerfile_matches("api").size(), 2u);
  ASSERT_EQ(lookups.dockerfile_matches("s").size(), 1u);
  EXPECT_EQ(lookups.dockerfile_matches("s")[0]->id, "unit:s:.");
  EXPECT_TRUE(lookups.dockerfile_matches("r").empty());
  EXPECT_EQ(lookups.in_folder_named("api").size(), 3u);
}

TEST(IsTestPath, SegmentsNamingTestsOrTestProjects) {
  const std::pair<const char*, bool> cases[] = {
      {"src/Orders.UnitTests/A.cs", true}, {"web/__tests__/a.js", true}, {"pkg/store_test/x.go", true},
      {"E2E/run.ts", true},                {"src/testing/a.ts", false},  {"contest/a.py", false},
      {"src/Orders.Tests.Tools/a.cs", false}, {"a//tests/", true},       {"Orders.FunctionalTests", true},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(is_test_path(path), want) << path;
}

TEST(StringMap, ScalarEntriesByKeyLaterWins) {
  auto docs = yaml::parse("a: 1\nb: [x]\nc: {d: e}\na: 2\nz:\n");
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(string_map(&docs[0]), (std::map<std::string, std::string>{{"a", "2"}, {"z", ""}}));
  EXPECT_TRUE(string_map(nullptr).empty());
}

TEST(GatewayParts, ShortcutAndFullForms) {
  using Want = std::optional<std::pair<std::string, std::vector<std::string>>>;
  const std::pair<const char*, Want> cases[] = {
      {"'Path=/api/orders/**, /o/** ,'", std::pair{std::string("Path"), std::vector<std::string>{"/api/orders/**", "/o/**"}}},
      {"StripPrefix", std::pair{std::string("StripPrefix"), std::vector<std::string>{}}},
      {"' = x'", std::pair{std::string(""), std::vector<std::string>{"x"}}},
      {"{name: Path, args: {a: /x, b: [/y, /z, {q: 1}], c: {d: 1}}}",
       std::pair{std::string("Path"), std::vector<std::string>{"/x", "/y", "/z"}}},
      {"{name: RewritePath}", std::pair{std::string("RewritePath"), std::vector<std::string>{}}},
      {"{args: {a: b}}", std::nullopt},
      {"[Path]", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    auto docs = yaml::parse(text);
    ASSERT_EQ(docs.size(), 1u) << text;
    EXPECT_EQ(gateway_routes::parts(docs[0]), want) << text;
  }
}

TEST(EntrypointUnit, FollowsProgramPathsOfEntryLines) {
  std::vector<UnitInfo> units = {unit("r", "", 0), unit("r", "services/orders", 0), unit("r", "services/pay", 0)};
  auto run = [&](std::string_view dockerfile, const UnitInfo* context) {
    return entrypoint_unit(Units(units), 0, dockerfile, "", context);
  };
  EXPECT_EQ(run("FROM node\nCMD [\"node\", \"services/orders/dist/main.js\"]\n", &units[0]),
            std::set<std::string>{"unit:r:services/orders"});
  EXPECT_EQ(run("ENTRYPOINT ./services/pay/run.sh -jar /app/main.js main.py\n", nullptr),
            std::set<std::string>{"unit:r:services/pay"});
  // Both units named: the caller falls back to the context unit.
  EXPECT_EQ(run("CMD services/orders/a.js\nENTRYPOINT 'services/pay/b.js'\n", &units[0]).size(), 2u);
  // Lower-case instructions are no entry lines; a path inside the context unit is no other unit.
  EXPECT_TRUE(run("cmd services/orders/a.js\nCMD src/app.py\n", &units[0]).empty());
  EXPECT_EQ(entrypoint_unit(Units(units), 0, "CMD ./dist/main.js", "services/orders", nullptr),
            std::set<std::string>{"unit:r:services/orders"});
}

}  // namespace
}  // namespace tiravelon::services
