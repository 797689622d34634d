// Journeys between units: who calls whom through which interfaces, and what the server does next.
#include <gtest/gtest.h>

#include "builder.hpp"
#include "report/insight/prepared.hpp"

namespace tiravelon::insight {
namespace {

using testing::ev;
using testing::Map;
using testing::texts;

TEST(Flows, OnePerCallingAndCalledUnitInIdOrder) {
  Map m;
  // The ids sort "a" before "b" while the names sort the other way.
  m.unit("a", {}, "orders").unit("b", {}, "billing").unit("c", {}, "orders-worker");
  m.endpoint("a", "GET /a").endpoint("b", "POST /pay").endpoint("b", "GET /bill").endpoint("c", "GET /c");
  m.node(NodeType::resource, "resource:db", "pg", std::nullopt, {{"kind", "database"}});
  m.node(NodeType::endpoint, "endpoint:r:gone:GET /g", "GET /g", "unit:r:gone");
  m.link(EdgeType::calls, "unit:r:a", "endpoint:r:b:POST /pay", {ev("a/pay.ts", 3), ev("a/pay.ts", 9)})
      .link(EdgeType::calls, "unit:r:a", "endpoint:r:b:POST /pay")
      .link(EdgeType::calls, "unit:r:a", "endpoint:r:b:GET /bill")
      .link(EdgeType::calls, "unit:r:a", "endpoint:r:a:GET /a")   // its own endpoint
      .link(EdgeType::calls, "unit:r:a", "unit:r:b")              // no endpoint
      .link(EdgeType::calls, "file:r:x.ts", "endpoint:r:b:GET /bill")  // no unit
      .link(EdgeType::calls, "unit:r:a", "endpoint:r:gone:GET /g")
      .link(EdgeType::calls_async, "unit:r:a", "endpoint:r:c:GET /c")
      .link(EdgeType::calls, "unit:r:b", "endpoint:r:a:GET /a")
      .link(EdgeType::calls, "unit:r:b", "endpoint:r:c:GET /c")
      .link(EdgeType::uses, "unit:r:b", "resource:db", {ev("b/db.go", 2)});
  const Insights g = insights(m.g, "2025-01-01");
  ASSERT_EQ(g.flows.size(), 3u);
  const Flow& ab = g.flows[0];
  EXPECT_EQ(ab.caller, "orders");
  EXPECT_EQ(ab.server, "billing");
  EXPECT_EQ(texts(ab.calls), (std::vector<std::string>{"POST /pay", "POST /pay", "GET /bill"}));
  EXPECT_EQ(ab.calls[0].evidence, std::vector<Evidence>{ev("a/pay.ts", 3)});
  // The calls back to the caller are left out, and so is any peer whose name contains it.
  EXPECT_EQ(texts(ab.then), (std::vector<std::string>{"database pg"}));
  EXPECT_EQ(ab.then[0].evidence, std::vector<Evidence>{ev("b/db.go", 2)});
  EXPECT_EQ(g.flows[1].caller, "billing");
  EXPECT_EQ(g.flows[1].server, "orders");
  EXPECT_EQ(g.flows[2].server, "orders-worker");
}

TEST(Flows, ServerWithoutCardHasNothingAfter) {
  Map m;
  m.unit("a").unit("b").endpoint("b", "GET /b");
  m.link(EdgeType::calls, "unit:r:a", "endpoint:r:b:GET /b");
  const Ix ix(m.g.nodes);
  const std::vector<Flow> got = flows(m.g, ix, {});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(texts(got[0].calls), std::vector<std::string>{"GET /b"});
  EXPECT_TRUE(got[0].then.empty());
}

}  // namespace
}  // namespace tiravelon::insight
