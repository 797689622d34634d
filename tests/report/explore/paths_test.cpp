// The possible routes between the units of two elements, the unit-level link table, and the bounds
// of the route enumeration both modes share.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "report/explore/search.hpp"
#include "maps.hpp"

namespace tiravelon::explore {
namespace {

using testing::ev;
using testing::LangScope;
using testing::Map;
using testing::lengths;
using testing::must;
using testing::shop;

// Keeps what follows the last colon, so "unit:r:a" gives "a" and "endpoint:r:b:GET /x" gives "GET
// /x". An id without a colon comes back whole, because npos + 1 wraps to 0.
std::string local(const std::string& id) { return id.substr(id.rfind(':') + 1); }

/// Each route as the local names of its ends: "a>b>c".
std::vector<std::string> ends_of(const Paths& p) {
  std::vector<std::string> out;
  for (const Route& r : p.routes) {
    // A route may have no hops, and front() on an empty one is undefined, so it becomes "".
    // Otherwise the start comes from the first hop and the rest from the `to` of each hop; a gap
    // between two hops would not show.
    std::string s = r.empty() ? "" : local(r.front().from);
    for (const Hop& h : r) s += ">" + local(h.to);
    out.push_back(s);
  }
  return out;
}


// The file is given by id and the endpoint by its label, and both resolve to unit a. The answer is
// one empty route, which is not the same as no route: the start is already the end.
TEST(Paths, TwoElementsOfOneUnitGiveOneRouteWithoutHops) {
  Map m;
  m.unit("a").file("a", "a/x.ts").endpoint("a", "GET /x");
  const Paths p = must(paths(m.g, "file:r:a/x.ts", "GET /x", false));
  EXPECT_EQ(p.mode, "possible");
  EXPECT_EQ(p.from, "unit:r:a");
  EXPECT_EQ(p.to, "unit:r:a");
  ASSERT_EQ(p.routes.size(), 1u);
  EXPECT_TRUE(p.routes[0].empty());
}

TEST(Paths, AMessageRunsFromTheTopicToItsConsumer) {
  Map m;
  m.unit("a").unit("b").node(NodeType::topic, "topic:r:paid", "paid");
  // Both links point at the topic, the consumer's too. The route must therefore walk the consumes
  // link backwards, from the topic to b, or a message would never arrive anywhere.
  m.link(EdgeType::publishes, "unit:r:a", "topic:r:paid", {ev("a/p.cs", 3)})
      .link(EdgeType::consumes, "unit:r:b", "topic:r:paid", {ev("b/c.cs", 4)});
  const Paths p = must(paths(m.g, "a", "b", false));
  ASSERT_EQ(p.routes.size(), 1u);
  ASSERT_EQ(p.routes[0].size(), 2u);
  const Hop& second = p.routes[0][1];
  EXPECT_EQ(second.from, "topic:r:paid");
  EXPECT_EQ(second.to, "unit:r:b");
  EXPECT_EQ(second.kind, "consumes");
  EXPECT_EQ(second.step, "consomme");
  EXPECT_EQ(second.what, "paid est consommé par b");
  // The hop keeps the evidence of the link it came from, even though its direction is reversed.
  EXPECT_EQ(second.evidence, std::vector{ev("b/c.cs", 4)});
}

// a and b share only the database, and the one other way from a to b is the import of c followed
// by c's dependency on b. The flag passed to paths decides whether that second way counts.
TEST(Paths, ResourcesEndRoutesAndCodeDependenciesCountOnlyWhenAsked) {
  Map m;
  m.unit("a").unit("b").unit("c").node(NodeType::resource, "resource:r:db", "db");
  m.node(NodeType::package, "pkg:npm:left-pad", "left-pad");
  m.link(EdgeType::uses, "unit:r:a", "resource:r:db")
      .link(EdgeType::uses, "unit:r:b", "resource:r:db")
      .link(EdgeType::depends_on, "unit:r:a", "pkg:npm:left-pad")
      .link(EdgeType::imports, "unit:r:a", "unit:r:c")
      .link(EdgeType::depends_on, "unit:r:c", "unit:r:b");
  EXPECT_TRUE(must(paths(m.g, "a", "b", false)).routes.empty());  // not through the database
  const Paths code = must(paths(m.g, "a", "b", true));
  EXPECT_TRUE(code.code);
  EXPECT_EQ(ends_of(code), std::vector<std::string>{"a>c>b"});
  EXPECT_EQ(code.routes[0][0].what, "importe du code de c");
}

TEST(Paths, ACallToAnInterfaceIsPreciseAndNamesIt) {
  Map m;
  m.unit("a").unit("b").unit("c").endpoint("b", "GET /x");
  // The link targets an endpoint of b, but the hop has to end at the unit b. The interface
  // survives only in `precise` and in the sentence of the hop.
  m.link(EdgeType::calls, "unit:r:a", "endpoint:r:b:GET /x", {ev("a/x.ts", 2)})
      .link(EdgeType::calls, "unit:r:a", "unit:r:c")
      .link(EdgeType::calls, "unit:r:a", "unit:r:b")  // a later link between the same units adds nothing
      .link(EdgeType::calls, "unit:r:c", "unit:r:b");
  const Paths p = must(paths(m.g, "a", "b", false));
  // The shorter route comes first. This is an ASSERT because the lines below index both routes and
  // would read out of range if one were missing.
  ASSERT_EQ(ends_of(p), (std::vector<std::string>{"a>b", "a>c>b"}));
  EXPECT_TRUE(p.routes[0][0].precise);
  EXPECT_EQ(p.routes[0][0].to, "unit:r:b");
  EXPECT_EQ(p.routes[0][0].what, "appelle GET /x");
  EXPECT_FALSE(p.routes[1][0].precise);
  EXPECT_EQ(p.routes[1][0].what, "appelle c");
}

/// A chain of `hops` calls from unit "s" to unit "e" through units named `prefix` 1, 2, ….
void chain(Map& m, const std::string& prefix, size_t hops) {
  // chain(m, "a", 3) links s to a1, a1 to a2 and a2 to e, while one hop links s straight to e. It
  // adds links only; the units must be made by the caller.
  std::string from = "s";
  for (size_t i = 1; i <= hops; ++i) {
    const std::string to = i == hops ? "e" : prefix + std::to_string(i);
    m.link(EdgeType::calls, "unit:r:" + from, "unit:r:" + to);
    from = to;
  }
}

// Each pair is a prefix and a number of hops. Prefixes must differ, or two chains would share
// their middle units and form other routes. A chain of n hops needs n - 1 units between s and e,
// hence the strict bound of the inner loop.
Map chains(std::vector<std::pair<std::string, size_t>> lengths) {
  Map m;
  m.unit("s").unit("e");
  for (const auto& [prefix, hops] : lengths) {
    for (size_t i = 1; i < hops; ++i) m.unit(prefix + std::to_string(i));
    chain(m, prefix, hops);
  }
  return m;
}

TEST(Paths, DepthIsOneMoreThanTheShortestAndAtMostSix) {
  // The shortest route has 5 hops, so 6 are allowed and both chains are found.
  EXPECT_EQ(lengths(must(paths(chains({{"a", 5}, {"b", 6}}).g, "s", "e", false))), (std::vector<size_t>{5, 6}));
  // One more than 6 would be 7, but the cap of six wins and the second chain is left out.
  EXPECT_EQ(lengths(must(paths(chains({{"a", 6}, {"b", 7}}).g, "s", "e", false))), (std::vector<size_t>{6}));
  // Shortest 2 allows 3, so the chain of 4 is dropped although it is far below six.
  EXPECT_EQ(lengths(must(paths(chains({{"a", 2}, {"b", 4}}).g, "s", "e", false))), (std::vector<size_t>{2}));
  // The only route has 7 hops. Past the cap the result is an empty list, not an error.
  EXPECT_TRUE(must(paths(chains({{"a", 7}}).g, "s", "e", false)).routes.empty());
}

TEST(Paths, ThirtyEqualRoutesStopAtTwentyAndKeepTheFirstFiveFound) {
  Map m;
  m.unit("s").unit("e");
  // Counting from 10 to 39 gives names of equal width, so their text order is also their numeric
  // order and the expected first five do not depend on which of the two is used.
  for (int i = 10; i < 40; ++i) {
    const std::string mid = "m" + std::to_string(i);
    m.unit(mid).link(EdgeType::calls, "unit:r:s", "unit:r:" + mid).link(EdgeType::calls, "unit:r:" + mid, "unit:r:e");
  }
  EXPECT_EQ(ends_of(must(paths(m.g, "s", "e", false))),
            (std::vector<std::string>{"s>m10>e", "s>m11>e", "s>m12>e", "s>m13>e", "s>m14>e"}));
}

TEST(Paths, AnEndThatNamesNothingIsNotFoundTheStartFirst) {
  Map m;
  m.unit("a");
  // When both ends are unknown, as with "x" and "y", the message names the start. Blank queries
  // are errors too and are echoed untrimmed: two spaces between the quote marks' own spaces make
  // four.
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"nothing", "a"}, "« nothing » introuvable"},
      {{"a", "gone"}, "« gone » introuvable"},
      {{"x", "y"}, "« x » introuvable"},
      {{"", "a"}, "«  » introuvable"},
      {{"a", "  "}, "«    » introuvable"},
  };
  for (const auto& [queries, message] : cases) {
    for (bool flux : {false, true}) {
      // Both modes must resolve their ends alike, so each case runs through flows and paths and
      // expects the same message.
      auto p = flux ? flows(m.g, queries.first, queries.second) : paths(m.g, queries.first, queries.second, false);
      ASSERT_FALSE(p.has_value());
      EXPECT_EQ(p.error().message(), message);
    }
  }
}

