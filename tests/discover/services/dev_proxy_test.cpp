// Front ends linked to back ends through development-server proxies.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "discover/services/stages.hpp"

namespace tiravelon::services {
namespace {

UnitInfo unit(std::string dir, uint64_t repo = 0) {
  return UnitInfo{.dir = dir, .id = "unit:r:" + dir, .projects = {}, .repo = repo, .dockerfile = false};
}

const std::string VITE = "export default {\n  server: {\n    proxy: { '/api': 'http://localhost:3000' },\n  },\n};\n";

// "from -> to paths port listens_at [ambiguous] @source:line:column" per link.
std::vector<std::string> links(std::vector<Source> sources, std::vector<UnitInfo> units) {
  Ctx ctx;
  ctx.sources = sources;
  ctx.units = units;
  dev_proxy(ctx);
  std::vector<std::string> out;
  for (const Link& l : ctx.links) {
    EXPECT_EQ(l.kind, EdgeType::calls);
    EXPECT_EQ(l.rule, "dev-server.proxy@1");
    EXPECT_EQ(l.confidence, Confidence::moyenne);
    const Place& p = l.evidence.at(0);
    out.push_back(fmt::format("{} -> {} {} {} {}{} @{}:{}:{}", l.from, l.to, l.attrs.at("paths").dump(),
                              l.attrs.at("port").dump(), l.attrs.at("listens_at").get<std::string>(),
                              l.attrs.contains("ambiguous") ? " ambiguous" : "", p.source, p.line, p.column));
  }
  return out;
}

using Want = std::vector<std::string>;

TEST(DevProxy, ViteToTheUnitListeningOnThePort) {
  std::string server(11, '\n');
  server += "app.listen(3000);\n";
  EXPECT_EQ(links({{"r", "web/vite.config.ts", VITE, 0}, {"r", "api/server.js", server, 0}}, {unit("web"), unit("api")}),
            Want{"unit:r:web -> unit:r:api [\"/api\"] 3000 api/server.js:12 @0:3:23"});
}

TEST(DevProxy, SeveralListenersAreAmbiguousUpToEight) {
  auto with = [](size_t n) {
    std::vector<Source> sources = {{"r", "web/vite.config.ts", VITE, 0}};
    std::vector<UnitInfo> units = {unit("web")};
    std::vector<std::string> paths;
    for (size_t i = 0; i < n; ++i) paths.push_back(fmt::format("b{}/main.ts", i));
    for (size_t i = 0; i < n; ++i) {
      sources.push_back({"r", paths[i], "app.listen(3000)", 0});
      units.push_back(unit(fmt::format("b{}", i)));
    }
    return links(sources, units);
  };
  EXPECT_EQ(with(2), (Want{"unit:r:web -> unit:r:b0 [\"/api\"] 3000 b0/main.ts:1 ambiguous @0:3:23",
                           "unit:r:web -> unit:r:b1 [\"/api\"] 3000 b1/main.ts:1 ambiguous @0:3:23"}));
  EXPECT_EQ(with(8).size(), 8u);
  EXPECT_TRUE(with(9).empty());
}

TEST(DevProxy, OwnUnitOtherRepositoryAndUnownedFilesAreNoCandidates) {
  // The front end's own server, a back end of another repository, a listener outside every unit.
  EXPECT_TRUE(links({{"r", "web/vite.config.ts", VITE, 0}, {"r", "web/mock.js", "app.listen(3000)", 0},
                     {"o", "api/server.js", "app.listen(3000)", 1}, {"r", "loose/server.js", "app.listen(3000)", 0}},
                    {unit("web"), unit("api", 1)})
                  .empty());
  EXPECT_TRUE(links({{"r", "web/vite.config.ts", VITE, 0}, {"r", "api/server.js", "app.listen(3000)", 0}}, {unit("api")})
                  .empty());
}

TEST(DevProxy, RulesToOnePortMakeOneLink) {
  const std::string two = "proxy: { '/api': 'http://localhost:3000', '/auth': 'http://localhost:3000', "
                          "'/api': 'http://localhost:3000' }";
  EXPECT_EQ(links({{"r", "web/vite.config.js", two, 0}, {"r", "api/a.js", "x\napp.listen(3000)", 0},
                   {"r", "api/b.js", "app.listen(3000)", 0}},
                  {unit("web"), unit("api")}),
            Want{"unit:r:web -> unit:r:api [\"/api\",\"/auth\"] 3000 api/a.js:2 @0:1:19"});
}

TEST(DevProxy, FactoryRulesCiteTheFunctionAndLinkTheConfiguration) {
  const std::string config = "import { makeProxy } from './dev/proxy';\nexport default { server: { proxy: makeProxy() } };\n";
  const std::string helper = "export function makeProxy(target = 'http://localhost:3000') {\n  return { '/api': { target } };\n}\n";
  EXPECT_EQ(links({{"r", "web/vite.config.ts", config, 0}, {"r", "web/dev/proxy.ts", helper, 0},
                   {"r", "api/server.js", "app.listen(3000)", 0}},
                  {unit("web"), unit("api")}),
            Want{"unit:r:web -> unit:r:api [\"/api\"] 3000 api/server.js:1 @1:1:37"});
}

}  // namespace
}  // namespace tiravelon::services
