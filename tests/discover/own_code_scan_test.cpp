// Whole scans of small trees where some files are not the unit's own code (sample folders, test
// code, build tooling, bundled libraries) or only look like it speaks to a database: what such a
// file must not give is gone, and what the unit's own code beside it gives is kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "discover/scan.hpp"

namespace tiravelon::discover {
namespace {

namespace fs = std::filesystem;

// One line per edge ("type source target via-or-tech"), per finding ("finding rule subject") and
// per file node ("file-id language", " lines" when it counts lines), so that a case names what it
// expects in a few words; only edges and findings hold a file id after a space.
std::set<std::string> lines_of(const Graph& g) {
  std::set<std::string> out;
  for (const Edge& e : g.edges) {
    std::string what = e.attrs.contains("via") ? e.attrs.at("via").get<std::string>()
                       : e.attrs.contains("tech") ? e.attrs.at("tech").dump()
                                                  : "-";
    out.insert(fmt::format("{} {} {} {}", name_of(e.type), e.source, e.target, what));
  }
  for (const Finding& f : g.findings) out.insert(fmt::format("finding {} {}", f.rule, f.subject));
  for (const Node& n : g.nodes) {
    if (n.type != NodeType::file) continue;
    const auto language = n.attrs.find("language");
    out.insert(fmt::format("{} {}{}", n.id, language == n.attrs.end() ? "-" : language->second.get<std::string>(),
                           n.attrs.contains("lines") ? " lines" : ""));
  }
  return out;
}

// A copy of tests/fixtures/own-code/`name` scanned outside this checkout (no enclosing Git
// repository lends it a commit).
std::set<std::string> scan_lines(const std::string& name) {
  fs::path work = fs::temp_directory_path() / fmt::format("tiravelon-own-code-{}", ::getpid());
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy(fs::path(TIRAVELON_FIXTURES) / "own-code" / name, work / name, fs::copy_options::recursive);
  auto scan = discover(work / name);
  fs::remove_all(work);
  EXPECT_TRUE(scan) << scan.error().display();
  return scan ? lines_of(scan->graph) : std::set<std::string>{};
}

struct Case {
  const char* fixture;
  std::vector<const char*> kept;  ///< lines that must be there (the right results)
  std::vector<const char*> gone;  ///< substrings no line may hold (the wrong results)
};

TEST(OwnCodeScan, OnlyTheUnitsOwnCodeSpeaksForIt) {
  const Case cases[] = {
      // Spring Initializr's package com.example is production code; a top-level examples
      // folder still holds samples.
      {"initializr",
       {"exposes unit:initializr:orders endpoint:initializr:orders:http:GET /orders -"},
       {"endpoint:demo"}},
      // A message sent by a test reaches its topic but joins no units.
      {"test-topics",
       {"calls_async unit:test-topics:orders unit:test-topics:shipping topic:*:orders",
        "publishes file:test-topics:orders/src/test/java/shop/orders/AuditTest.java topic:*:audit [\"spring-kafka\"]"},
       {"calls_async unit:test-topics:orders unit:test-topics:audit-log"}},
      // The Maven and Gradle wrappers keep their file nodes but say nothing of the unit.
      {"maven-wrapper",
       {"uses file:maven-wrapper:inventory/src/main/java/shop/inventory/StockExport.java "
        "resource:maven-wrapper:filesystem:shop:inventory: [\"java.nio.file.Files\"]",
        "finding java.empty-catch@1 file:maven-wrapper:inventory/src/main/java/shop/inventory/StockExport.java",
        "file:maven-wrapper:inventory/.mvn/wrapper/MavenWrapperDownloader.java java lines"},
       {" file:maven-wrapper:inventory/.mvn/", " file:maven-wrapper:inventory/gradle/"}},
      // `Math` and `Object` are the language's; a model, required or defined as `Map`, stays one.
      {"js-globals",
       {"uses file:js-globals:accounts/src/users.js resource:js-globals:database:accounts:sequelize [\"sequelize\"]",
        "uses file:js-globals:accounts/src/tags.js resource:js-globals:database:accounts:sequelize [\"sequelize\"]"},
       {"uses file:js-globals:accounts/src/stats.js"}},
      // Client libraries under wwwroot/lib and static/js/lib give nothing and weigh nothing; the
      // unit's own script beside them is read as before.
      {"bundled",
       {"uses file:bundled:Shop.Web/wwwroot/js/site.js resource:*:api:analytics.shop.io [\"fetch\"]",
        "finding js.empty-catch@1 file:bundled:Shop.Web/wwwroot/js/site.js",
        "file:bundled:Shop.Web/wwwroot/js/site.js javascript lines", "file:bundled:Shop.Web/wwwroot/lib/jquery/dist/jquery.js -",
        "file:bundled:gateway/src/main/resources/static/js/lib/oidc-client.js -"},
       {" file:bundled:Shop.Web/wwwroot/lib/", " file:bundled:gateway/src/main/resources/static/js/lib/",
        "code.jquery.com", "login.oidc.io"}},
      // A DbSet property is met only in its own unit and in the units that reference it.
      {"ef-scope",
       {"uses file:ef-scope:Ordering/Services/OrderService.cs resource:ef-scope:database:Ordering:EntityFrameworkCore "
        "[\"EntityFrameworkCore\"]",
        "uses file:ef-scope:Ordering.Api/ItemsEndpoint.cs resource:ef-scope:database:Ordering.Api:EntityFrameworkCore "
        "[\"EntityFrameworkCore\"]"},
       {"uses file:ef-scope:ApiGateway/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::set<std::string> lines = scan_lines(c.fixture);
    for (const char* want : c.kept) EXPECT_TRUE(lines.contains(want)) << want;
    for (const char* wrong : c.gone) {
      for (const std::string& line : lines) EXPECT_EQ(line.find(wrong), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace tiravelon::discover