TEST(Links, OnePerTypeUnitAndTargetWithTheFirstEvidence) {
  Map m;
  m.unit("a").unit("b").file("a", "a/1.ts").file("a", "a/2.ts").endpoint("b", "GET /x").endpoint("b", "GET /y");
  m.node(NodeType::resource, "resource:r:db", "db").node(NodeType::package, "pkg:npm:x", "x");
  m.link(EdgeType::calls, "file:r:a/1.ts", "endpoint:r:b:GET /x", {ev("a/1.ts", 1)})
      .link(EdgeType::calls, "file:r:a/2.ts", "endpoint:r:b:GET /y", {ev("a/2.ts", 2)})
      .link(EdgeType::uses, "file:r:a/1.ts", "resource:r:db", {ev("a/1.ts", 3)})
      .link(EdgeType::uses, "file:r:a/2.ts", "resource:r:db", {ev("a/2.ts", 4)})
      .link(EdgeType::exposes, "unit:r:b", "endpoint:r:b:GET /x")
      .link(EdgeType::depends_on, "unit:r:a", "pkg:npm:x")
      .link(EdgeType::imports, "file:r:a/1.ts", "file:r:a/2.ts")  // within one unit
      .link(EdgeType::imports, "file:r:a/2.ts", "file:r:b/z.ts");  // a file of no unit
  const Links got = links(m.g);
  // Each row pairs the key (type, unit, target) with the two labels and the evidence. Exposes, the
  // package dependency and the import inside unit a leave no row; a file that belongs to no unit
  // stands for itself, under its path.
  const Links want = {
      {{"calls", "unit:r:a", "endpoint:r:b:GET /x"}, {"a", "GET /x", {ev("a/1.ts", 1)}}},
      {{"calls", "unit:r:a", "endpoint:r:b:GET /y"}, {"a", "GET /y", {ev("a/2.ts", 2)}}},
      {{"imports", "unit:r:a", "file:r:b/z.ts"}, {"a", "b/z.ts", {}}},
      {{"uses", "unit:r:a", "resource:r:db"}, {"a", "db", {ev("a/1.ts", 3)}}},
  };
  EXPECT_EQ(got, want);
}

