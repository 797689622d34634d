// The relations prepared for the guide's stages, the counts and the date of the run.
#include <gtest/gtest.h>

#include "builder.hpp"
#include "report/insight/prepared.hpp"

namespace tiravelon::insight {
namespace {

using testing::ev;
using testing::Map;

// Small graphs are put together with the Map builder, run through prepare or insights, and
// compared with exact sets, counts and texts. For prepare, Ix indexes the nodes first, then the
// link pass sorts the edges into relations per unit, read back by unit id with Prepared::in. The
// insights tests run the whole assembly on a fixed date, so their outcome does not depend on the
// clock. Near misses are mixed into the edges, so that a relation taking in too much fails too.
constexpr std::string_view A = "unit:r:a";
constexpr std::string_view B = "unit:r:b";

TEST(Prepare, LinkPassSortsLinksIntoTheRelations) {
  Map m;
  m.unit("a").unit("b").unit("c").unit("d").unit("e");
  m.file("a", "a/x.cs").file("a", "a/y.cs").endpoint("b", "GET /b").endpoint("a", "GET /a");
  m.node(NodeType::endpoint, "endpoint:ext:GET /x", "GET /x");
  m.link(EdgeType::depends_on, "file:r:a/x.cs", "file:r:a/y.cs")                  // inside one unit
      .link(EdgeType::calls, "file:r:a/x.cs", "endpoint:r:a:GET /a")           // to its own endpoint
      .link(EdgeType::calls, "unit:r:a", "endpoint:ext:GET /x")                  // to no unit
      .link(EdgeType::calls, "file:r:a/x.cs", "endpoint:r:b:GET /b")
      .link(EdgeType::depends_on, "unit:r:a", "unit:r:c", {}, "csharp.mediatr-dispatch@1")
      .link(EdgeType::publishes, "unit:r:a", "unit:r:d")
      .link(EdgeType::calls_async, "unit:r:a", "unit:r:e")
      .link(EdgeType::deploys, "unit:r:b", "unit:r:a")
      .link(EdgeType::uses, "unit:r:a", "resource:db")
      .link(EdgeType::uses, "unit:r:a", "resources:db")
      .link(EdgeType::uses, "unit:r:a", "resource")
      .link(EdgeType::exposes, "unit:r:b", "endpoint:r:b:GET /b")
      .link(EdgeType::calls, "file:r:nowhere.cs", "endpoint:r:b:GET /b");
  const Ix ix(m.g.nodes);
  const Prepared rel = prepare(m.g, ix);
  EXPECT_EQ(rel.units.size(), 5u);
  // The call to b starts at a file and ends at an endpoint; both are brought back to their units,
  // which is how unit:r:b gets in. The links that stay inside a add nothing.
  EXPECT_EQ(Prepared::in(rel.depends, A), (IdSet{"unit:r:b", "unit:r:c", "unit:r:d", "unit:r:e"}));
  // Publishing to d and calling e asynchronously wait for no answer, and the dispatch dependency
  // on c is left out as well.
  EXPECT_EQ(Prepared::in(rel.sync_depends, A), (IdSet{"unit:r:b"}));
  EXPECT_EQ(Prepared::in(rel.outgoing, A).size(), 5u);
  EXPECT_TRUE(Prepared::in(rel.incoming, A).empty());
  // Two calls reach b's endpoint, but file:r:nowhere.cs has no node, hence no unit to count as a
  // caller.
  EXPECT_EQ(Prepared::in(rel.incoming, B).size(), 1u);
  // The prefix has to be exactly "resource:", so "resources:db" and the bare "resource" do not
  // count.
  EXPECT_EQ(Prepared::in(rel.resource_uses, A).size(), 1u);
  EXPECT_EQ(Prepared::in(rel.exposures, B).size(), 1u);
  EXPECT_TRUE(Prepared::in(rel.depends, B).empty());
}

TEST(Prepare, PackagesOrchestratorsAndConsumedMessages) {
  Map m;
  m.unit("host").unit("flagged", {{"orchestrator", false}}).unit("a").file("a", "a/a.csproj");
  m.link(EdgeType::depends_on, "unit:r:host", "pkg:nuget:Aspire.Hosting.AppHost")
      .link(EdgeType::depends_on, "file:r:a/a.csproj", "pkg:nuget:Aspire.Hosting.AppHost")
      .link(EdgeType::depends_on, "unit:r:a", "pkg:maven:org.acme:core")
      .link(EdgeType::depends_on, "unit:r:a", "pkg:npm")
      .link(EdgeType::consumes, "file:r:a/a.csproj", "topic:orders")
      .link(EdgeType::consumes, "unit:r:a", "topic:orders")
      .link(EdgeType::consumes, "unit:r:a", "topic:orders")
      .link(EdgeType::consumes, "unit:r:a", "topic:paid");
  const Ix ix(m.g.nodes);
  const Prepared rel = prepare(m.g, ix);
  // The orchestrator attribute counts by being there, even with the value false. The AppHost
  // package counts when the unit itself depends on it, not when one of its files does, which keeps
  // a out.
  EXPECT_EQ(rel.orchestrators, (IdSet{"unit:r:flagged", "unit:r:host"}));
  // The name is all that follows the ecosystem, inner colon included; "pkg:npm" has no name and is
  // dropped.
  EXPECT_EQ(Prepared::in(rel.packages, A), (IdSet{"org.acme:core"}));
  // Topics are counted once each: three links to orders and one to paid give 2.
  EXPECT_EQ(rel.consumed_by(A), 2u);
  EXPECT_EQ(rel.consumed_by("unit:r:host"), 0u);
}

TEST(Insights, CountsNodesAndKeepsCardsInUnitOrder) {
  Map m;
  m.repo("r").repo("s").unit("z").unit("a").endpoint("a", "GET /").endpoint("a", "POST /");
  m.node(NodeType::resource, "resource:db:pg", "pg", std::nullopt, {{"kind", "database"}})
      .node(NodeType::resource, "resource:db:PG", "PG", std::nullopt, {{"kind", "Database"}})
      .node(NodeType::resource, "resource:x", "x", std::nullopt, {{"kind", 1}})
      .node(NodeType::unit, "unit:r:db", "db", "repo:r", {{"kind", "database"}});
  const Insights g = insights(m.g, "2025-01-01");
  EXPECT_EQ(g.target, "t");
  EXPECT_EQ(g.repos, 2u);
  EXPECT_EQ(g.units, 3u);
  EXPECT_EQ(g.interfaces, 2u);
  // The kind must be the exact text "database" on a resource node: the capitalised one, the number
  // and the unit of that kind are passed over.
  EXPECT_EQ(g.databases, 1u);
  ASSERT_EQ(g.cards.size(), 3u);
  // Cards follow the order in which units were added, not their ids, so z precedes a.
  EXPECT_EQ(g.cards[0].unit, "unit:r:z");
  EXPECT_EQ(g.cards[1].unit, "unit:r:a");
  EXPECT_EQ(g.coverage.size(), 2u);
  EXPECT_EQ(insights(m.g, "2025-01-01"), g);
}

TEST(Insights, RisksOfEveryRuleGradedThenSorted) {
  Map m;
  m.unit("a", {{"framework", "net6.0"}}).unit("b").unit("c").unit("d");
  m.node(NodeType::resource, "resource:db", "db", std::nullopt, {{"kind", "database"}});
  m.link(EdgeType::uses, "unit:r:a", "resource:db")
      .link(EdgeType::uses, "unit:r:b", "resource:db")
      .link(EdgeType::calls, "unit:r:a", "unit:r:c")
      .link(EdgeType::calls, "unit:r:b", "unit:r:c")
      .link(EdgeType::calls, "unit:r:d", "unit:r:c")
      .link(EdgeType::calls, "unit:r:c", "unit:r:d");
  // This must directly follow the links, since back() has to be the call from c to d.
  m.g.edges.back().attrs["via"] = "http://localhost:5000/";
  m.g.findings.push_back(Finding{"js.empty-catch@1", "unit:r:b", "catch {}", Confidence::haute, {}, ev("b.js")});
  const Insights g = insights(m.g, "2025-01-01");
  std::vector<std::pair<std::string_view, std::string_view>> graded;
  for (const Risk& r : g.risks) {
    graded.emplace_back(r.kind, r.severity);
    EXPECT_FALSE(r.severity_basis.empty()) << r.kind;
  }
  // Both chains end at d: a → c → d and b → c → d, as d's call back to c would repeat a unit.
  EXPECT_EQ(graded, (std::vector<std::pair<std::string_view, std::string_view>>{{"base-partagee", "haute"},
                                                                                {"fin-de-support", "haute"},
                                                                                {"chaine-synchrone", "moyenne"},
                                                                                {"chaine-synchrone", "moyenne"},
                                                                                {"cycle-appels", "moyenne"},
                                                                                {"point-de-passage", "moyenne"},
                                                                                {"adresse-figee", "basse"},
                                                                                {"anti-pattern", "basse"}}));
  EXPECT_EQ(g.risks[5].title, "c est appelée par 3 unités");  // equal reach: by title, capitals first
  EXPECT_EQ(g.risks[5].reach, 4u);
}

TEST(Today, UtcDateFromTheClock) {
  using namespace std::chrono;
  const sys_days leap = sys_days{days{19782}};  // 2024-02-29
  EXPECT_EQ(date_of(leap + hours{23} + minutes{59}), "2024-02-29");
  EXPECT_EQ(date_of(leap + days{1}), "2024-03-01");
  EXPECT_EQ(date_of(system_clock::time_point{}), "1970-01-01");
  // Thirty hours before the epoch is 1969-12-30, yet dates before 1970 are held at the first day.
  // Rounding towards zero alone would give 1969-12-31 here.
  EXPECT_EQ(date_of(system_clock::time_point{} - hours{30}), "1970-01-01");
  EXPECT_EQ(date_of(sys_days{days{-1}} + hours{23}), "1970-01-01");
  EXPECT_EQ(today().size(), 10u);
}

}  // namespace
}  // namespace tiravelon::insight
