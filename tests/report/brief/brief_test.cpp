// The fact pack over hand-built maps and reading-guide cards: vital units and shared resources,
// journeys, domains and front ends, facts and excerpts, and the JSON form.
#include "report/brief/brief.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "../insight/builder.hpp"

namespace tiravelon::brief {
namespace {

using insight::testing::ev;
using insight::testing::LangScope;
using insight::testing::Map;

/// Appends the card of the unit `key` of repository r, with its name and kind.
void add_card(insight::Insights& g, const std::string& key, std::string name, std::string_view kind) {
  insight::Card c;
  c.unit = "unit:r:" + key;
  c.name = std::move(name);
  c.kind = kind;
  g.cards.push_back(std::move(c));
  g.units = g.cards.size();
}

/// A reading guide holding only cards of (unit key in repository r, name, kind).
insight::Insights guide(std::initializer_list<std::tuple<std::string, std::string, std::string_view>> cards) {
  insight::Insights g;
  g.target = "t";
  for (const auto& [key, name, kind] : cards) add_card(g, key, name, kind);
  return g;
}

/// An interface `name` of `unit`, exposed in `file`, and a call to it from `caller_file`.
void call(Map& m, const std::string& caller_file, const std::string& unit, const std::string& name,
          const std::string& file, uint32_t line = 2) {
  const std::string endpoint = "endpoint:r:" + unit + ":" + name;
  m.endpoint(unit, name);
  m.link(EdgeType::exposes, "unit:r:" + unit, endpoint, {ev(file, 1)});
  m.link(EdgeType::calls, "file:r:" + caller_file, endpoint, {ev(caller_file, line)});
}

TEST(Brief, EmptyMapGivesEmptyListsAndFacts) {
  const Graph g = Graph::make("t");
  EXPECT_EQ(to_json(brief(g, guide({})), JsonLayout::pretty),
            "{\n  \"schema\": \"tiravelon/brief@1\",\n  \"target\": \"t\",\n  \"repos\": 0,\n  \"units\": 0,\n"
            "  \"vital\": [],\n  \"journeys\": [],\n  \"domains\": [],\n  \"frontends\": [],\n  \"facts\": {},\n"
            "  \"excerpts\": []\n}");
}

// a and b call each other, a and c share a database, b and c a cache; lib is a library that a
// and c depend on; t is test code that uses r2 with c.
TEST(BriefVital, CountsDependentsReachAndSharedResources) {
  Map m;
  m.repo("r");
  for (const char* u : {"a", "b", "c", "t", "lib"}) m.unit(u);
  m.node(NodeType::resource, "resource:r:db", "db", "repo:r", {{"kind", "database"}})
      .node(NodeType::resource, "resource:r:cache", "cache", "repo:r", {{"kind", "cache"}})
      .node(NodeType::resource, "resource:r:r2", "r2", "repo:r", {{"kind", "database"}});
  m.link(EdgeType::calls, "unit:r:a", "unit:r:b", {ev("compose.yml", 3)})
      .link(EdgeType::calls, "unit:r:b", "unit:r:a")
      .link(EdgeType::uses, "unit:r:a", "resource:r:db", {ev("a.yml", 7)})
      .link(EdgeType::uses, "unit:r:c", "resource:r:db")
      .link(EdgeType::uses, "unit:r:b", "resource:r:cache")
      .link(EdgeType::uses, "unit:r:c", "resource:r:cache")
      .link(EdgeType::uses, "unit:r:c", "resource:r:r2")
      .link(EdgeType::uses, "unit:r:t", "resource:r:r2")
      .link(EdgeType::depends_on, "unit:r:a", "unit:r:lib")
      .link(EdgeType::depends_on, "unit:r:c", "unit:r:lib");
  const Brief b = brief(m.g, guide({{"a", "a", "service"},
                                    {"b", "b", "service"},
                                    {"c", "c", "worker"},
                                    {"t", "t", "tests"},
                                    {"lib", "lib", "library"}}));
  std::vector<std::tuple<std::string, uint64_t, uint64_t, std::string>> got;
  for (const Vital& v : b.vital) got.emplace_back(v.id, v.direct, v.reach, v.why);
  using Row = std::tuple<std::string, uint64_t, uint64_t, std::string>;
  EXPECT_EQ(got, (std::vector<Row>{
                     {"resource:r:cache", 2, 3, "cache (cache) utilisée par 2 unités : b, c"},
                     {"resource:r:db", 2, 3, "db (database) utilisée par 2 unités : a, c"},
                     {"unit:r:a", 2, 2, "2 unités en dépendent directement, 2 en comptant les dépendances indirectes"},
                     {"unit:r:b", 1, 2, "1 unité en dépend directement, 2 en comptant les dépendances indirectes"},
                     {"unit:r:c", 1, 2, "1 unité en dépend directement, 2 en comptant les dépendances indirectes"},
                 }));
  // The evidence of a unit is that of its first link as a source, a resource's its first as a target.
  EXPECT_EQ(b.vital[2].evidence, ev("compose.yml", 3));
  EXPECT_EQ(b.vital[1].evidence, ev("a.yml", 7));
  EXPECT_FALSE(b.vital[0].evidence);
  // Without evidence, the entry has no "evidence" member at all.
  EXPECT_NE(to_json(b, JsonLayout::compact)
                .find("{\"id\":\"resource:r:cache\",\"name\":\"cache\",\"direct\":2,\"reach\":3,\"journeys\":0,"
                      "\"why\":\"cache (cache) utilisée par 2 unités : b, c\"}"),
            std::string::npos);
  // Every listed element is a fact; the library appears nowhere.
  std::vector<std::string> facts;
  for (const auto& [id, f] : b.facts) facts.push_back(id);
  EXPECT_EQ(facts, (std::vector<std::string>{"resource:r:cache", "resource:r:db", "unit:r:a", "unit:r:b", "unit:r:c"}));
  EXPECT_EQ(b.facts.at("unit:r:a").kind, "unit");
}

TEST(BriefVital, KeepsSevenRankedByCountsThenName) {
  Map m;
  m.repo("r");
  m.unit("hub");
  for (int i = 0; i < 8; ++i) {
    const std::string u = fmt::format("u{}", 7 - i);
    m.unit(u);
    m.link(EdgeType::calls, "unit:r:" + u, "unit:r:hub");
    m.link(EdgeType::calls, "unit:r:hub", "unit:r:" + u);
  }
  insight::Insights g = guide({{"hub", "hub", "service"}});
  for (int i = 0; i < 8; ++i) add_card(g, fmt::format("u{}", 7 - i), fmt::format("u{}", 7 - i), "service");
  const Brief b = brief(m.g, g);
  std::vector<std::string> ids;
  for (const Vital& v : b.vital) ids.push_back(v.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"unit:r:hub", "unit:r:u0", "unit:r:u1", "unit:r:u2", "unit:r:u3",
                                           "unit:r:u4", "unit:r:u5"}));
}

