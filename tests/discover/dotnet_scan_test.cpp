// Whole scans of small .NET services: controller actions routed by their own [Route] under their
// controller's template, each controller of a file under its own template, the actions' own
// templates of a controller without a class-level [Route], and gRPC services
// whose generated base class is named bare through `using static`. The wrong routes are gone and
// the neighbouring forms read as before.
#include <gtest/gtest.h>

#include "fixture_lines.hpp"

namespace tiravelon::discover {
namespace {

TEST(DotNetScan, ActionRoutesAndServicesAsTheFrameworkServesThem) {
  const testing::LinesCase cases[] = {
      // [HttpGet] + [Route("items")], in either order, joins the controller's template; two verbs
      // give two routes, none gives any verb, and "~/" is absolute; [HttpGet("x")] as before.
      {"action-routes",
       {"exposes unit:action-routes:Catalog.API endpoint:action-routes:Catalog.API:http:GET /api/v1/Catalog/items -",
        "exposes unit:action-routes:Catalog.API endpoint:action-routes:Catalog.API:http:GET "
        "/api/v1/Catalog/items/{id:int} -",
        "exposes unit:action-routes:Catalog.API endpoint:action-routes:Catalog.API:http:POST /api/v1/Catalog/items -",
        "exposes unit:action-routes:Catalog.API endpoint:action-routes:Catalog.API:http:PUT "
        "/api/v1/Catalog/items/{id:int} -",
        "exposes unit:action-routes:Catalog.API endpoint:action-routes:Catalog.API:http:PATCH "
        "/api/v1/Catalog/items/{id:int} -",
        "exposes unit:action-routes:Catalog.API endpoint:action-routes:Catalog.API:http:* /catalog-health -",
        "exposes unit:action-routes:Catalog.API endpoint:action-routes:Catalog.API:http:GET "
        "/api/v1/Catalog/catalogtypes -"},
       {"http:GET /api/v1/Catalog -", "http:POST /api/v1/Catalog -", "http:PUT /api/v1/Catalog -"}},
      // The second controller of a file has its own template; the third has none, so its action's
      // own template stands alone.
      {"two-controllers",
       {"exposes unit:two-controllers:Ordering.API endpoint:two-controllers:Ordering.API:http:GET "
        "/api/v1/Orders/{orderId:int} -",
        "exposes unit:two-controllers:Ordering.API endpoint:two-controllers:Ordering.API:http:GET /api/v1/cards -",
        "exposes unit:two-controllers:Ordering.API endpoint:two-controllers:Ordering.API:http:GET /error -"},
       {"http:GET /api/v1/Orders -", "/api/v1/Orders/error", "/api/v1/cards/error"}},
      // A controller without a class-level [Route] serves the templates of its actions alone
      // ([Route] with [HttpGet], or [HttpGet("/Config")]); an action without one of its own has
      // a conventional route only; a controller with a class-level [Route] reads as before.
      {"no-class-route",
       {"exposes unit:no-class-route:Catalog.API endpoint:no-class-route:Catalog.API:http:GET "
        "/api/v1/catalog/items/{catalogItemId:int}/pic -",
        "exposes unit:no-class-route:Catalog.API endpoint:no-class-route:Catalog.API:http:GET /api/v1/Catalog/items -",
        "exposes unit:no-class-route:WebSPA endpoint:no-class-route:WebSPA:http:GET /Config -"},
       {"Index", "http:GET / -", "http:* "}},
      // `using static CatalogApi.Catalog;` makes `: CatalogBase` the generated base; the qualified
      // form reads as before, and a bare base no `using static` names gives nothing.
      {"static-grpc",
       {"exposes unit:static-grpc:Catalog.API endpoint:static-grpc:Catalog.API:grpc:CatalogApi.Catalog/GetItemById -",
        "exposes unit:static-grpc:Catalog.API endpoint:static-grpc:Catalog.API:grpc:CatalogApi.Catalog/GetItemsByIds -",
        "exposes unit:static-grpc:Basket.API endpoint:static-grpc:Basket.API:grpc:BasketApi.Basket/GetBasketById -"},
       {"BasketApi.Ordering/PlaceOrder"}},
  };
  testing::expect_lines("dotnet-scan", cases);
}

}  // namespace
}  // namespace tiravelon::discover
