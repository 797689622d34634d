#pragma once
// Hand-built maps for the exploration tests, the golden-file check they share, and a small map
// of a web front end, an API whose handlers narrow what each request reaches, a billing service,
// a worker consuming the API's messages and a test unit.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../insight/builder.hpp"
#include "../../support.hpp"
#include "report/explore/explore.hpp"

namespace tiravelon::explore::testing {

using insight::testing::ev;
using insight::testing::LangScope;
using insight::testing::Map;

/// The type names of a handler's signature.
using Types = std::vector<std::string>;

/// Sets attributes on the link added last.
inline void attrs(Map& m, Attrs a) { m.g.edges.back().attrs = std::move(a); }

/// An exposes link from `unit` to its endpoint `name`, citing `file`:`line`; with `types`, the
/// handler's types and lines.
inline void exposes(Map& m, const std::string& unit, const std::string& name, const std::string& file, uint32_t line,
                    std::optional<Types> types = std::nullopt, uint32_t end_line = 0) {
  m.link(EdgeType::exposes, "unit:r:" + unit, "endpoint:r:" + unit + ":" + name, {ev(file, line)});
  if (types) attrs(m, {{"handler_types", *types}, {"handler_line", line}, {"handler_end_line", end_line}});
}

/// Compares `got` with the golden file tests/fixtures/explore/`name`.
inline void expect_golden(const std::string& got, const std::string& name) {
  cli::testing::expect_golden_file(got, std::filesystem::path(TIRAVELON_FIXTURES) / "explore" / name);
}

/// The value of `r`; the test fails with its error when there is none.
template <class T>
T must(Result<T> r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return r ? std::move(*r) : T{};
}

/// The number of hops of each route.
inline std::vector<size_t> lengths(const Paths& p) {
  std::vector<size_t> out;
  for (const Route& r : p.routes) out.push_back(r.size());
  return out;
}

/// The shop: web calls both interfaces of api, and api as a whole; GET /orders is handled in
/// orders.ts lines 5-9 with the type OrderService, whose file uses postgres and publishes
/// order-created; log.ts, also imported by orders.ts, writes to audit; POST /orders (lines
/// 11-16) calls billing; worker consumes order-created and uses postgres; web-tests calls
/// GET /orders and depends on web.
inline Map shop() {
  Map m;
  m.repo("r");
  for (const char* u : {"web", "api", "billing", "worker", "web-tests"}) m.unit(u);
  m.file("web", "web/src/api.ts")
      .file("api", "api/src/routes/orders.ts")
      .file("api", "api/src/services/OrderService.ts")
      .file("api", "api/src/util/log.ts")
      .file("billing", "billing/Invoices.cs")
      .file("worker", "worker/consumer.py")
      .file("web-tests", "web-tests/orders.spec.ts");
  m.endpoint("api", "GET /orders").endpoint("api", "POST /orders").endpoint("billing", "POST /invoices");
  m.node(NodeType::resource, "resource:r:postgres", "postgres", "repo:r", {{"kind", "database"}})
      .node(NodeType::resource, "resource:r:audit", "audit", "repo:r", {{"kind", "database"}})
      .node(NodeType::topic, "topic:r:order-created", "order-created", "repo:r");

  m.link(EdgeType::calls, "file:r:web/src/api.ts", "endpoint:r:api:GET /orders", {ev("web/src/api.ts", 12)})
      .link(EdgeType::calls, "file:r:web/src/api.ts", "endpoint:r:api:POST /orders", {ev("web/src/api.ts", 20)})
      .link(EdgeType::calls, "unit:r:web", "unit:r:api", {ev("docker-compose.yml", 8)});
  exposes(m, "api", "GET /orders", "api/src/routes/orders.ts", 5, Types{"OrderService", "Request"}, 9);
  exposes(m, "api", "POST /orders", "api/src/routes/orders.ts", 11, Types{"Invoice"}, 16);
  exposes(m, "billing", "POST /invoices", "billing/Invoices.cs", 7);
  m.link(EdgeType::imports, "file:r:api/src/routes/orders.ts", "file:r:api/src/services/OrderService.ts",
         {ev("api/src/routes/orders.ts", 1)})
      .link(EdgeType::imports, "file:r:api/src/routes/orders.ts", "file:r:api/src/util/log.ts",
            {ev("api/src/routes/orders.ts", 2)})
      .link(EdgeType::uses, "file:r:api/src/services/OrderService.ts", "resource:r:postgres",
            {ev("api/src/services/OrderService.ts", 20)})
      .link(EdgeType::publishes, "file:r:api/src/services/OrderService.ts", "topic:r:order-created",
            {ev("api/src/services/OrderService.ts", 30)})
      .link(EdgeType::uses, "file:r:api/src/util/log.ts", "resource:r:audit", {ev("api/src/util/log.ts", 3)})
      .link(EdgeType::calls, "file:r:api/src/routes/orders.ts", "endpoint:r:billing:POST /invoices",
            {ev("api/src/routes/orders.ts", 14)})
      .link(EdgeType::consumes, "file:r:worker/consumer.py", "topic:r:order-created", {ev("worker/consumer.py", 8)})
      .link(EdgeType::uses, "file:r:worker/consumer.py", "resource:r:postgres", {ev("worker/consumer.py", 15)})
      .link(EdgeType::calls, "file:r:web-tests/orders.spec.ts", "endpoint:r:api:GET /orders",
            {ev("web-tests/orders.spec.ts", 4)})
      .link(EdgeType::depends_on, "unit:r:web-tests", "unit:r:web");
  return m;
}

}  // namespace tiravelon::explore::testing