// p publishes what c consumes (and consumes it too), c and d share a database, e calls d and
// depends on it, q calls c; test code t depends on e and f on t, so t leads no further.
TEST(BriefVital, ReachFollowsMessagesAndDatabasesThroughCountedUnitsOnly) {
  Map m;
  m.repo("r");
  for (const char* u : {"p", "c", "d", "e", "q", "t", "f"}) m.unit(u);
  m.node(NodeType::resource, "resource:r:db", "db", "repo:r", {{"kind", "database"}})
      .node(NodeType::topic, "topic:r:o", "o", "repo:r");
  m.link(EdgeType::publishes, "unit:r:p", "topic:r:o")
      .link(EdgeType::consumes, "unit:r:p", "topic:r:o")
      .link(EdgeType::consumes, "unit:r:c", "topic:r:o")
      .link(EdgeType::uses, "unit:r:c", "resource:r:db")
      .link(EdgeType::uses, "unit:r:d", "resource:r:db")
      .link(EdgeType::calls, "unit:r:e", "unit:r:d")
      .link(EdgeType::depends_on, "unit:r:e", "unit:r:d")
      .link(EdgeType::calls, "unit:r:q", "unit:r:c")
      .link(EdgeType::depends_on, "unit:r:t", "unit:r:e")
      .link(EdgeType::depends_on, "unit:r:f", "unit:r:t");
  insight::Insights g = guide({{"t", "t", "tests"}});
  for (const char* u : {"p", "c", "d", "e", "q", "f"}) add_card(g, u, u, "service");
  std::vector<std::tuple<std::string, uint64_t, uint64_t, std::string>> got;
  for (const Vital& v : brief(m.g, g).vital) got.emplace_back(v.id, v.direct, v.reach, v.why);
  using Row = std::tuple<std::string, uint64_t, uint64_t, std::string>;
  EXPECT_EQ(got, (std::vector<Row>{
                     {"resource:r:db", 2, 4, "db (database) utilisée par 2 unités : c, d"},
                     {"unit:r:c", 2, 3,
                      "2 unités en dépendent directement, 3 en comptant les dépendances indirectes ; publie 0 "
                      "message(s), en consomme 1"},
                     {"unit:r:d", 2, 3, "2 unités en dépendent directement, 3 en comptant les dépendances indirectes"},
                     {"unit:r:p", 1, 4,
                      "1 unité en dépend directement, 4 en comptant les dépendances indirectes ; publie 1 "
                      "message(s), en consomme 1"},
                 }));
}

