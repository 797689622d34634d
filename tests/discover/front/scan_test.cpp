// The call-site scan fed with the imports a real scan resolves: the line an import edge cites is
// the line the front-end import bindings record, so names follow imports across files even when
// an import statement spans several lines.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "discover/front/front.hpp"
#include "discover/scan.hpp"
#include "support.hpp"

namespace tiravelon::front {
namespace {

namespace fs = std::filesystem;

// Scans a copy of `folder` made outside this checkout (so that no enclosing repository lends the
// scan its paths), and reads the copy's files with a resolver over the imports the scan resolved.
struct Scanned {
  testing::Files files;
  std::map<std::pair<std::string, uint32_t>, std::string> imports;  ///< (path, cited line) to path

  static Scanned of(const fs::path& folder) {
    fs::path work = fs::temp_directory_path() / ("tiravelon-front-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(folder, work / "t", fs::copy_options::recursive);
    fs::remove_all(work / "t" / ".tiravelon");
    Scanned out;
    auto scanned = discover::discover(work / "t");
    out.files = testing::Files::read(work / "t");
    fs::remove_all(work);
    EXPECT_TRUE(scanned) << scanned.error().display();
    if (!scanned) return out;
    const std::string prefix = "file:t:";
    for (const Edge& e : scanned->graph.edges) {
      if (e.type != EdgeType::imports || e.evidence.size() != 1 || !e.target.starts_with(prefix)) continue;
      out.imports[{e.evidence[0].path, static_cast<uint32_t>(e.evidence[0].line)}] = e.target.substr(prefix.size());
    }
    return out;
  }

  Resolve resolver() const {
    return [this](size_t file, uint32_t line) -> std::optional<size_t> {
      auto it = imports.find({files.files[file].first, line});
      if (it == imports.end()) return std::nullopt;
      return files.index(it->second);
    };
  }

  std::vector<std::string> sites() const {
    auto inputs = files.inputs();
    std::vector<std::string> out;
    for (const Site& s : front::sites(inputs, resolver())) {
      out.push_back(
          fmt::format("{}:{} {} {} {}", files.files[s.file].first, s.line, s.verb, s.url.value_or("-"), s.callee));
    }
    return out;
  }
};

TEST(FrontScan, ResolvedImportLinesLeadCallSitesAcrossFiles) {
  Scanned scanned = Scanned::of(fs::path(TIRAVELON_FIXTURES) / "front" / "scan");
  EXPECT_TRUE(scanned.imports.contains({"web/src/pages/Orders.tsx", 6})) << "the specifier's line, not the statement's";
  EXPECT_EQ(scanned.sites(), (std::vector<std::string>{
                                 "web/src/components/Cart.vue:9 GET /api/cart request",
                                 "web/src/pages/Orders.tsx:9 POST /api/orders request",
                                 "web/src/pages/Orders.tsx:10 DELETE /api/orders/1 client.delete",
                             }));
}

// The sample's front end: its screens, its calls through the wrapper module under the base
// address imported from another file, which the gateway's order routes serve, and the polls of
// two feeds that keep their addresses in class fields.
TEST(FrontScan, SampleShopScreensAndCalls) {
  Scanned scanned = Scanned::of(fs::path(TIRAVELON_SOURCE_DIR) / "examples" / "shop");
  std::vector<std::string> sites;
  for (const std::string& s : scanned.sites()) {
    if (s.starts_with("web/")) sites.push_back(s);
  }
  EXPECT_EQ(sites, (std::vector<std::string>{
                       "web/src/api.ts:9 GET /api/orders getJson",
                       "web/src/api.ts:13 GET /api/orders/{} getJson",
                       "web/src/api.ts:17 POST /api/orders postJson",
                       "web/src/api.ts:24 GET /api/orders/{} fetch",
                       // A class's field never assigned again gives its first value; the field of
                       // the same name that the settings give later leaves the address unknown.
                       "web/src/components/OrderList.tsx:11 GET /api/orders fetch",
                       "web/src/components/OrderList.tsx:27 GET - fetch",
                   }));
  auto inputs = scanned.files.inputs();
  std::vector<std::string> screens;
  for (const Route& r : routes(inputs)) {
    screens.push_back(fmt::format("{}:{} {}", scanned.files.files[r.file].first, r.line, join_path("/", r.path)));
  }
  EXPECT_EQ(screens, (std::vector<std::string>{"web/src/main.tsx:14 /", "web/src/main.tsx:15 /orders/:id",
                                               "web/src/main.tsx:16 /checkout"}));
}

}  // namespace
}  // namespace tiravelon::front
