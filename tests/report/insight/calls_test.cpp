// Choke points, chatty interfaces and synchronous call chains.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "builder.hpp"
#include "report/insight/risks.hpp"

namespace tiravelon::insight {
namespace {

using testing::ev;
using testing::Map;
using testing::texts;

// Builds maps of calling units and checks the risks that the three call rules draw from them.
// call_risks runs the rules in a fixed order over one index, so a test sees all their risks
// together and has to filter out those it does not want. The chain search is also tested directly
// on tables of call pairs: against a plain enumeration on random graphs, then on graphs far too
// large to enumerate, where the expected chains are worked out by counting.
std::string u(std::string_view key) { return "unit:r:" + std::string(key); }

// The risks of the call rules over `m`, in the guide's order: choke points, chains, chatty.
std::vector<Risk> call_risks(const Map& m) {
  // The index comes first because the relations, the test units and the tables are all built on
  // it. All of them are gone on return, and callers often pass a temporary map, so the texts read
  // from a risk later must be its own.
  const Ix ix(m.g.nodes);
  const Prepared rel = prepare(m.g, ix);
  const TestUnits tests(ix, rel);
  std::vector<Risk> risks;
  choke_points(
      ix, rel, [&](std::string_view id) { return ix.name(id); }, risks);
  // One pass gives two tables: unit-to-unit calls for the chains, and the endpoints called for the
  // chatty interfaces.
  const CallTables tables = call_tables(m.g, ix, tests);
  sync_chains_risks(tables.calls, ix, risks);
  chatty_interfaces(tables.endpoints, ix, risks);
  return risks;
}

std::vector<std::string_view> kinds(const std::vector<Risk>& risks) {
  std::vector<std::string_view> out;
  for (const Risk& r : risks) out.push_back(r.kind);
  return out;
}

TEST(ChokePoints, ThreeDistinctCallingUnitsWhateverTheLinks) {
  Map m;
  m.unit("c").unit("a").unit("b").unit("OrdersTests").unit("two").unit("x").unit("y").file("c", "c/self.cs");
  m.endpoint("c", "GET /c");
  m.link(EdgeType::calls, u("a"), "endpoint:r:c:GET /c", {ev("a.cs", 2)})
      .link(EdgeType::calls, u("a"), u("c"), {ev("a.cs", 9)})
      .link(EdgeType::publishes, u("b"), u("c"))
      .link(EdgeType::calls_async, u("OrdersTests"), u("c"), {ev("t.cs")})
      .link(EdgeType::calls, "file:r:c/self.cs", u("c"))
      .link(EdgeType::depends_on, u("y"), u("c"))
      .link(EdgeType::publishes, u("y"), "topic:orders");
  // Forty links but two callers, x and y: the rule counts units, not links, so "two" stays below
  // the threshold of three.
  for (int i = 0; i < 20; ++i) m.link(EdgeType::calls, u("x"), u("two")).link(EdgeType::calls, u("y"), u("two"));
  const std::vector<Risk> risks = call_risks(m);
  ASSERT_EQ(kinds(risks), std::vector<std::string_view>{"point-de-passage"});
  EXPECT_EQ(risks[0].title, "c est appelée par 3 unités");
  EXPECT_EQ(risks[0].subjects, std::vector<std::string>{u("c")});
  // The facts follow the order of the ids, where capitals sort first. The test unit counts as a
  // caller here, while c's own file and y's depends_on do not.
  EXPECT_EQ(texts(risks[0].facts), (std::vector<std::string>{"OrdersTests l'appelle", "a l'appelle", "b l'appelle"}));
  EXPECT_EQ(risks[0].facts[1].evidence, std::vector<Evidence>{ev("a.cs", 2)});
  EXPECT_TRUE(risks[0].facts[2].evidence.empty());
}

TEST(ChattyInterfaces, FiveDistinctEndpointsOfOneUnitBySynchronousCalls) {
  Map m;
  m.unit("a").unit("b").unit("c").unit("ATests");
  for (int i = 0; i < 5; ++i) m.endpoint("c", fmt::format("* /e{}", i));
  for (int i = 0; i < 5; ++i) {
    const std::string e = fmt::format("endpoint:r:c:* /e{}", i);
    m.link(EdgeType::calls, u("b"), e, {ev("b.cs", static_cast<uint32_t>(i + 1))})
        .link(EdgeType::calls, u("b"), e, {ev("b.cs", 99)})
        .link(EdgeType::calls, u("ATests"), e);
    // a reaches only four through synchronous calls that count
    if (i < 4) {
      m.link(EdgeType::calls, u("a"), e);
    } else {
      // The fifth endpoint is reached by an asynchronous call, by a copy of it turned into a
      // synchronous call of the startup phase, and the unit itself by a direct call. None of these
      // adds a fifth interface for a.
      m.link(EdgeType::calls_async, u("a"), e);
      m.g.edges.emplace_back(m.g.edges.back());
      m.g.edges.back().type = EdgeType::calls;
      m.g.edges.back().attrs["phase"] = "démarrage (annuaire)";
      m.link(EdgeType::calls, u("a"), u("c"));
    }
  }
  std::vector<Risk> risks = call_risks(m);
  // c also has three callers, a, b and ATests, which makes it a choke point; that risk is set
  // aside here.
  std::erase_if(risks, [](const Risk& r) { return r.kind != "interface-bavarde"; });
  ASSERT_EQ(risks.size(), 1u);
  EXPECT_EQ(risks[0].title, "b appelle 5 interfaces distinctes de c");
  EXPECT_EQ(risks[0].subjects, (std::vector<std::string>{u("b"), u("c")}));
  EXPECT_EQ(texts(risks[0].facts)[0], "b → * /e0");  // the endpoint's own name
  EXPECT_EQ(risks[0].facts[4].evidence, std::vector<Evidence>{ev("b.cs", 5)});
}

// A map of units `keys` with one synchronous call per pair of `calls`, in order.
Map called(std::vector<std::string> keys, std::vector<std::pair<std::string, std::string>> calls) {
  Map m;
  for (const std::string& k : keys) m.unit(k);
  uint32_t line = 0;
  for (const auto& [a, b] : calls) m.link(EdgeType::calls, u(a), u(b), {ev(a + ".go", ++line)});
  return m;
}

TEST(SyncChains, TitlesSubjectsAndFactsOfAGroup) {
  const std::vector<Risk> one = call_risks(called({"a", "b", "c"}, {{"a", "b"}, {"b", "c"}}));
  ASSERT_EQ(one.size(), 1u);
  // Levels count units, not calls: two calls in a row make three levels.
  EXPECT_EQ(one[0].title, "Chaîne d'appels synchrones sur 3 niveaux : a → b → c");
  EXPECT_EQ(one[0].subjects, (std::vector<std::string>{u("a"), u("b"), u("c")}));
  EXPECT_EQ(texts(one[0].facts),
            (std::vector<std::string>{"a appelle b et attend sa réponse", "b appelle c et attend sa réponse"}));
  EXPECT_EQ(one[0].facts[1].evidence, std::vector<Evidence>{ev("b.go", 2)});

  const std::vector<Risk> fork = call_risks(called({"a", "b", "c", "d"}, {{"a", "b"}, {"b", "d"}, {"b", "c"}}));
  ASSERT_EQ(fork.size(), 1u);
  // Two chains, a → b → c and a → b → d, differ in their last unit alone and become one risk. The
  // ends are sorted, though the call to d was added first, and the shared call a → b is stated
  // once, hence three facts.
  EXPECT_EQ(fork[0].title, "Chaîne d'appels synchrones sur 3 niveaux : a → b → {c, d}");
  EXPECT_EQ(fork[0].subjects, (std::vector<std::string>{u("a"), u("b"), u("c"), u("d")}));
  EXPECT_EQ(fork[0].facts.size(), 3u);
  EXPECT_TRUE(call_risks(called({"a", "b"}, {{"a", "b"}})).empty());
}

TEST(SyncChains, WhatStartsExtendsAndEndsAChain) {
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> calls;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"a pure cycle has no root", {{"a", "b"}, {"b", "c"}, {"c", "a"}}, {}},
      {"the walk stops where a unit is on the path",
       {{"a", "b"}, {"b", "c"}, {"c", "b"}},
       {"Chaîne d'appels synchrones sur 3 niveaux : a → b → c"}},
      {"longest first, then by ids",
       {{"x", "y"}, {"y", "z"}, {"b", "c"}, {"c", "d"}, {"d", "e"}},
       {"Chaîne d'appels synchrones sur 4 niveaux : b → c → d → e",
        "Chaîne d'appels synchrones sur 3 niveaux : x → y → z"}},
      {"a line of ten keeps its first eight",
       {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}, {"e", "f"}, {"f", "g"}, {"g", "h"}, {"h", "i"}, {"i", "j"}},
       {"Chaîne d'appels synchrones sur 8 niveaux : a → b → c → d → e → f → g → h"}},
      {"six roots give five risks",
       {{"a1", "b1"},
        {"b1", "c1"},
        {"a2", "b2"},
        {"b2", "c2"},
        {"a3", "b3"},
        {"b3", "c3"},
        {"a4", "b4"},
        {"b4", "c4"},
        {"a5", "b5"},
        {"b5", "c5"},
        {"a6", "b6"},
        {"b6", "c6"}},
       {"Chaîne d'appels synchrones sur 3 niveaux : a1 → b1 → c1",
        "Chaîne d'appels synchrones sur 3 niveaux : a2 → b2 → c2",
        "Chaîne d'appels synchrones sur 3 niveaux : a3 → b3 → c3",
        "Chaîne d'appels synchrones sur 3 niveaux : a4 → b4 → c4",
        "Chaîne d'appels synchrones sur 3 niveaux : a5 → b5 → c5"}},
  };
  for (const Case& c : cases) {
    std::set<std::string> keys;
    // A unit may appear in several calls; the set names it once, so that the map gets one node for
    // it.
    for (const auto& [a, b] : c.calls) keys.insert({a, b});
    std::vector<std::string> titles;
    // No unit in these cases has three callers and there are no endpoints, so every title returned
    // belongs to a chain.
    for (const Risk& r : call_risks(called({keys.begin(), keys.end()}, c.calls))) titles.push_back(r.title);
    EXPECT_EQ(titles, c.titles) << c.what;
  }
}