// Each of 130 units calls the one before it: the first is reached by all the others.
TEST(BriefVital, ReachCountsBeyondSixtyFourUnits) {
  Map m;
  m.repo("r");
  insight::Insights g = guide({});
  for (int i = 0; i < 130; ++i) {
    const std::string u = fmt::format("u{:03}", i);
    m.unit(u);
    add_card(g, u, u, "service");
    if (i > 0) m.link(EdgeType::calls, "unit:r:" + u, fmt::format("unit:r:u{:03}", i - 1));
  }
  std::vector<std::pair<std::string, uint64_t>> got;
  for (const Vital& v : brief(m.g, g).vital) got.emplace_back(v.id, v.reach);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, uint64_t>>{{"unit:r:u000", 129},
                                                                 {"unit:r:u001", 128},
                                                                 {"unit:r:u002", 127},
                                                                 {"unit:r:u003", 126},
                                                                 {"unit:r:u004", 125},
                                                                 {"unit:r:u005", 124},
                                                                 {"unit:r:u006", 123}}));
}

// The gateway g calls s's interface from its code; nothing depends on g, but it lies on the journey.
TEST(BriefJourneys, FollowProvedStepsFromEntryUnits) {
  Map m;
  m.repo("r");
  m.unit("g").unit("s").file("g", "g/app.ts").file("s", "s/h.ts");
  call(m, "g/app.ts", "s", "GET /x", "s/h.ts", 3);
  const insight::Insights cards = guide({{"g", "g", "gateway"}, {"s", "s", "service"}});
  const Brief b = brief(m.g, cards);
  ASSERT_EQ(b.journeys.size(), 1u);
  const Journey& j = b.journeys[0];
  EXPECT_EQ(j.id, "journey:1");
  EXPECT_EQ(j.start, "unit:r:g");
  EXPECT_EQ(j.trigger, "appelle GET /x");
  EXPECT_EQ(j.units, (std::vector<std::string>{"unit:r:g", "unit:r:s"}));
  ASSERT_EQ(j.steps.size(), 1u);
  EXPECT_EQ(j.steps[0].evidence, std::vector<Evidence>{ev("g/app.ts", 3)});

  ASSERT_EQ(b.vital.size(), 2u);
  EXPECT_EQ(b.vital[0].id, "unit:r:s");
  EXPECT_EQ(b.vital[0].why, "1 unité en dépend directement, 1 en comptant les dépendances indirectes ; 1 interface "
                            "exposée ; traversée par 1 parcours");
  EXPECT_EQ(b.vital[1].id, "unit:r:g");
  EXPECT_EQ(b.vital[1].why, "0 unité en dépend directement, 0 en comptant les dépendances indirectes ; traversée par "
                            "1 parcours");
  {
    // Only the nouns follow the interface language.
    LangScope en(Lang::en);
    EXPECT_EQ(brief(m.g, cards).vital[1].why,
              "0 units en dépend directement, 0 en comptant les dépendances indirectes ; traversée par 1 path");
  }
  // The step's file is worth reading; a step's evidence is a list even in JSON.
  EXPECT_EQ(b.excerpts, (std::vector<Excerpt>{{"repo:r", "g/app.ts", "g : appelle GET /x"}}));
  EXPECT_NE(to_json(b, JsonLayout::compact).find("\"kind\":\"calls\",\"step\":\"appelle\",\"precise\":true,"
                                                 "\"what\":\"appelle GET /x\",\"evidence\":[{"),
            std::string::npos);
  // An endpoint node is a fact whose evidence is its declaration.
  EXPECT_EQ(b.facts.at("unit:r:s").evidence, ev("s/h.ts", 1));
}

