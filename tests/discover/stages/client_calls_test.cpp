// Client calls placed on exposed interfaces in whole scans, and the gathering of front-end sites.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "../../platform/temp_tree.hpp"
#include "core/i18n.hpp"
#include "discover/scan.hpp"
#include "discover/stages/client_calls.hpp"

namespace tiravelon::discover {
namespace {

using Want = std::vector<std::string>;

// Scans the tree under the fixed folder name "t", so ids do not depend on the temporary folder.
Graph scan(const testing::TempTree& tree) {
  auto got = discover(tree.path("t"));
  EXPECT_TRUE(got) << got.error().display();
  return got ? got->graph : Graph{};
}

// "source -> target rule confidence attrs @path:line" per calls edge of a route-matching rule.
Want call_edges(const Graph& g) {
  Want out;
  for (const Edge& e : g.edges) {
    if (e.type != EdgeType::calls || !e.target.starts_with("endpoint:")) continue;
    std::vector<std::string> at;
    for (const Evidence& ev : e.evidence) at.push_back(fmt::format("{}:{}", ev.path, ev.line));
    out.push_back(fmt::format("{} -> {} {} {} {} @{}", e.source, e.target, e.rule.value_or("-"),
                              e.confidence ? name_of(*e.confidence) : "-", nlohmann::json(e.attrs).dump(),
                              fmt::join(at, ",")));
  }
  return out;
}

Want client_items(const Graph& g) {
  Want out;
  for (const Unresolved& u : g.unresolved) {
    if (u.kind == "client-call") out.push_back(fmt::format("{} @{}:{}", u.detail, u.evidence.path, u.evidence.line));
  }
  return out;
}

const char* EXPRESS_ITEMS = "const express = require('express');\nconst app = express();\n"
                            "app.get('/items', (req, res) => res.json([]));\napp.listen(3000);\n";

// Units in the folders `dirs` of the tree, each an npm package serving GET /items.
void items_servers(testing::TempTree& tree, std::initializer_list<const char*> dirs) {
  for (const char* dir : dirs) {
    tree.file(fmt::format("t/{}/package.json", dir), "{}");
    tree.file(fmt::format("t/{}/server.js", dir), EXPRESS_ITEMS);
  }
}

TEST(ClientCalls, CallMatchedToTheRouteOfAnotherService) {
  testing::TempTree tree;
  tree.file("t/api/package.json", "{ \"name\": \"api\" }");
  tree.file("t/api/server.js", "const express = require('express');\nconst app = express();\n"
                               "app.get('/users/:id', (req, res) => res.json({}));\n"
                               "app.get('/users/me', (req, res) => res.json({}));\n");
  tree.file("t/worker/pyproject.toml", "[project]\nname = \"worker\"\n");
  tree.file("t/worker/main.py", "import requests\n\nBASE = 'http://api:3000'\n\ndef run(uid):\n"
                                "    return requests.get(BASE + '/users/' + uid)\n");
  const Graph g = scan(tree);
  EXPECT_EQ(call_edges(g), Want{"file:t:worker/main.py -> endpoint:t:api:http:GET /users/:id http.route-match@1 "
                                "moyenne {\"request\":\"GET /users/{}\"} @worker/main.py:6"});
  EXPECT_EQ(client_items(g), Want{});
}

TEST(ClientCalls, EqualCandidatesAreSettledByPathProximityOrLeftUnresolved) {
  testing::TempTree tree;
  items_servers(tree, {"shop/a", "other/b"});
  tree.file("t/shop/c/package.json", "{}");
  tree.file("t/shop/c/client.js", "export const load = () => fetch('/items');\n");
  tree.file("t/lone/package.json", "{}");
  tree.file("t/lone/client.js", "\nfetch('/items');\n");
  const Graph g = scan(tree);
  EXPECT_EQ(call_edges(g), Want{"file:t:shop/c/client.js -> endpoint:t:shop/a:http:GET /items http.route-match@1 "
                                "moyenne {\"request\":\"GET /items\",\"tie_break\":\"proximité de chemin\"} "
                                "@shop/c/client.js:1"});
  EXPECT_EQ(client_items(g),
            Want{"http GET /items : 2 interfaces correspondent également, sans moyen de trancher @lone/client.js:2"});
}

TEST(ClientCalls, DeclaredTargetsOwnUnitsAndUnitlessFiles) {
  testing::TempTree tree;
  tree.file("t/docker-compose.yml", "services:\n  web:\n    build: ./web\n    environment:\n"
                                    "      API: http://api:3000\n  api:\n    build: ./api\n  other:\n    build: ./other\n");
  for (const char* unit : {"web", "api", "other"}) tree.file(fmt::format("t/{}/package.json", unit), "{}");
  tree.file("t/other/server.js", "const app = require('express')();\napp.get('/reports', (q, r) => r.end());\n");
  tree.file("t/api/server.js", EXPRESS_ITEMS);
  tree.file("t/web/app.js", "fetch('/items');\nfetch('/reports');\n");
  tree.file("t/api/selftest.js", "fetch('/items');\n");
  tree.file("t/loose.js", "fetch('/items');\n");
  const Graph g = scan(tree);
  EXPECT_EQ(call_edges(g), Want{"file:t:web/app.js -> endpoint:t:api:http:GET /items http.route-match@1 haute "
                                "{\"request\":\"GET /items\"} @web/app.js:1"});
  EXPECT_EQ(client_items(g),
            (Want{"http GET /items : fichier hors de toute unité @loose.js:1",
                  "http GET /items : vise une interface de sa propre unité (client de démonstration ou de test) "
                  "@api/selftest.js:1",
                  "http GET /reports : aucune interface des services déclarés pour cette unité ne correspond "
                  "@web/app.js:2"}));
  // In English the messages follow, except the one the table leaves French; the separator stays.
  const Lang saved = lang();
  set_lang(Lang::en);
  const Graph english = scan(tree);
  set_lang(saved);
  EXPECT_EQ(client_items(english),
            (Want{"http GET /items : fichier hors de toute unité @loose.js:1",
                  "http GET /items : targets an interface of its own unit (demo or test client) @api/selftest.js:1",
                  "http GET /reports : no interface of the services declared for this unit matches @web/app.js:2"}));
}

TEST(ClientCalls, APageScriptCallsTheUnitThatServesIt) {
  testing::TempTree tree;
  tree.file("t/api/package.json", "{}");
  tree.file("t/api/server.js", EXPRESS_ITEMS);
  tree.file("t/api/wwwroot/js/site.js", "fetch('/items');\n");
  EXPECT_EQ(call_edges(scan(tree)), Want{"file:t:api/wwwroot/js/site.js -> endpoint:t:api:http:GET /items "
                                         "http.route-match@1 haute {\"request\":\"GET /items\"} "
                                         "@api/wwwroot/js/site.js:1"});
}

TEST(ClientCalls, GatewayRoutesForwardToTheirTarget) {
  testing::TempTree tree;
  tree.file("t/docker-compose.yml", "services:\n  web:\n    build: ./web\n    environment:\n"
                                    "      GATEWAY: http://gateway:8080\n  gateway:\n    build: ./gateway\n");
  tree.file("t/gateway/pom.xml", "<project><artifactId>gateway</artifactId></project>");
  tree.file("t/gateway/src/main/resources/application.yml",
            "spring:\n  application:\n    name: gateway\n  cloud:\n    gateway:\n      routes:\n"
            "        - id: users\n          uri: lb://users\n          predicates:\n            - Path=/api/users/**\n"
            "          filters:\n            - StripPrefix=1\n");
  tree.file("t/users/pom.xml", "<project><artifactId>users</artifactId></project>");
  tree.file("t/users/src/main/resources/application.yml", "spring:\n  application:\n    name: users\n");
  tree.file("t/users/src/main/java/u/UserController.java",
            "package u;\n@RestController\npublic class UserController {\n"
            "  @GetMapping(\"/users/{id}\")\n  public User get(@PathVariable String id) { return null; }\n}\n");
  tree.file("t/web/package.json", "{}");
  tree.file("t/web/app.js", "fetch('/api/users/7');\nfetch('/api/users/8');\n");
  const Graph g = scan(tree);
  EXPECT_EQ(call_edges(g),
            Want{"file:t:web/app.js -> endpoint:t:users:http:GET /users/{id} spring.gateway-route@1 haute "
                 "{\"forwarded\":\"GET /users/7\",\"gateway\":\"unit:t:gateway\",\"request\":\"GET /api/users/7\","
                 "\"route\":\"users\",\"route_at\":\"gateway/src/main/resources/application.yml:8\"} "
                 "@gateway/src/main/resources/application.yml:8,web/app.js:1,web/app.js:2"});
}

// A Feign client's requests reach the service it names only, whatever else its unit calls.
TEST(ClientCalls, FeignRequestsReachTheServiceTheirClientNames) {
  testing::TempTree tree;
  for (const char* unit : {"orders", "billing", "web"}) {
    tree.file(fmt::format("t/{}/pom.xml", unit), fmt::format("<project><artifactId>{}</artifactId></project>", unit));
    tree.file(fmt::format("t/{}/src/main/resources/application.yml", unit),
              fmt::format("spring:\n  application:\n    name: {}\n", unit));
  }
  for (const char* unit : {"orders", "billing", "web"}) {
    tree.file(fmt::format("t/{}/src/main/java/a/Items.java", unit),
              "package a;\n@RestController\nclass Items {\n  @GetMapping(\"/items/{id}\") Item get() {}\n}\n");
  }
  tree.file("t/web/src/main/java/a/Clients.java",
            "package a;\nclass Clients {\n  static final String BILLING = \"http://billing:8080\";\n}\n"
            "@FeignClient(\"orders\")\ninterface Orders {\n  @GetMapping(\"/items/{id}\") Item item(String id);\n}\n"
            "@FeignClient(\"web\")\ninterface Self {\n  @GetMapping(\"/items/{id}\") Item item(String id);\n}\n");
  const Graph g = scan(tree);
  EXPECT_EQ(call_edges(g), Want{"file:t:web/src/main/java/a/Clients.java -> endpoint:t:orders:http:GET /items/{id} "
                                "spring.feign-client@1 haute {\"request\":\"GET /items/{}\"} "
                                "@web/src/main/java/a/Clients.java:7"});
  EXPECT_EQ(client_items(g), Want{"http GET /items/{} : vise une interface de sa propre unité (client de démonstration "
                                  "ou de test) @web/src/main/java/a/Clients.java:11"});
}

// A call written in a shared package is a call of every unit that depends on it, however far and
// through a cycle of dependencies: their interfaces are its own, their declared targets its own.
// app -> mid -> lib, with mid and peer depending on each other; only app declares `api`.
TEST(ClientCalls, ASharedPackageReachesWhatItsDependentsReach) {
  testing::TempTree tree;
  tree.file("t/package.json", "{ \"name\": \"mono\", \"private\": true, \"workspaces\": [\"packages/*\"] }");
  const auto package = [&](const char* name, const char* deps) {
    tree.file(fmt::format("t/packages/{}/package.json", name),
              fmt::format("{{ \"name\": \"{}\", \"dependencies\": {{ {} }} }}", name, deps));
  };
  package("lib", "");
  package("mid", "\"lib\": \"workspace:*\", \"peer\": \"workspace:*\"");
  package("peer", "\"mid\": \"workspace:*\"");
  package("app", "\"mid\": \"workspace:*\"");
  tree.file("t/docker-compose.yml", "services:\n  app:\n    build: ./packages/app\n    environment:\n"
                                    "      API: http://api:3000\n  api:\n    build: ./api\n  other:\n    build: ./other\n");
  items_servers(tree, {"api", "other"});
  tree.file("t/packages/app/server.js", "const app = require('express')();\napp.get('/own', (q, r) => r.end());\n");
  tree.file("t/packages/lib/client.js", "fetch('/items');\nfetch('/own');\n");
  tree.file("t/packages/peer/client.js", "fetch('/items');\n");
  const Graph g = scan(tree);
  EXPECT_EQ(call_edges(g),
            (Want{"file:t:packages/peer/client.js -> endpoint:t:api:http:GET /items http.route-match@1 haute "
                  "{\"request\":\"GET /items\"} @packages/peer/client.js:1",
                  "file:t:packages/lib/client.js -> endpoint:t:api:http:GET /items http.route-match@1 haute "
                  "{\"request\":\"GET /items\"} @packages/lib/client.js:1"}));
  EXPECT_EQ(client_items(g), Want{"http GET /own : vise une interface de sa propre unité (client de démonstration "
                                  "ou de test) @packages/lib/client.js:2"});
}

TEST(ClientCalls, GrpcStubCallToADeclaredTarget) {
  testing::TempTree tree;
  tree.file("t/docker-compose.yml", "services:\n  worker:\n    build: ./worker\n    environment:\n"
                                    "      BILLING: billing:5000\n  billing:\n    build: ./billing\n");
  tree.file("t/billing/Billing.csproj", "<Project Sdk=\"Microsoft.NET.Sdk.Web\"></Project>");
  tree.file("t/billing/Protos/invoices.proto",
            "syntax = \"proto3\";\npackage shop;\nservice Invoices {\n  rpc GetInvoice (R) returns (R);\n}\n");
  tree.file("t/billing/Program.cs", "var app = WebApplication.CreateBuilder(args).Build();\n"
                                    "app.MapGrpcService<InvoicesService>();\n");
  tree.file("t/billing/InvoicesService.cs", "public class InvoicesService : Invoices.InvoicesBase {}\n");
  tree.file("t/worker/pyproject.toml", "[project]\nname = \"worker\"\n");
  tree.file("t/worker/w.py", "stub = invoices_pb2_grpc.InvoicesStub(channel)\nstub.GetInvoice(req)\n");
  const Graph g = scan(tree);
  EXPECT_EQ(call_edges(g), Want{"file:t:worker/w.py -> endpoint:t:billing:grpc:shop.Invoices/GetInvoice "
                                "grpc.client-stub@1 haute {\"request\":\"shop.Invoices/GetInvoice\"} @worker/w.py:2"});
}

TEST(ClientCalls, NoCredentialOfACallReachesTheMap) {
  testing::TempTree tree;
  tree.file("t/api/package.json", "{}");
  tree.file("t/api/server.js", EXPRESS_ITEMS);
  tree.file("t/web/package.json", "{}");
  tree.file("t/web/app.js", "fetch('//admin:hunter2-7f@cdn.example/items?token=tok-9f3e');\n"
                            "fetch('https://bob:s3cret-x@api:3000/nowhere?api_key=k3y-77');\n");
  tree.file("t/web/vite.config.ts", "export default { server: { proxy: {\n"
                                    "  '/items;jsessionid=sess-42': 'http://localhost:3000' } } };\n");
  const std::string json = scan(tree).to_json();
  EXPECT_NE(json.find("dev-server.proxy@1"), std::string::npos);
  EXPECT_NE(json.find("GET /nowhere"), std::string::npos);
  for (const char* secret : {"hunter2", "tok-9f3e", "s3cret", "k3y-77", "sess-42", "admin", "bob"}) {
    EXPECT_EQ(json.find(secret), std::string::npos) << secret;
  }
}

// What front-end discovery hands over for one call site.
struct Site {
  std::string verb;
  std::optional<std::string> url;
  size_t file = 0;
  size_t offset = 0;
};

Want described(const std::vector<clients::Call>& calls) {
  Want out;
  for (const clients::Call& c : calls) out.push_back(fmt::format("{} {} {}@{}", c.protocol, c.label, c.file, c.offset));
  return out;
}

TEST(FrontSiteCalls, SitesJoinTheServerCallsOfTheirLines) {
  const std::string text = "fetch('/a')\nfetch('/b')\n";
  const std::vector<endpoints::Input> inputs = {{"web/app.ts", text}, {"web/dist/app.js", text}, {"api/x.py", "x"}};
  const std::vector<Site> sites = {{"GET", "/a", 0, 0}, {"?", "/q", 0, 0}, {"GET", std::nullopt, 0, 0},
                                   {"GET", "/a", 1, 0}, {"POST", "/p", 2, 0}};
  const std::vector<clients::Call> front = front_site_calls(std::span<const Site>(sites), inputs);
  EXPECT_EQ(described(front), (Want{"http GET /a 0@0", "http POST /p 2@0"}));
  // The server-side call on a site's line of a front-end source is dropped, the one on another
  // line kept, and of two calls at one place with one label the first stays.
  const std::vector<clients::Call> server = {{"GET /a", "http", 0, 6, {}}, {"GET /b", "http", 0, 18, {}},
                                             {"GET /z", "http", 2, 0, {}}, {"POST /p", "soap", 2, 0, {}}};
  EXPECT_EQ(described(merge_front_calls(server, front, inputs)),
            (Want{"http GET /a 0@0", "http GET /b 0@18", "http GET /z 2@0", "soap POST /p 2@0"}));
}

TEST(BrowserAsset, Table) {
  for (const char* yes : {"wwwroot/js/site.js", "app/Public/a.MJS", "static/x.js", "a/assets/b/c.js"}) {
    EXPECT_TRUE(is_browser_asset(yes)) << yes;
  }
  for (const char* no : {"", "public.js", "src/site.js", "wwwroot/x.ts", "assets"}) EXPECT_FALSE(is_browser_asset(no)) << no;
}

}  // namespace
}  // namespace tiravelon::discover