TEST(SyncChains, TestCallersStartupCallsAndAsyncLinksNeverMakeALink) {
  Map m = called({"a", "b", "LoadTests", "c"}, {{"a", "b"}});
  m.link(EdgeType::calls, u("b"), u("LoadTests")).link(EdgeType::calls, u("LoadTests"), u("c"));
  m.link(EdgeType::calls_async, u("b"), u("c"));
  m.link(EdgeType::calls, u("b"), u("c"));
  m.g.edges.back().attrs["phase"] = "démarrage (configuration)";
  const std::vector<Risk> risks = call_risks(m);
  ASSERT_EQ(risks.size(), 1u);
  // LoadTests may end a chain as a called unit, but its own call to c does not extend it. Were
  // that call, the asynchronous one or the startup one counted, c would show up in the title.
  EXPECT_EQ(risks[0].title, "Chaîne d'appels synchrones sur 3 niveaux : a → b → LoadTests");
}

// Every maximal cycle-free path of 3 to 8 units from every root, all of them sorted and cut to
// 40: the plain reading of the rule, against which the bounded search is checked.
std::vector<std::vector<std::string_view>> all_chains(const CallPairs& calls) {
  // A root is a unit that calls and is never called; collecting all targets first lets the last
  // loop tell.
  std::set<std::string_view> called;
  for (const auto& [a, targets] : calls) {
    for (const auto& [b, link] : targets) called.insert(b);
  }
  // The paths are views of the ids used in the table, so those ids must outlive the result.
  std::vector<std::vector<std::string_view>> out;
  std::vector<std::string_view> path;
  std::function<void(std::string_view)> walk = [&](std::string_view node) {
    bool extended = false;
    if (auto it = calls.find(node); it != calls.end()) {
      for (const auto& [c, link] : it->second) {
        // At eight units every step is refused, so the path counts as not extended and is recorded
        // at that length.
        if (std::find(path.begin(), path.end(), c) != path.end() || path.size() >= 8) continue;
        path.push_back(c);
        walk(c);
        path.pop_back();
        extended = true;
      }
    }
    // Only a path that could not go on is kept, which leaves out the prefixes of longer ones.
    if (!extended && path.size() >= 3) out.push_back(path);
  };
  for (const auto& [root, targets] : calls) {
    if (called.contains(root)) continue;
    path = {root};
    walk(root);
  }
  // The order must match the search's exactly, because the cut to 40 depends on it: longer first,
  // then unit by unit.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& x, const auto& y) { return x.size() != y.size() ? x.size() > y.size() : x < y; });
  if (out.size() > 40) out.resize(40);
  return out;
}

