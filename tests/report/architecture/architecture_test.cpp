// The unit graph, its components and the architecture smells, on hand-built maps.
#include "report/architecture/architecture.hpp"

#include <gtest/gtest.h>

#include <map>

#include "../insight/builder.hpp"

namespace tiravelon::architecture {
namespace {

using insight::testing::ev;
using insight::testing::Map;

// Turns a short key into the full node id of a unit in repository r: id("a") gives "unit:r:a".
// Results are compared with this full form, while smell texts use the short name.
std::string id(std::string_view key) { return "unit:r:" + std::string(key); }

// The units of `m`, each with a card of the kind and size `cards` gives it ("service" and no
// size otherwise).
struct System {
  // The built Units hold pointers to the edges stored here, so every unit and link is added before
  // build() and the System stays in place for as long as its results are read.
  Map m;
  // Kind and line count by full node id. The kind is held as a view, so callers pass string
  // literals.
  std::map<std::string, std::pair<std::string_view, uint64_t>> shape;
  std::vector<insight::Card> cards;
  std::unique_ptr<insight::Ix> ix;
  Units units;

  System& unit(std::string key, std::string_view kind = "service", uint64_t lines = 0) {
    m.unit(key);
    shape[id(key)] = {kind, lines};
    return *this;
  }
  System& link(EdgeType type, std::string_view from, std::string_view to, std::optional<std::string> rule = {}) {
    m.link(type, id(from), id(to), {ev(std::string(from) + ".cs", static_cast<uint32_t>(m.g.edges.size() + 1))},
           std::move(rule));
    return *this;
  }
  const Units& build() {
    // Every node gets a card, not only those added through unit(): for a file node, shape[n.id]
    // creates an entry with an empty kind and 0 lines. Cards are appended, so build() is meant to
    // run once per System.
    for (const Node& n : m.g.nodes) {
      insight::Card c;
      c.unit = n.id;
      c.kind = shape[n.id].first;
      c.lines = shape[n.id].second;
      cards.push_back(c);
    }
    ix = std::make_unique<insight::Ix>(m.g.nodes);
    units = Units::make(m.g, *ix, cards);
    return units;
  }
  // Shortens an id to what follows its last colon, "unit:r:a" to "a", which is the name the smell
  // titles and facts are expected to show.
  NameOf name() const {
    return [](std::string_view unit) { return std::string(unit.substr(unit.rfind(':') + 1)); };
  }
};

// Keeps the wording of the facts in order and drops their edges, which the tests check one by one
// by address.
std::vector<std::string> fact_texts(const Smell& s) {
  std::vector<std::string> out;
  for (const auto& [text, link] : s.facts) out.push_back(text);
  return out;
}

// Covers what is left out as well as what is kept: test code, orchestrators and aggregates are no
// units here, and neither a link from a unit to itself nor one from a left-out unit counts.
TEST(Units, KeepsTheSystemsUnitsAndTheFirstLinkOfEachKind) {
  System s;
  s.unit("a").unit("b").unit("host", "orchestrator").unit("t", "tests").unit("agg", "aggregate");
  s.m.file("a", "a/x.cs").file("b", "b/y.cs");
  s.m.link(EdgeType::imports, "file:r:a/x.cs", "file:r:b/y.cs", {ev("a/x.cs", 1)});  // counts for the units
  s.link(EdgeType::calls, "a", "b")
      .link(EdgeType::calls, "a", "b")
      .link(EdgeType::imports, "b", "a", "csharp.mediatr-dispatch@1")
      .link(EdgeType::depends_on, "b", "a", "csharp.mediatr-dispatch@1")
      .link(EdgeType::calls_async, "b", "a")
      .link(EdgeType::calls, "a", "a")
      .link(EdgeType::calls, "host", "a")
      .link(EdgeType::calls, "t", "a");
  const Units& u = s.build();
  EXPECT_EQ(u.units, (std::set<std::string_view>{"unit:r:a", "unit:r:b"}));
  EXPECT_EQ(u.links.at("unit:r:a").at("unit:r:b"), &s.m.g.edges[0]);  // the file import came first
  EXPECT_EQ(u.deps.at("unit:r:a").at("unit:r:b"), &s.m.g.edges[0]);
  // The second call from a to b is edge 2; the first one stays as the link shown.
  EXPECT_EQ(u.calls.at("unit:r:a").at("unit:r:b"), &s.m.g.edges[1]);
  EXPECT_EQ(u.deps.at("unit:r:b").at("unit:r:a"), &s.m.g.edges[4]);  // depends_on keeps the mediator rule
  // b reaches a only by an import, a dependency and an asynchronous call, and none of these is a
  // synchronous call.
  EXPECT_FALSE(u.calls.contains("unit:r:b"));
  EXPECT_EQ(u.kinds.at("unit:r:host"), "orchestrator");  // left-out units keep their card kind
  // Degrees count distinct units, not edges: three links lead from a to b, yet b has one
  // dependent.
  EXPECT_EQ(u.in_degree("unit:r:b"), 1u);
  EXPECT_EQ(u.in_degree("unit:r:host"), 0u);
  EXPECT_EQ(u.out_degree("unit:r:b"), 1u);
}

// f and g hang off the second ring without a way back, so they belong to no component. The links
// are given starting from c to show that the order of the result comes from the names.
TEST(Components, RingsAndPairsSortedByFirstMemberNeverOneUnit) {
  Relation r;
  Edge e;
  for (auto [from, to] :
       {std::pair{"c", "a"}, {"a", "b"}, {"b", "c"}, {"e", "d"}, {"d", "e"}, {"d", "f"}, {"f", "g"}}) {
    // Only the keys matter to the search, so one Edge serves for all links.
    r[from][to] = &e;
  }
  EXPECT_EQ(components::find(r), (std::vector<std::vector<std::string_view>>{{"a", "b", "c"}, {"d", "e"}}));
  EXPECT_TRUE(components::find({}).empty());
}

// A search that recursed once per unit would go 100,000 calls deep on this chain.
TEST(Components, AChainOfAHundredThousandUnitsNeedsNoDeepStack) {
  std::vector<std::string> names;
  for (int i = 0; i < 100000; ++i) names.push_back(fmt::format("u{:06}", i));
  Relation r;
  Edge e;
  for (size_t i = 0; i + 1 < names.size(); ++i) r[names[i]][names[i + 1]] = &e;
  // The closing link turns the chain into one ring; without it each unit would stand alone and
  // nothing would be found.
  r[names.back()][names.front()] = &e;
  const auto found = components::find(r);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size(), names.size());
}

// The ring is a, b, c. The call from a to d leaves it and never returns, so d is absent, and the
// x-y and d-x loops are made of asynchronous calls and dependencies, which do not close a cycle
// here.
TEST(CallCycles, OneSmellPerComponentWithTheCallsInsideIt) {
  System s;
  s.unit("a").unit("b").unit("c").unit("d").unit("x").unit("y");
  s.link(EdgeType::calls, "a", "b")
      .link(EdgeType::calls, "b", "c")
      .link(EdgeType::calls, "c", "a")
      .link(EdgeType::calls, "a", "c")
      .link(EdgeType::calls, "a", "d")
      .link(EdgeType::calls_async, "x", "y")
      .link(EdgeType::calls_async, "y", "x")
      .link(EdgeType::depends_on, "d", "x")
      .link(EdgeType::depends_on, "x", "d");
  const std::vector<Smell> smells = call_cycles(s.build(), s.name());
  ASSERT_EQ(smells.size(), 1u);
  EXPECT_EQ(smells[0].title, "Cycle d'appels synchrones entre a, b, c");
  EXPECT_EQ(smells[0].units, (std::vector<std::string>{id("a"), id("b"), id("c")}));
  EXPECT_EQ(fact_texts(smells[0]),
            (std::vector<std::string>{"a appelle b et attend sa réponse", "a appelle c et attend sa réponse",
                                      "b appelle c et attend sa réponse", "c appelle a et attend sa réponse"}));
  // Facts are sorted by caller, then callee, so the fourth link added, a to c, comes second.
  EXPECT_EQ(smells[0].facts[1].second, &s.m.g.edges[3]);
  EXPECT_EQ(smells[0].kind, "cycle-appels");
  EXPECT_FALSE(smells[0].source.has_value());
}

TEST(UnstableDependencies, LessStableShareAboveThirtyPercent) {
  // u: 2 dependents, dependencies p, q, r. p: u only dependent, 2 dependencies; q: 3 dependents;
  // r: 1 dependent, 1 dependency.
  System s;
  for (const char* k : {"u", "d1", "d2", "p", "q", "r", "p1", "p2", "q1", "q2", "r1"}) s.unit(k);
  // Instability is dependencies divided by dependents plus dependencies: u has 3 / 5 = 60 %, p 2 /
  // 3 = 67 %, q 0 / 3 = 0 % and r 1 / 2 = 50 %. Only p is less stable than u, and 1 of 3 is above
  // the 30 % limit.
  s.link(EdgeType::depends_on, "d1", "u").link(EdgeType::depends_on, "d2", "u");
  s.link(EdgeType::depends_on, "u", "p").link(EdgeType::depends_on, "u", "q").link(EdgeType::depends_on, "u", "r");
  s.link(EdgeType::depends_on, "p", "p1").link(EdgeType::depends_on, "p", "p2");
  s.link(EdgeType::depends_on, "q1", "q").link(EdgeType::depends_on, "q2", "q");
  s.link(EdgeType::depends_on, "r", "r1");
  const std::vector<Smell> smells = unstable_dependencies(s.build(), s.name());
  ASSERT_EQ(smells.size(), 1u);
  EXPECT_EQ(smells[0].title, "u dépend de 1 sur 3 unités moins stables qu'elle");
  EXPECT_EQ(fact_texts(smells[0]), (std::vector<std::string>{"u : instabilité 60 % (2 dépendant(s), 3 dépendance(s))",
                                                             "u dépend de p (instabilité 67 %)"}));
  // The first fact is a figure computed from all the links of u, so no single edge backs it.
  EXPECT_EQ(smells[0].facts[0].second, nullptr);
  EXPECT_EQ(smells[0].facts[1].second, &s.m.g.edges[2]);
  EXPECT_EQ(smells[0].units, std::vector<std::string>{id("u")});
  EXPECT_EQ(smells[0].source, SMELL_CATALOGUE);
}

// The limit is strict: 3 of 10 is exactly 30 % and gives no smell, 4 of 10 does. Each count gets a
// fresh System.
TEST(UnstableDependencies, ThreeOutOfTenIsNotEnoughFourIs) {
  for (int unstable : {3, 4}) {
    System s;
    s.unit("u").unit("d");
    s.link(EdgeType::depends_on, "d", "u");
    for (int i = 0; i < 10; ++i) {
      const std::string v = fmt::format("v{}", i);
      s.unit(v);
      s.link(EdgeType::depends_on, "u", v);
      // A dependency of its own makes v (1 dependent, 1 dependency) less stable than u (10/11);
      // a second dependent keeps it stable.
      if (i < unstable) {
        // With eleven dependencies and one dependent, v stands at 11/12, about 91.7 %, just above
        // the 90.9 % of u. The other v units have no dependency and stay at 0 %.
        for (int k = 0; k < 11; ++k) {
          s.unit(fmt::format("{}x{}", v, k));
          s.link(EdgeType::depends_on, v, fmt::format("{}x{}", v, k));
        }
      }
    }
    const auto smells = unstable_dependencies(s.build(), s.name());
    // Counts only the smells that start with u, so the check says nothing about the helper units.
    EXPECT_EQ(std::count_if(smells.begin(), smells.end(), [](const Smell& x) { return x.units[0] == "unit:r:u"; }),
              unstable == 4 ? 1 : 0)
        << unstable;
  }
}

// Only app and svc qualify. shared has a second dependent, lib2 is itself a library, odd and t are
// of kinds that do not count, and the link from lib2 to svc is a call, not a compile-time
// dependency, so svc still has lib as its only dependent.
TEST(Layering, LibraryOnADeployableUnitOnlyItDependsOn) {
  System s;
  s.unit("lib", "library")
      .unit("svc")
      .unit("app", "app")
      .unit("shared", "worker")
      .unit("other")
      .unit("lib2", "library");
  s.unit("odd", "unknown").unit("t", "tests");
  s.link(EdgeType::depends_on, "lib", "svc")
      .link(EdgeType::imports, "lib", "app")
      .link(EdgeType::depends_on, "lib", "shared")
      .link(EdgeType::depends_on, "other", "shared")
      .link(EdgeType::depends_on, "lib", "lib2")
      .link(EdgeType::depends_on, "lib", "odd")
      .link(EdgeType::depends_on, "lib", "t")
      .link(EdgeType::calls, "lib2", "svc");
  const auto smells = layering(s.build(), s.name());
  ASSERT_EQ(smells.size(), 1u);
  EXPECT_EQ(smells[0].title, "La bibliothèque lib dépend de app, svc");
  // The library comes first, then its targets by name, although svc was linked before app.
  EXPECT_EQ(smells[0].units, (std::vector<std::string>{id("lib"), id("app"), id("svc")}));
  EXPECT_EQ(fact_texts(smells[0]),
            (std::vector<std::string>{"lib (library) dépend à la compilation de app (app)",
                                      "lib (library) dépend à la compilation de svc (service)"}));
  EXPECT_EQ(smells[0].kind, "violation-de-couches");
}

TEST(Median, OddEvenAndEmpty) {
  // The input need not be sorted: in order it is 0, 0, 3, 5, and the two middle values average to
  // 1.5.
  EXPECT_EQ(median({0, 5, 0, 3}), 1.5);
  EXPECT_EQ(median({4}), 4.0);
  EXPECT_EQ(median({}), 0.0);
}

TEST(Hubs, BalancedDegreesAboveTheMedians) {
  System s;
  s.unit("hub").unit("a").unit("b").unit("c");
  // Each pass adds the outgoing link and then the incoming one, so even edge indexes leave hub and
  // odd ones enter it. hub ends with 3 and 3, the others with 1 and 1, which puts both medians at
  // 1.
  for (const char* k : {"a", "b", "c"}) s.link(EdgeType::depends_on, "hub", k).link(EdgeType::depends_on, k, "hub");
  const auto smells = hub_like(s.build(), s.name());
  ASSERT_EQ(smells.size(), 1u);
  EXPECT_EQ(smells[0].title, "hub concentre 3 dépendants et 3 dépendances");
  EXPECT_EQ(fact_texts(smells[0]),
            (std::vector<std::string>{"3 dépendant(s) et 3 dépendance(s) ; médianes du système : 1 et 1",
                                      "a dépend de hub", "b dépend de hub", "c dépend de hub", "hub dépend de a",
                                      "hub dépend de b", "hub dépend de c"}));
  // After the figures come the dependents, then the dependencies, so fact 1 is the link from a to
  // hub, edge 1.
  EXPECT_EQ(smells[0].facts[1].second, &s.m.g.edges[1]);
  EXPECT_EQ(smells[0].kind, "dependance-en-etoile");

  // Three units can hold no hub; six dependents and three dependencies are not balanced.
  System three;
  three.unit("a").unit("b").unit("c");
  three.link(EdgeType::depends_on, "a", "b").link(EdgeType::depends_on, "b", "a");
  EXPECT_TRUE(hub_like(three.build(), three.name()).empty());
  // hub is above both medians here, 6 dependents against 0 and 3 dependencies against 1, so it is
  // the gap between its own two degrees that rules it out.
  System lopsided;
  lopsided.unit("hub");
  for (int i = 0; i < 6; ++i) {
    lopsided.unit(fmt::format("in{}", i));
    lopsided.link(EdgeType::depends_on, fmt::format("in{}", i), "hub");
  }
  for (int i = 0; i < 3; ++i) {
    lopsided.unit(fmt::format("out{}", i));
    lopsided.link(EdgeType::depends_on, "hub", fmt::format("out{}", i));
  }
  EXPECT_TRUE(hub_like(lopsided.build(), lopsided.name()).empty());
}

// The share is 50000 / 54000, rounded to 93 %. The four equal sizes put both quartiles at 1000, so
// the interquartile range is 0 and the threshold falls to 1000.
TEST(GodComponents, ExtremeLargeAndAShareOfTheCode) {
  System s;
  for (const char* k : {"a", "b", "c", "d"}) s.unit(k, "service", 1000);
  s.unit("big", "service", 50000).unit("nosize");
  const auto smells = god_components(s.build(), s.name());
  ASSERT_EQ(smells.size(), 1u);
  EXPECT_EQ(smells[0].title, "big concentre 93 % du code (50000 lignes, 50 fois la taille médiane)");
  EXPECT_EQ(fact_texts(smells[0]),
            (std::vector<std::string>{
                "50000 lignes de code sur 54000 ; médiane 1000, seuil de valeur extrême 1000 (Q3 + 3 × écart "
                "interquartile)"}));
  EXPECT_EQ(smells[0].kind, "composant-fourre-tout");

  // Each of the first three cases fails one condition or more; the last passes with exactly 5,000
  // lines, so that minimum is inclusive.
  std::pair<std::vector<uint64_t>, size_t> cases[] = {
      {{1000, 1000, 1000, 4999}, 0},          // under 5,000 lines
      {{1000, 1000, 1000, 50000}, 0},         // four sizes: the threshold is the largest
      {std::vector<uint64_t>(120, 1000), 0},  // extreme, but under 15 % of the code
      {{100, 100, 100, 100, 5000}, 1},
  };
  // Adds the large unit to the 120 equal ones, which the count constructor cannot do: 20000 of
  // 140000 lines is 14.3 %.
  cases[2].first.push_back(20000);
  for (const auto& [sizes, want] : cases) {
    System t;
    for (size_t i = 0; i < sizes.size(); ++i) t.unit(fmt::format("u{}", i), "service", sizes[i]);
    // The last size is different in each case, so printing it tells which one failed.
    EXPECT_EQ(god_components(t.build(), t.name()).size(), want) << sizes.back();
  }
}

}  // namespace
}  // namespace tiravelon::architecture
