// Proved steps from the code one step reached to the next, and the flow mode that walks them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "maps.hpp"

namespace tiravelon::explore {
namespace {

using testing::ev;
using testing::exposes;
using testing::Map;
using testing::lengths;
using testing::must;
using testing::shop;
using testing::Types;

/// The next states under `state`, in key order.
std::vector<std::string> next_of(const Steps& table, const std::string& state) {
  std::vector<std::string> out;
  auto row = table.find(state);
  if (row == table.end()) return out;
  for (const auto& [next, hop] : row->second) out.push_back(next);
  return out;
}

constexpr const char* GET_STATE = "unit:r:api|file:r:api/src/routes/orders.ts#endpoint:r:api:GET /orders";
constexpr const char* POST_STATE = "unit:r:api|file:r:api/src/routes/orders.ts#endpoint:r:api:POST /orders";

TEST(FlowNext, AHandlerReachesOnlyItsLinesAndTheImportsNamedAfterItsTypes) {
  const Map m = shop();
  const insight::Ix ix(m.g.nodes);
  const Steps table = flow_next(m.g.edges, ix, "unit:r:web", std::nullopt);
  // A call to the unit alone leads to no known code; a call to an interface, to its handler.
  EXPECT_EQ(next_of(table, "unit:r:web|"), (std::vector<std::string>{"unit:r:api|-", GET_STATE, POST_STATE}));
  EXPECT_FALSE(table.contains("unit:r:api|-"));
  // GET /orders: OrderService.ts is imported under one of its types, log.ts is not; the call to
  // billing on line 14 lies outside lines 5-9.
  EXPECT_EQ(next_of(table, GET_STATE), (std::vector<std::string>{"resource:r:postgres|-", "topic:r:order-created|"}));
  // POST /orders: no import carries its type, and line 14 lies within lines 11-16.
  EXPECT_EQ(next_of(table, POST_STATE), (std::vector<std::string>{"unit:r:billing|file:r:billing/Invoices.cs"}));
  EXPECT_FALSE(table.contains("resource:r:postgres|-"));
  // Every consumer of a message is a next step, with the file that consumes it as its code.
  EXPECT_EQ(next_of(table, "topic:r:order-created|"),
            (std::vector<std::string>{"unit:r:worker|file:r:worker/consumer.py"}));
  const Hop& consumed = table.at("topic:r:order-created|").at("unit:r:worker|file:r:worker/consumer.py");
  EXPECT_EQ(consumed.what, "consommé par worker");
  EXPECT_EQ(consumed.step, "consomme");
  EXPECT_TRUE(consumed.precise);
  EXPECT_EQ(next_of(table, "unit:r:worker|file:r:worker/consumer.py"),
            (std::vector<std::string>{"resource:r:postgres|-"}));

  const Hop& imprecise = table.at("unit:r:web|").at("unit:r:api|-");
  EXPECT_FALSE(imprecise.precise);
  EXPECT_EQ(imprecise.what, "appelle api");
  EXPECT_TRUE(table.at("unit:r:web|").at(GET_STATE).precise);
}

TEST(FlowNext, TheEndIsALeafAndCallsWithinAUnitAreNoStep) {
  Map m = shop();
  m.link(EdgeType::calls, "file:r:web/src/api.ts", "file:r:web/src/other.ts", {ev("web/src/api.ts", 30)});
  m.file("web", "web/src/other.ts");
  const insight::Ix ix(m.g.nodes);
  const Steps table = flow_next(m.g.edges, ix, "unit:r:web", "unit:r:api");
  EXPECT_EQ(next_of(table, "unit:r:web|").size(), 3u);
  EXPECT_FALSE(table.contains(GET_STATE));
  EXPECT_EQ(table.size(), 1u);
}

TEST(FlowNext, ConsumersWithoutEvidenceEndTheBranch) {
  Map m;
  m.unit("p").unit("c1").unit("c2").node(NodeType::topic, "topic:r:t", "t");
  m.file("c1", "c1/h.py").file("c2", "c2/h.py");
  m.link(EdgeType::publishes, "unit:r:p", "topic:r:t", {ev("p/x.py", 1)})
      .link(EdgeType::publishes, "unit:r:p", "topic:r:gone")  // no evidence: no step
      .link(EdgeType::consumes, "file:r:c1/h.py", "topic:r:t", {ev("c1/h.py", 2)})
      .link(EdgeType::consumes, "file:r:c2/h.py", "topic:r:t")
      .link(EdgeType::consumes, "file:r:none.py", "topic:r:t", {ev("none.py", 1)});  // of no unit
  const insight::Ix ix(m.g.nodes);
  const Steps table = flow_next(m.g.edges, ix, "unit:r:p", std::nullopt);
  EXPECT_EQ(next_of(table, "unit:r:p|"), (std::vector<std::string>{"topic:r:t|"}));
  EXPECT_EQ(next_of(table, "topic:r:t|"), (std::vector<std::string>{"unit:r:c1|file:r:c1/h.py", "unit:r:c2|-"}));
}

TEST(FlowNext, HandlerAttributesOfSeveralLinksMerge) {
  Map m;
  m.unit("a").unit("b").endpoint("b", "GET /x");
  m.node(NodeType::resource, "resource:r:db1", "db1").node(NodeType::resource, "resource:r:db2", "db2");
  m.link(EdgeType::calls, "unit:r:a", "endpoint:r:b:GET /x", {ev("a/x.ts", 1)});
  m.link(EdgeType::exposes, "unit:r:b", "endpoint:r:b:GET /x");  // no evidence: no handler file
  exposes(m, "b", "GET /x", "b/h.ts", 10, Types{"Repo"});              // no end line: lines (10, 0)
  exposes(m, "b", "GET /x", "b/other.ts", 3, Types{"Cache"}, 8);       // types join, its lines replace
  m.link(EdgeType::imports, "file:r:b/h.ts", "file:r:b/Repo.ts")
      .link(EdgeType::imports, "file:r:b/h.ts", "file:r:b/Cache.ts")
      .link(EdgeType::imports, "file:r:b/Cache.ts", "file:r:b/deep/1.ts")
      .link(EdgeType::imports, "file:r:b/deep/1.ts", "file:r:b/deep/2.ts")
      .link(EdgeType::imports, "file:r:b/deep/2.ts", "file:r:b/deep/3.ts")
      .link(EdgeType::imports, "file:r:b/deep/3.ts", "file:r:b/deep/4.ts")
      .link(EdgeType::uses, "unit:r:b", "resource:r:db1", {ev("b/h.ts", 6)})       // lines 3-8 hold it
      .link(EdgeType::uses, "unit:r:b", "resource:r:db2", {ev("b/h.ts", 12)})      // beyond line 8
      .link(EdgeType::uses, "unit:r:b", "resource:r:db3", {ev("b/deep/3.ts", 1)})  // the fourth ring
      .link(EdgeType::uses, "unit:r:b", "resource:r:db4", {ev("b/deep/4.ts", 1)}); // a fifth
  const insight::Ix ix(m.g.nodes);
  const Steps table = flow_next(m.g.edges, ix, "unit:r:a", std::nullopt);
  const std::string handler = "unit:r:b|file:r:b/h.ts#endpoint:r:b:GET /x";
  EXPECT_EQ(next_of(table, "unit:r:a|"), std::vector<std::string>{handler});
  EXPECT_EQ(next_of(table, handler), (std::vector<std::string>{"resource:r:db1|-", "resource:r:db3|-"}));
}

TEST(FlowNext, NoMoreThanFiveThousandAndOneStatesAreEverSeen) {
  Map m;
  m.unit("p").node(NodeType::topic, "topic:r:t", "t");
  m.link(EdgeType::publishes, "unit:r:p", "topic:r:t", {ev("p/x.py", 1)});
  for (int i = 0; i < 6'000; ++i) {
    const std::string unit = fmt::format("c{:04}", i);
    m.unit(unit).link(EdgeType::consumes, "unit:r:" + unit, "topic:r:t", {ev(unit + "/h.py", 1)});
  }
  const insight::Ix ix(m.g.nodes);
  const Steps table = flow_next(m.g.edges, ix, "unit:r:p", std::nullopt);
  size_t states = 1;  // the start
  for (const auto& [state, row] : table) states += row.size();
  EXPECT_EQ(states, 5'001u);
}

TEST(FlowNext, ManyStartsShareOneReadingOfTheLinks) {
  const Map m = shop();
  const insight::Ix ix(m.g.nodes);
  const std::vector<std::string> starts = {"unit:r:web", "unit:r:worker", "unit:r:web", "unit:r:none"};
  std::vector<size_t> seen;
  flow_next_each(m.g.edges, ix, starts, [&](size_t at, const Steps& table) {
    seen.push_back(at);
    EXPECT_EQ(table, flow_next(m.g.edges, ix, starts[at], std::nullopt)) << starts[at];
  });
  EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2, 3}));
}