TEST(SyncChains, BoundedSearchGivesTheChainsOfTheFullEnumeration) {
  // The seed is fixed, so a round that fails can be run again with the same graphs.
  std::mt19937 random(7);
  std::vector<std::string> ids;
  // The numbers are padded to two digits so that the order of the texts is that of the numbers:
  // u02 before u10.
  for (int i = 0; i < 14; ++i) ids.push_back(fmt::format("u{:02}", i));
  const Edge link;
  for (int round = 0; round < 300; ++round) {
    // Between 4 and 14 units, which the fourteen ids just cover; the density runs from 0.1 to
    // 0.595.
    const size_t n = 4 + random() % 11;
    const double density = 0.1 + 0.5 * static_cast<double>(random() % 100) / 100.0;
    CallPairs calls;
    for (size_t a = 0; a < n; ++a) {
      for (size_t b = 0; b < n; ++b) {
        // Few calls towards the first units, so that some of them are roots.
        const double p = b < 3 ? density / 8 : density;
        if (a != b && static_cast<double>(random() % 1000) / 1000.0 < p) calls[ids[a]][ids[b]] = &link;
      }
    }
    EXPECT_EQ(sync_chains::walk(calls), all_chains(calls)) << "round " << round;
  }
}

TEST(SyncChains, DenseClustersReturnTheirFortyChainsPromptly) {
  const Edge link;
  // A root calling into twenty units that all call one another: some 10^8 chains of eight.
  CallPairs dense;
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) ids.push_back(fmt::format("c{:02}", i));
  const std::string root = "a-root";
  for (const std::string& a : ids) {
    dense[root][a] = &link;
    for (const std::string& b : ids) {
      if (a != b) dense[a][b] = &link;
    }
  }
  const auto chains = sync_chains::walk(dense);
  ASSERT_EQ(chains.size(), 40u);
  EXPECT_EQ(chains.front(), (std::vector<std::string_view>{"a-root", "c00", "c01", "c02", "c03", "c04", "c05", "c06"}));
  // With c05 in sixth place the last unit has 14 choices, and with c06 again 14, which makes 28.
  // The remaining twelve start with c07: after c05 and c06 come c08 to c17.
  EXPECT_EQ(chains.back(), (std::vector<std::string_view>{"a-root", "c00", "c01", "c02", "c03", "c04", "c07", "c17"}));

  // Seven layers of thirty units, each calling every unit of the next: 30^6 chains of seven,
  // and no chain of eight to end the search early.
  CallPairs layered;
  std::vector<std::vector<std::string>> layers(7);
  for (int l = 0; l < 7; ++l) {
    for (int i = 0; i < (l == 0 ? 1 : 30); ++i) layers[l].push_back(fmt::format("l{}-{:02}", l, i));
  }
  for (int l = 0; l + 1 < 7; ++l) {
    for (const std::string& a : layers[l]) {
      for (const std::string& b : layers[l + 1]) layered[a][b] = &link;
    }
  }
  const auto seven = sync_chains::walk(layered);
  ASSERT_EQ(seven.size(), 40u);
  EXPECT_EQ(seven.back().size(), 7u);
  // The thirty units of the last layer go with l5-00; ten more, l6-00 to l6-09, go with l5-01 to
  // make forty.
  EXPECT_EQ(seven.back().back(), "l6-09");
  EXPECT_EQ(seven.back()[5], "l5-01");

  // The same layers looping back on their single entry: one component, whose chains all stop at
  // seven units, 100^5 of them. The walk gives up in time with the first forty.
  CallPairs looped;
  std::vector<std::vector<std::string>> wide(7);
  for (int l = 0; l < 7; ++l) {
    for (int i = 0; i < (l <= 1 ? 1 : 100); ++i) wide[l].push_back(fmt::format("w{}-{:02}", l, i));
  }
  for (int l = 0; l + 1 < 7; ++l) {
    for (const std::string& a : wide[l]) {
      for (const std::string& b : wide[l + 1]) looped[a][b] = &link;
    }
  }
  // The loop returns to the second layer, not the first: w0-00 must stay uncalled, or there would
  // be no root and no chain.
  for (const std::string& a : wide[6]) looped[a][wide[1][0]] = &link;
  const auto capped = sync_chains::walk(looped);
  ASSERT_EQ(capped.size(), 40u);
  EXPECT_EQ(capped.back().size(), 7u);
  // A hundred units in the last layer are enough for all forty chains, so only the last unit
  // changes, from w6-00 to w6-39.
  EXPECT_EQ(capped.back().back(), "w6-39");
}

}  // namespace
}  // namespace tiravelon::insight
