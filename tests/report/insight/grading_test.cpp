// Nature, reach, severity and order of the risks; smells turned into risks; dependency cycles.
#include <gtest/gtest.h>

#include "builder.hpp"
#include "report/insight/risks.hpp"

namespace tiravelon::insight {
namespace {

using testing::ev;
using testing::LangScope;
using testing::Map;
using testing::texts;

// Gives the id of a unit in the repository "r", the one the map builder uses when none is named:
// u("a") is "unit:r:a".
std::string u(std::string_view key) { return "unit:r:" + std::string(key); }

// The severity passed in is only a starting value, since grade() may replace it: the default
// "moyenne" becomes "basse" for a structural risk that reaches a single unit.
Risk risk(std::string_view kind, std::vector<std::string> subjects, std::string_view severity = "moyenne",
          std::string title = "t") {
  Risk r;
  r.kind = kind;
  r.severity = severity;
  r.subjects = std::move(subjects);
  r.title = std::move(title);
  return r;
}

// Grades `risks` over `m` on 2026-03-31.
std::vector<Risk> graded(const Map& m, std::vector<Risk> risks) {
  const Ix ix(m.g.nodes);
  const Prepared rel = prepare(m.g, ix);
  // grade() rewrites the risks in place and keeps their order, which the tests rely on when they
  // look a result up by the position of its input.
  grade(risks, m.g, ix, rel, TestUnits(ix, rel), "2026-03-31");
  return risks;
}

// Ten units u0 … u9: u1 depends on u0, u2 on u1, … a line of dependents from u0.
Map line_of_ten() {
  Map m;
  for (int i = 0; i < 10; ++i) m.unit(fmt::format("u{}", i));
  for (int i = 1; i < 10; ++i) m.link(EdgeType::depends_on, u(fmt::format("u{}", i)), u(fmt::format("u{}", i - 1)));
  return m;
}

// A unit counts itself, then four steps of dependents: u0 reaches u0 to u4, so 5, while u8 has
// only u9 behind it, so 2. A structural risk is "basse" at 0 and 1 and "moyenne" at 2 and 5; a
// grave one is "moyenne" at 1 and "haute" at 5; the hygiene ones here are "basse" even at 5.
// Subjects that are no unit of the map, such as "resource:db" or "nothing", add nothing.
TEST(Grading, ReachFollowsDependentsFourStepsAndTheSeverityTable) {
  const Map m = line_of_ten();
  const std::vector<Risk> risks =
      graded(m, {risk("point-de-passage", {u("u0")}), risk("point-de-passage", {u("u8")}),
                 risk("point-de-passage", {u("u9")}), risk("base-partagee", {"resource:db", u("u0")}),
                 risk("base-partagee", {u("u9")}), risk("cycle", {"nothing", "file:r:none"}),
                 risk("sans-test", {u("u0"), u("u0"), u("u1")}), risk("anti-pattern", {u("u0")}, "basse")});
  // The seventh pair has 3 because "sans-test" counts its listed units, the repeated u0 included,
  // without following dependents; a search from u0 and u1 would give 6.
  const std::pair<uint64_t, std::string_view> want[] = {{5, "moyenne"}, {2, "moyenne"}, {1, "basse"}, {5, "haute"},
                                                        {1, "moyenne"}, {0, "basse"},   {3, "basse"}, {5, "basse"}};
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(risks[i].reach, want[i].first) << i;
    EXPECT_EQ(risks[i].severity, want[i].second) << i;
  }
  EXPECT_EQ(risks[0].severity_basis, "nature structurelle ; portée 5 unités sur 10");
  EXPECT_EQ(risks[3].severity_basis, "nature grave (sécurité, données ou support) ; portée 5 unités sur 10");
  // French takes the singular for zero, while the English text below takes the plural.
  EXPECT_EQ(risks[5].severity_basis, "nature structurelle ; portée 0 unité sur 10");
  EXPECT_EQ(risks[7].severity_basis, "hygiène du code ; portée 5 unités sur 10");
  LangScope en(Lang::en);
  const std::vector<Risk> english = graded(m, {risk("cycle", {}), risk("point-de-passage", {u("u9")})});
  EXPECT_EQ(english[0].severity_basis, "structural nature; reach 0 units out of 10");
  EXPECT_EQ(english[1].severity_basis, "structural nature; reach 1 unit out of 10");
}

// b depends on a only through ATests, where the search stops, so b is not counted. ATests and the
// orchestrator depend on a directly but do not count either, which leaves a alone. A topic is no
// unit, yet it leads from its publisher to its consumers.
TEST(Grading, TestsAndHostsNeitherCountNorPassTheSearchOnTopicsDo) {
  Map m;
  m.unit("a").unit("b").unit("ATests").unit("host", {{"orchestrator", true}}).unit("p").unit("q").unit("r");
  m.link(EdgeType::depends_on, u("ATests"), u("a"))
      .link(EdgeType::depends_on, u("b"), u("ATests"))
      .link(EdgeType::depends_on, u("host"), u("a"))
      .link(EdgeType::publishes, u("p"), "topic:t")
      .link(EdgeType::consumes, u("q"), "topic:t")
      .link(EdgeType::consumes, u("p"), "topic:t")
      .link(EdgeType::depends_on, u("r"), u("q"));
  const std::vector<Risk> risks = graded(m, {risk("point-de-passage", {u("a")}), risk("point-de-passage", {u("p")}),
                                             risk("adresse-figee", {u("ATests"), u("host"), u("a")})});
  EXPECT_EQ(risks[0].reach, 1u);  // through the test unit only
  EXPECT_EQ(risks[1].reach, 3u);  // p, its consumer q, and r that depends on q
  EXPECT_EQ(risks[2].reach, 1u);
  // Seven units less the test unit and the orchestrator make 5.
  EXPECT_EQ(risks[0].severity_basis, "nature structurelle ; portée 1 unité sur 5");

  // With no production unit at all, the total is shown as 1 rather than 0.
  Map only_tests;
  only_tests.unit("ATests");
  EXPECT_EQ(graded(only_tests, {risk("cycle", {"x"})})[0].severity_basis, "nature structurelle ; portée 0 unité sur 1");
}

// The hub counts itself, 1,500 d units and 1,500 e units: 3,001. The other two risks use the last
// units added to the map. Both depends_on and calls links lead to a dependent.
TEST(Grading, ReachOverMoreUnitsThanOneBlockOfTheSearch) {
  // hub ← 1,500 dependents, each with one dependent of its own: everything is two steps away.
  Map m;
  m.unit("hub");
  for (int i = 0; i < 1500; ++i) {
    m.unit(fmt::format("d{}", i)).unit(fmt::format("e{}", i));
    m.link(EdgeType::depends_on, u(fmt::format("d{}", i)), u("hub"));
    m.link(EdgeType::calls, u(fmt::format("e{}", i)), u(fmt::format("d{}", i)));
  }
  const std::vector<Risk> risks =
      graded(m, {risk("cycle", {u("hub")}), risk("cycle", {u("d1499")}), risk("cycle", {u("d7"), u("e1499")})});
  EXPECT_EQ(risks[0].reach, 3001u);
  EXPECT_EQ(risks[0].severity, "moyenne");
  EXPECT_EQ(risks[1].reach, 2u);
  // d7 brings in e7, and e1499 brings only itself: 3 distinct units.
  EXPECT_EQ(risks[2].reach, 3u);
  EXPECT_EQ(risks[2].severity_basis, "nature structurelle ; portée 3 unités sur 3001");
}

// The first three risks differ only in their title, so the date is read from that text. Counted
// from 2026-03-31, 2027-03-31 is still within the year and 2027-04-01 is a day past it. A title
// without a date falls to hygiene, and support that has already ended is grave.
TEST(Grading, EndOfSupportWithinAYearIsStructuralLaterHygiene) {
  const Map m = line_of_ten();
  const std::vector<Risk> risks =
      graded(m, {risk("fin-de-support", {u("u0")}, "moyenne", "net9.0 hors support le 2027-03-31 (u0)"),
                 risk("fin-de-support", {u("u0")}, "moyenne", "net9.0 hors support le 2027-04-01 (u0)"),
                 risk("fin-de-support", {u("u0")}, "moyenne", "sans date"),
                 risk("fin-de-support", {u("u9")}, "haute", "net5.0 hors support depuis le 2022-05-10 (u9)")});
  EXPECT_TRUE(risks[0].severity_basis.starts_with("nature structurelle")) << risks[0].severity_basis;
  EXPECT_EQ(risks[0].severity, "moyenne");
  EXPECT_TRUE(risks[1].severity_basis.starts_with("hygiène du code"));
  EXPECT_TRUE(risks[2].severity_basis.starts_with("hygiène du code"));
  EXPECT_TRUE(risks[3].severity_basis.starts_with("nature grave"));
  EXPECT_EQ(risks[3].severity, "moyenne");  // grave, but it reaches one unit of ten
}

// Reach decides only between equal severities: c reaches 50 but stays behind the "haute" risks
// with 9 and 4. d and e tie on severity, reach and title, so they must keep their input order.
TEST(SortRisks, SeverityThenWiderReachThenTitleStable) {
  std::vector<Risk> risks = {risk("a", {}, "basse", "z"), risk("b", {}, "haute", "b"), risk("c", {}, "moyenne", "a"),
                             risk("d", {}, "haute", "a"), risk("e", {}, "haute", "a")};
  risks[1].reach = 9;
  risks[2].reach = 50;
  risks[3].reach = 4;
  risks[4].reach = 4;
  sort_risks(risks);
  std::vector<std::string_view> order;
  for (const Risk& r : risks) order.push_back(r.kind);
  EXPECT_EQ(order, (std::vector<std::string_view>{"b", "d", "e", "c", "a"}));
}

// The smell's links point to edges owned by the test, which outlive the call. An edge without
// evidence and a null edge both still give a fact, with its text and no citation.
TEST(RiskOf, SmellsKeepTheirTextsAndCiteTheFirstEvidenceOfTheirLinks) {
  Edge with, without;
  with.evidence = {ev("a.cs", 1), ev("a.cs", 2)};
  architecture::Smell s{"Titre",
                        {u("a"), u("b")},
                        {{"un", &with}, {"deux", &without}, {"trois", nullptr}},
                        "dependance-instable",
                        "Explication",
                        "https://example.org/x"};
  const Risk r = risk_of(std::move(s));
  EXPECT_EQ(r.kind, "dependance-instable");
  EXPECT_EQ(r.title, "Titre");
  EXPECT_EQ(r.subjects, (std::vector<std::string>{u("a"), u("b")}));
  EXPECT_EQ(texts(r.facts), (std::vector<std::string>{"un", "deux", "trois"}));
  EXPECT_EQ(r.facts[0].evidence, std::vector<Evidence>{ev("a.cs", 1)});
  EXPECT_TRUE(r.facts[1].evidence.empty());
  EXPECT_EQ(r.reading, "Explication");
  EXPECT_EQ(r.source, "https://example.org/x");
}

// a and b close a loop through a depends_on and an imports link, e and ETests close another, and
// both are reported. c and d call each other, but that loop is handed in as a known call cycle and
// is skipped. The link from f to a carries the MediatR dispatch rule and does not count, so f is
// not drawn into the cycle of a and b.
TEST(DependencyCycles, StaticAndSynchronousLoopsButNotCallCycles) {
  Map m;
  m.unit("a").unit("b").unit("c").unit("d").unit("e").unit("ETests").unit("f");
  m.link(EdgeType::depends_on, u("a"), u("b"), {ev("a.csproj", 3)})
      .link(EdgeType::imports, u("b"), u("a"))
      .link(EdgeType::calls, u("c"), u("d"))
      .link(EdgeType::calls, u("d"), u("c"))
      .link(EdgeType::depends_on, u("e"), u("ETests"))
      .link(EdgeType::depends_on, u("ETests"), u("e"))
      .link(EdgeType::depends_on, u("f"), u("a"), {}, "csharp.mediatr-dispatch@1")
      .link(EdgeType::depends_on, u("a"), u("f"));
  const Ix ix(m.g.nodes);
  const Prepared rel = prepare(m.g, ix);
  std::vector<Card> cards;
  for (const Node* n : rel.units) {
    Card c;
    c.unit = n->id;
    c.kind = ix.is_test(n->id) ? "tests" : "service";
    cards.push_back(c);
  }
  const architecture::Units units = architecture::Units::make(m.g, ix, cards);
  const std::set<std::vector<std::string_view>> call_cycles = {{"unit:r:c", "unit:r:d"}};
  std::vector<Risk> risks;
  dependency_cycles(
      rel, units, [&](std::string_view id) { return ix.name(id); }, call_cycles, risks);
  ASSERT_EQ(risks.size(), 2u);  // in the order the search closes them: ETests sorts before a
  EXPECT_EQ(risks[0].subjects, (std::vector<std::string>{u("ETests"), u("e")}));
  EXPECT_EQ(texts(risks[0].facts), (std::vector<std::string>{"ETests", "e"}));  // no member link in the unit graph
  EXPECT_EQ(risks[1].title, "Cycle de dépendances entre 2 unités");
  EXPECT_EQ(risks[1].subjects, (std::vector<std::string>{u("a"), u("b")}));
  EXPECT_EQ(texts(risks[1].facts), (std::vector<std::string>{"a dépend de b", "b dépend de a"}));
  EXPECT_EQ(risks[1].facts[0].evidence, std::vector<Evidence>{ev("a.csproj", 3)});
  EXPECT_EQ(risks[1].kind, "cycle");
}

}  // namespace
}  // namespace tiravelon::insight