TEST(BriefJourneys, StopAtFortyStepsAndDropRepeatedTriggers) {
  Map m;
  m.repo("r");
  m.unit("g").file("g", "g/app.ts");
  for (int i = 0; i <= 45; ++i) m.unit(fmt::format("u{:02}", i)).file(fmt::format("u{:02}", i), fmt::format("u{:02}/h.ts", i));
  call(m, "g/app.ts", "u00", "GET /x", "u00/h.ts");
  for (int i = 0; i < 45; ++i) {
    call(m, fmt::format("u{:02}/h.ts", i), fmt::format("u{:02}", i + 1), "GET /x", fmt::format("u{:02}/h.ts", i + 1));
  }
  const Brief b = brief(m.g, guide({{"g", "g", "gateway"}}));
  ASSERT_EQ(b.journeys.size(), 1u);
  EXPECT_EQ(b.journeys[0].steps.size(), 40u);
  EXPECT_EQ(b.journeys[0].units.size(), 41u);

  // Two interfaces of one name in two units: same start, same trigger, same lengths; one kept.
  Map two;
  two.repo("r");
  two.unit("g").unit("s").unit("t").file("g", "g/app.ts").file("s", "s/h.ts").file("t", "t/h.ts");
  call(two, "g/app.ts", "s", "GET /x", "s/h.ts");
  call(two, "g/app.ts", "t", "GET /x", "t/h.ts");
  EXPECT_EQ(brief(two.g, guide({{"g", "g", "gateway"}})).journeys.size(), 1u);
}

TEST(BriefDomains, GroupByNameRootAndSharedDatabase) {
  Map m;
  m.repo("r");
  const std::vector<std::pair<std::string, std::string_view>> cards = {
      {"order-service", "service"}, {"orders-worker", "worker"}, {"pay", "app"},
      {"payment", "service"},       {"ship", "service"},         {"shipment", "service"},
      {"invoice-svc", "service"},   {"invoicing", "service"},    {"web-frontend", "app"},
      {"PaymentsAPI", "service"},   {"xyz-lib", "library"}};
  insight::Insights g = guide({});
  for (const auto& [name, kind] : cards) {
    m.unit(name);
    add_card(g, name, name, kind);
  }
  m.node(NodeType::resource, "resource:r:db", "db", "repo:r", {{"kind", "database"}})
      .node(NodeType::resource, "resource:r:mq", "mq", "repo:r", {{"kind", "broker"}})
      .node(NodeType::resource, "resource:r:c", "c", "repo:r", {{"kind", "cache"}})
      .node(NodeType::topic, "topic:r:t1", "t1", "repo:r")
      .node(NodeType::topic, "topic:r:t2", "t2", "repo:r");
  m.link(EdgeType::uses, "unit:r:invoice-svc", "resource:r:db")
      .link(EdgeType::uses, "unit:r:invoicing", "resource:r:db")
      .link(EdgeType::uses, "unit:r:order-service", "resource:r:mq")
      .link(EdgeType::uses, "unit:r:order-service", "resource:r:c")
      .link(EdgeType::publishes, "unit:r:orders-worker", "topic:r:t1")
      .link(EdgeType::consumes, "unit:r:order-service", "topic:r:t2")
      .link(EdgeType::exposes, "unit:r:order-service", "endpoint:r:order-service:POST /b")
      .link(EdgeType::exposes, "unit:r:order-service", "endpoint:r:order-service:GET /a");
  const Brief b = brief(m.g, g);
  std::vector<std::tuple<std::string, std::vector<std::string>, std::vector<std::string>>> got;
  for (const Domain& d : b.domains) got.emplace_back(d.id, d.units, d.basis);
  using Row = std::tuple<std::string, std::vector<std::string>, std::vector<std::string>>;
  EXPECT_EQ(got, (std::vector<Row>{
                     {"domain:invoice", {"unit:r:invoice-svc", "unit:r:invoicing"}, {"base partagée db"}},
                     {"domain:order", {"unit:r:order-service", "unit:r:orders-worker"}, {"racine de nom « order »"}},
                     {"domain:payment", {"unit:r:payment", "unit:r:PaymentsAPI"}, {"racine de nom « payment »"}},
                     {"domain:ship", {"unit:r:ship", "unit:r:shipment"}, {"racine de nom « ship »"}},
                     {"domain:pay", {"unit:r:pay"}, {}},
                 }));
  EXPECT_EQ(b.frontends, std::vector<std::string>{"unit:r:web-frontend"});
  const Domain& order = b.domains[1];
  EXPECT_EQ(order.endpoints,
            (std::vector<std::string>{"endpoint:r:order-service:GET /a", "endpoint:r:order-service:POST /b"}));
  EXPECT_EQ(order.resources, std::vector<std::string>{"resource:r:c"});  // never the broker
  EXPECT_EQ(order.topics, std::vector<std::string>{"topic:r:t1"});       // published, not consumed
  // Interfaces without a node are listed but are no facts.
  EXPECT_FALSE(b.facts.contains("endpoint:r:order-service:GET /a"));
  EXPECT_TRUE(b.facts.contains("unit:r:web-frontend"));
}