TEST(PathsMarkdown, RoutesOrTheSentenceOfEachModeForNone) {
  Map m;
  m.unit("a").unit("b").file("a", "a/x.ts");
  // The file resolves to its unit a, so this is the route without hops, and the title names a on
  // both sides. It is built before the language changes and rendered again afterwards.
  const Paths same = must(paths(m.g, "a", "file:r:a/x.ts", false));
  EXPECT_EQ(paths_markdown(same),
            "# Comment a atteint a\n\n"
            "Mode dépendances possibles : liens entre unités, sans preuve que l'un déclenche l'autre.\n\n"
            "## Chemin 1 (0 étape(s))\n\n\n");
  // Nothing links a and b. Without code dependencies the sentence suggests following them; with
  // them it must not suggest what was already done.
  EXPECT_TRUE(paths_markdown(must(paths(m.g, "a", "b", false)))
                  .ends_with("l'autre.\n\nAucun chemin d'exécution trouvé (appels, messages, bases). Essayez en "
                             "suivant aussi les dépendances de code.\n"));
  EXPECT_TRUE(paths_markdown(must(paths(m.g, "a", "b", true)))
                  .ends_with("\n\nAucun chemin trouvé, même en suivant les dépendances de code.\n"));
  EXPECT_EQ(paths_markdown(must(flows(m.g, "a", "b"))),
            "# Comment a atteint b\n\n"
            "Mode flux : chaque étape part du code atteint par l'étape précédente (gestionnaire de l'interface "
            "appelée ou du message consommé, puis ses imports).\n\n"
            "Aucun flux prouvé. Le mode « dépendances possibles » peut montrer des liens indirects.\n");
  // In English the title and the flux sentence are translated, the rest stays as it is.
  LangScope en(Lang::en);
  EXPECT_EQ(paths_markdown(must(flows(m.g, "a", "b"))),
            "# How a reaches b\n\n"
            "Mode flux : chaque étape part du code atteint par l'étape précédente (gestionnaire de l'interface "
            "appelée ou du message consommé, puis ses imports).\n\n"
            "No proven flow. The “possible dependencies” mode can show indirect links.\n");
  EXPECT_TRUE(paths_markdown(same).ends_with("\n\n## Chemin 1 (0 étape(s))\n\n\n"));
}