// ---------------------------------------------------------------------------------------------


/// Each route as its steps and their ends: "appelle api, utilise postgres".
std::vector<std::string> told(const Paths& p) {
  std::vector<std::string> out;
  for (const Route& r : p.routes) {
    std::string s;
    for (const Hop& h : r) s += (s.empty() ? "" : ", ") + std::string(h.step) + " " + h.to_name;
    out.push_back(s);
  }
  return out;
}

TEST(FlowMode, FromTheFrontEndThroughTheHandlerToTheDatabase) {
  const Paths p = must(flows(shop().g, "web", "postgres"));
  EXPECT_EQ(p.mode, "flux");
  EXPECT_FALSE(p.code);
  EXPECT_EQ(p.to, "resource:r:postgres");
  EXPECT_EQ(told(p), std::vector<std::string>{"appelle api, utilise postgres"});
  EXPECT_EQ(p.routes[0][0].what, "appelle GET /orders");
  // Through the message: the worker is three steps away.
  EXPECT_EQ(told(must(flows(shop().g, "web", "worker"))),
            std::vector<std::string>{"appelle api, publie order-created, consomme worker"});
}

TEST(FlowMode, BothEndsInOneUnitGiveNoRoute) {
  EXPECT_TRUE(must(flows(shop().g, "api", "GET /orders")).routes.empty());
}

