// A whole scan of the sample: its React front end calls the Express gateway through a wrapper
// module and a direct fetch, its services call one another (through an HTTP client, a gRPC stub,
// a WCF proxy, a Feign client), and each call becomes a `calls` link cited where it is made.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

#include "sample.hpp"

namespace tiravelon::discover {
namespace {

TEST(ClientCallsScan, FrontEndCallsReachTheGatewayFromTheirCallers) {
  auto scan = testing::scan_of_sample();
  ASSERT_TRUE(scan) << scan.error().display();

  std::set<std::string> calls;
  for (const Edge& e : scan->graph.edges) {
    if (e.type != EdgeType::calls || !e.target.starts_with("endpoint:")) continue;
    for (const Evidence& ev : e.evidence) {
      calls.insert(fmt::format("{} {} {} {}:{} {}", e.source, e.target, e.rule.value_or("-"), ev.path, ev.line,
                               e.attrs.contains("request") ? e.attrs.at("request").get<std::string>() : "-"));
    }
  }
  for (const char* want : {
           // Through the wrapper of web/src/http.ts, cited at the callers, never inside the wrapper.
           "file:shop:web/src/api.ts endpoint:shop:gateway:http:GET /api/orders http.route-match@1 "
           "web/src/api.ts:9 GET /api/orders",
           "file:shop:web/src/api.ts endpoint:shop:gateway:http:POST /api/orders http.route-match@1 "
           "web/src/api.ts:17 POST /api/orders",
           // A direct fetch.
           "file:shop:web/src/api.ts endpoint:shop:gateway:http:GET /api/orders/:id http.route-match@1 "
           "web/src/api.ts:24 GET /api/orders/{}",
           // Server-side calls: a Python HTTP client, a gRPC stub and a WCF client proxy.
           "file:shop:worker/worker/jobs.py endpoint:shop:api:http:GET /orders/{id} http.route-match@1 "
           "worker/worker/jobs.py:9 GET /orders/{}",
           "file:shop:worker/worker/invoices.py endpoint:shop:billing:grpc:shop.billing.Invoices/GetInvoice "
           "grpc.client-stub@1 worker/worker/invoices.py:16 shop.billing.Invoices/GetInvoice",
           "file:shop:backoffice/Program.cs endpoint:shop:storefront:soap:CatalogService.svc/GetProduct "
           "wcf.client-proxy@1 backoffice/Program.cs:12 CatalogService.svc/GetProduct",
           // A request declared by a Feign client, to the service the client names.
           "file:shop:coupons/src/main/java/shop/coupons/LoyaltyClient.java "
           "endpoint:shop:loyalty:http:GET /points/{customer} spring.feign-client@1 "
           "coupons/src/main/java/shop/coupons/LoyaltyClient.java:11 GET /points/{}",
       }) {
    EXPECT_TRUE(calls.contains(want)) << want;
  }
  for (const std::string& c : calls) {
    EXPECT_FALSE(c.find("web/src/http.ts") != std::string::npos) << c;
  }
}

// Billing's Entity Framework context, declared in one file and used in another, leads the store's
// reads and writes to the database the application host gives billing.
TEST(ClientCallsScan, BillingStoreUsesItsDatabaseThroughItsContext) {
  auto scan = testing::scan_of_sample();
  ASSERT_TRUE(scan) << scan.error().display();
  const Edge* flow = nullptr;
  for (const Edge& e : scan->graph.edges) {
    if (e.source == "file:shop:billing/InvoiceStore.cs" && e.type == EdgeType::uses) flow = &e;
  }
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(flow->target, "resource:shop:billing-db");
  EXPECT_EQ(flow->rule, "flow.unit-database@1");
  EXPECT_EQ(flow->attrs.at("entities"), nlohmann::json::array({"Invoices"}));
  EXPECT_EQ(flow->attrs.at("ops"), nlohmann::json::array({"read", "write"}));
}

}  // namespace
}  // namespace tiravelon::discover