TEST(PathsMarkdown, GoldenReportsOfTheShop) {
  const Paths possible = must(paths(shop().g, "web", "postgres", false));
  testing::expect_golden(paths_markdown(possible), "shop.path-possible.fr.md");
  testing::expect_golden(to_json(possible, JsonLayout::pretty) + "\n", "shop.path-possible.fr.json");
  const Paths flux = must(flows(shop().g, "web", "worker"));
  testing::expect_golden(paths_markdown(flux), "shop.path-flux.fr.md");
  testing::expect_golden(to_json(flux, JsonLayout::pretty) + "\n", "shop.path-flux.fr.json");
  // The scope changes the language until the test ends, so it has to come after the French
  // reports.
  LangScope en(Lang::en);
  testing::expect_golden(paths_markdown(must(flows(shop().g, "web", "worker"))), "shop.path-flux.en.md");
}

// However many steps lead into the end from one key, the enumeration records 20 routes at most.
TEST(Enumerate, RecordsAtMostTwentyRoutesAndSpendsAtMostItsBudget) {
  Steps steps;
  // The 10,000 keys differ but each hop leads to "e", so every one of them would be a route of a
  // single step.
  for (int i = 0; i < 10'000; ++i) {
    Hop h;
    h.to = "e";
    steps["s|"].emplace(fmt::format("e|{:05}", i), h);
  }
  const auto routes = search::enumerate(steps, "s|", "e", 1, search::Keys::states, false);
  EXPECT_EQ(routes.size(), search::MAX_ROUTES);

  // A complete graph of 40 keys: the budget ends the search long before its routes do.
  Steps dense;
  for (int a = 0; a < 40; ++a) {
    for (int b = 0; b < 40; ++b) {
      if (a != b) dense[fmt::format("k{:02}", a)].emplace(fmt::format("k{:02}", b), Hop{});
    }
  }
  // No key is named "none", so no route can be recorded and the route limit cannot stop the
  // search. Routes of six steps without a repeated key number 39·38·37·36·35·34, about 2.3
  // billion; only the budget makes this call return soon.
  EXPECT_TRUE(search::enumerate(dense, "k00", "none", 6, search::Keys::elements, true).empty());
}

}  // namespace
}  // namespace tiravelon::explore
