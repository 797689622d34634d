// Whole scans of small trees where some files are not the unit's own code (sample folders, test
// code, build tooling, bundled libraries) or only look like it speaks to a database: what such a
// file must not give is gone, and what the unit's own code beside it gives is kept.
#include <gtest/gtest.h>

#include "fixture_lines.hpp"

namespace tiravelon::discover {
namespace {

using testing::LinesCase;

TEST(OwnCodeScan, OnlyTheUnitsOwnCodeSpeaksForIt) {
  const LinesCase cases[] = {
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
      // In a .NET unit, which lists no npm packages, a capitalised receiver of a bundled script
      // is no Sequelize model; a script that requires Sequelize through the files it imports
      // still reaches it, and a Node unit that depends on Sequelize needs no import.
      {"orm-imports",
       {"uses file:orm-imports:Basket.API/Scripts/report.js resource:orm-imports:database:Basket.API:sequelize "
        "[\"sequelize\"]",
        "uses file:orm-imports:orders/src/list.js resource:orm-imports:database:orders:sequelize [\"sequelize\"]"},
       {"uses file:orm-imports:Basket.API/Auth/"}},
  };
  testing::expect_lines("own-code", cases);
}

}  // namespace
}  // namespace tiravelon::discover
