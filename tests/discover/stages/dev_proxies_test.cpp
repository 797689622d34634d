// Development-proxy links settled by the routes of their back ends.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "../../platform/temp_tree.hpp"
#include "discover/scan.hpp"
#include "discover/state.hpp"

namespace tiravelon::discover {
namespace {

Edge proxy(std::string from, std::string to, nlohmann::json paths, bool ambiguous, uint32_t line = 3) {
  Edge e{.id = from + to, .type = EdgeType::calls, .source = from, .target = to, .rule = "dev-server.proxy@1"};
  e.attrs["paths"] = std::move(paths);
  if (ambiguous) e.attrs["ambiguous"] = true;
  e.evidence.push_back(Evidence{"repo:r", std::nullopt, "web/vite.config.ts", line, 1, "h"});
  return e;
}

ExposedInterface http(std::string unit, std::string label, std::string protocol = "http") {
  return ExposedInterface{unit, label, protocol, "endpoint:" + unit + ":" + label};
}

// "target attrs" of every edge left, in order.
std::vector<std::string> settle(std::vector<Edge> edges, const std::vector<ExposedInterface>& exposed) {
  Graph g = Graph::make("r");
  g.edges = std::move(edges);
  settle_dev_proxies(g, exposed);
  std::vector<std::string> out;
  for (const Edge& e : g.edges) out.push_back(e.target + " " + nlohmann::json(e.attrs).dump());
  return out;
}

using Want = std::vector<std::string>;

TEST(SettleDevProxies, TheOneBackEndServingTheProxiedPathsStays) {
  const auto api = nlohmann::json::array({"/api"});
  EXPECT_EQ(settle({proxy("web", "a", api, true), proxy("web", "b", api, true)},
                   {http("a", "GET /api/users"), http("b", "GET /other")}),
            Want{"a {\"chosen_by\":\"routes\",\"paths\":[\"/api\"]}"});
  // Both serve, or neither does: no link stays.
  EXPECT_EQ(settle({proxy("web", "a", api, true), proxy("web", "b", api, true)},
                   {http("a", "GET /api"), http("b", "* /api/x")}),
            Want{});
  EXPECT_EQ(settle({proxy("web", "a", api, true), proxy("web", "b", api, true)}, {}), Want{});
}

TEST(SettleDevProxies, Prefixes) {
  auto serves = [](nlohmann::json paths, std::string label, std::string protocol = "http") {
    return settle({proxy("web", "a", std::move(paths), true), proxy("web", "b", {"/api"}, true)},
                  {http("a", label, protocol)})
               .size() == 1;
  };
  EXPECT_TRUE(serves({"/api/"}, "GET /api/users"));
  EXPECT_FALSE(serves({"/api/"}, "GET /api"));
  EXPECT_TRUE(serves({"/api"}, "GET /api"));
  EXPECT_TRUE(serves({"/api"}, "GET /api/users"));
  EXPECT_FALSE(serves({"/api"}, "GET /apiary"));
  EXPECT_TRUE(serves({"/"}, "POST /anything"));
  EXPECT_TRUE(serves({42, "/x"}, "GET /x"));
  EXPECT_FALSE(serves("/x", "GET /x"));  // not an array
  EXPECT_FALSE(serves({"/"}, "shop.Orders/Place", "grpc"));
}

TEST(SettleDevProxies, OtherEdgesAndRulesApart) {
  const auto api = nlohmann::json::array({"/api"});
  Edge no_evidence = proxy("web", "c", api, true);
  no_evidence.evidence.clear();
  Edge other_rule = proxy("web", "d", api, true);
  other_rule.rule = "compose.env-host@1";
  EXPECT_EQ(settle({proxy("web", "a", api, false), no_evidence, other_rule,
                    // Two rules (two lines) are settled apart.
                    proxy("web", "e", api, true, 3), proxy("web", "f", api, true, 4), proxy("web", "g", api, true, 4)},
                   {http("e", "GET /api"), http("f", "GET /api")}),
            (Want{"a {\"paths\":[\"/api\"]}", "d {\"ambiguous\":true,\"paths\":[\"/api\"]}",
                  "e {\"chosen_by\":\"routes\",\"paths\":[\"/api\"]}", "f {\"chosen_by\":\"routes\",\"paths\":[\"/api\"]}"}));
  // An ambiguous link without a place to group it by goes even when it is the only one.
  EXPECT_EQ(settle({proxy("web", "a", api, false), no_evidence}, {}), Want{"a {\"paths\":[\"/api\"]}"});
}

// A Vite front end whose /api proxy reaches `backends` units listening on its port, the first of
// which serves a route under /api.
std::vector<std::string> proxy_links(size_t backends) {
  testing::TempTree tree;
  tree.file("t/web/package.json", "{}");
  tree.file("t/web/vite.config.ts",
            "export default {\n  server: {\n    proxy: { '/api': { target: 'http://localhost:3000' } },\n  },\n};\n");
  for (size_t i = 0; i < backends; ++i) {
    tree.file(fmt::format("t/b{}/package.json", i), "{}");
    tree.file(fmt::format("t/b{}/server.js", i),
              fmt::format("const app = require('express')();\napp.get('{}', (q, r) => r.end());\napp.listen(3000);\n",
                          i == 0 ? "/api/items" : "/health"));
  }
  auto scan = discover(tree.path("t"));
  EXPECT_TRUE(scan);
  std::vector<std::string> out;
  for (const Edge& e : scan->graph.edges) {
    if (e.rule != "dev-server.proxy@1") continue;
    out.push_back(fmt::format("{} -> {} {} {} {} @{}:{}", e.source, e.target, name_of(*e.confidence),
                              nlohmann::json(e.attrs).dump(), e.provenance == Provenance::resolu ? "resolu" : "extrait",
                              e.evidence.at(0).path, e.evidence.at(0).line));
  }
  return out;
}

TEST(DevProxyLinks, OneBackEndEightSettledNineNone) {
  const std::string settled =
      "unit:t:web -> unit:t:b0 moyenne {{{}\"listens_at\":\"b0/server.js:3\",\"paths\":[\"/api\"],\"port\":3000}} "
      "resolu @web/vite.config.ts:3";
  EXPECT_EQ(proxy_links(1), (std::vector<std::string>{fmt::format(fmt::runtime(settled), "")}));
  EXPECT_EQ(proxy_links(8), (std::vector<std::string>{fmt::format(fmt::runtime(settled), "\"chosen_by\":\"routes\",")}));
  EXPECT_EQ(proxy_links(9), std::vector<std::string>{});
}

}  // namespace
}  // namespace tiravelon::discover