// A pair of units that share a database is grouped for that database rather than for their name
// root; the root still stands for the group while another pair carries it, and of two databases
// the later by id names the pair.
TEST(BriefDomains, ADatabaseNamesThePairsItJoins) {
  struct Case {
    std::vector<std::string> units;
    std::vector<std::pair<std::string, std::vector<int>>> databases;  // id tail, users by position
    std::vector<std::string> basis;
  };
  const std::vector<Case> cases = {
      {{"billing-api", "billing-worker"}, {{"db", {0, 1}}}, {"base partagée db"}},
      {{"billing-api", "billing-worker", "billing-job"},
       {{"db", {0, 1}}},
       {"base partagée db", "racine de nom « billing »"}},
      {{"ship", "shipment"}, {{"db", {0, 1}}}, {"base partagée db"}},
      {{"billing-api", "billing-worker"}, {{"db", {0, 1}}, {"db2", {0, 1}}}, {"base partagée db2"}},
  };
  for (const Case& c : cases) {
    Map m;
    m.repo("r");
    insight::Insights g = guide({});
    for (const std::string& u : c.units) {
      m.unit(u);
      add_card(g, u, u, "service");
    }
    for (const auto& [db, users] : c.databases) {
      m.node(NodeType::resource, "resource:r:" + db, db, "repo:r", {{"kind", "database"}});
      for (int u : users) m.link(EdgeType::uses, "unit:r:" + c.units[u], "resource:r:" + db);
    }
    const Brief b = brief(m.g, g);
    ASSERT_EQ(b.domains.size(), 1u) << c.units.size();
    EXPECT_EQ(b.domains[0].units.size(), c.units.size());
    EXPECT_EQ(b.domains[0].basis, c.basis) << c.units.size();
  }
}

TEST(BriefExcerpts, ReadmesAtTheRootThenEntryPointsOfVitalUnits) {
  Map m;
  m.repo("r");
  m.node(NodeType::unit, "unit:r:.", "root", "repo:r").unit("b", {{"host_file", "b/Program.cs"}});
  m.node(NodeType::file, "file:r:README.md", "README.md", "repo:r")
      .node(NodeType::file, "file:r:docs/README.md", "README.md", "repo:r")
      .node(NodeType::file, "file:r:main.go", "main.go", "unit:r:.")
      .node(NodeType::file, "file:r:index.js", "index.js", "unit:r:.");
  m.link(EdgeType::calls, "unit:r:.", "unit:r:b").link(EdgeType::calls, "unit:r:b", "unit:r:.");
  const Brief b = brief(m.g, guide({{".", "root", "service"}, {"b", "b", "service"}}));
  EXPECT_EQ(b.excerpts, (std::vector<Excerpt>{{"repo:r", "README.md", "présentation du repo"},
                                              {"repo:r", "b/Program.cs", "démarrage de b"},
                                              {"repo:r", "main.go", "démarrage de root"}}));

  Map many;
  for (int i = 0; i < 20; ++i) {
    many.repo(fmt::format("r{:02}", i));
    many.node(NodeType::file, fmt::format("file:r{:02}:README.md", i), "README.md", fmt::format("repo:r{:02}", i));
  }
  const Brief capped = brief(many.g, guide({}));
  ASSERT_EQ(capped.excerpts.size(), 16u);
  EXPECT_EQ(capped.excerpts.back().repo, "repo:r15");
}

}  // namespace
}  // namespace tiravelon::brief