TEST(FlowMode, PreciseRoutesFirstAndARepeatedStoryOnce) {
  Map m;
  m.unit("a").unit("b").unit("c").unit("d");
  m.endpoint("b", "GET /b").endpoint("c", "GET /c").endpoint("d", "GET /d").endpoint("d", "GET /d2");
  for (const char* e : {"c:GET /c", "d:GET /d", "d:GET /d2"}) {
    m.link(EdgeType::calls, "unit:r:a", std::string("endpoint:r:") + e, {ev("a/x.ts", 1)});
  }
  exposes(m, "b", "GET /b", "b/h.ts", 1);
  exposes(m, "c", "GET /c", "c/h.ts", 1);
  exposes(m, "d", "GET /d", "d/h.ts", 1);
  exposes(m, "d", "GET /d2", "d/h2.ts", 1);
  m.link(EdgeType::calls, "unit:r:c", "unit:r:b", {ev("c/h.ts", 2)})  // to the unit alone
      .link(EdgeType::calls, "unit:r:d", "endpoint:r:b:GET /b", {ev("d/h.ts", 2)})
      .link(EdgeType::calls, "unit:r:d", "endpoint:r:b:GET /b", {ev("d/h2.ts", 2)});
  const Paths p = must(flows(m.g, "a", "b"));
  // Found in the order c, d (h.ts), d (h2.ts): the route through c has an imprecise step and
  // goes last; the one through h2.ts tells the same story as the one kept just before it.
  ASSERT_EQ(p.routes.size(), 2u);
  EXPECT_EQ(told(p), (std::vector<std::string>{"appelle d, appelle b", "appelle c, appelle b"}));
  EXPECT_TRUE(p.routes[0][1].precise);
  EXPECT_FALSE(p.routes[1][1].precise);
}

TEST(FlowMode, ARepeatedStoryStaysWhenAnotherLiesBetween) {
  Map m;
  m.unit("a").unit("b").unit("c").file("c", "c/f.ts").endpoint("b", "GET /1").endpoint("b", "GET /2");
  m.endpoint("c", "GET /c");
  for (const char* e : {"GET /1", "GET /2"}) {
    m.link(EdgeType::calls, "unit:r:a", std::string("endpoint:r:b:") + e, {ev("a/x.ts", 1)});
    exposes(m, "b", e, std::string("b/") + (e[5] == '1' ? "h1.ts" : "h2.ts"), 1, Types{}, 9);
  }
  exposes(m, "c", "GET /c", "c/f.ts", 1, Types{}, 9);
  for (const char* h : {"b/h1.ts", "b/h2.ts"}) {
    m.link(EdgeType::uses, "unit:r:b", "file:r:c/f.ts", {ev(h, 2)})
        .link(EdgeType::calls, "unit:r:b", "endpoint:r:c:GET /c", {ev(h, 3)});
  }
  EXPECT_EQ(told(must(flows(m.g, "a", "c"))),
            (std::vector<std::string>{"appelle b, utilise c", "appelle b, appelle c", "appelle b, utilise c",
                                      "appelle b, appelle c"}));
}

/// Units s, then n1 … n(hops-1), then e, each calling the next one's interface, whose handler
/// is the file that makes the next call; a detour of `detour` hops through units d1, d2, ….
Map handler_chain(size_t hops, size_t detour = 0) {
  Map m;
  auto step = [&](const std::string& from, const std::string& to) {
    m.link(EdgeType::calls, "unit:r:" + from, "endpoint:r:" + to + ":GET /", {ev(from + "/h.ts", 1)});
  };
  auto add = [&](const std::string& prefix, size_t n) {
    std::string from = "s";
    for (size_t i = 1; i <= n; ++i) {
      const std::string to = i == n ? "e" : prefix + std::to_string(i);
      step(from, to);
      from = to;
    }
  };
  m.unit("s").unit("e");
  for (size_t i = 1; i < std::max(hops, detour); ++i) m.unit("n" + std::to_string(i)).unit("d" + std::to_string(i));
  for (const Node& n : std::vector<Node>(m.g.nodes)) {
    const std::string u = n.id.substr(7);
    m.endpoint(u, "GET /").file(u, u + "/h.ts");
    exposes(m, u, "GET /", u + "/h.ts", 1);
  }
  add("n", hops);
  if (detour > 0) add("d", detour);
  return m;
}

TEST(FlowMode, DepthIsOneMoreThanTheShortestAndAtMostSeven) {
  EXPECT_EQ(lengths(must(flows(handler_chain(6, 7).g, "s", "e"))), (std::vector<size_t>{6, 7}));
  EXPECT_EQ(lengths(must(flows(handler_chain(7, 8).g, "s", "e"))), (std::vector<size_t>{7}));
  EXPECT_TRUE(must(flows(handler_chain(8).g, "s", "e")).routes.empty());
  EXPECT_EQ(lengths(must(flows(handler_chain(2, 4).g, "s", "e"))), (std::vector<size_t>{2}));
}

}  // namespace
}  // namespace tiravelon::explore
