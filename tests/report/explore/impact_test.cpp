// What a change to one element affects, level by level, and its Markdown.
#include <gtest/gtest.h>

#include "report/insight/insights.hpp"
#include "maps.hpp"

namespace tiravelon::explore {
namespace {

using testing::ev;
using testing::LangScope;
using testing::Map;
using testing::must;
using testing::shop;


/// Each hit as "{level} {name}: {what}".
std::vector<std::string> hits(const Impact& i) {
  std::vector<std::string> out;
  // The text leaves out the evidence, the test flag and the element a hit was reached through, so
  // tests that care about those check them on the hit itself.
  for (const ImpactHit& h : i.hits) out.push_back(std::to_string(h.depth) + " " + h.name + ": " + h.what);
  return out;
}

TEST(Impact, AQueryThatNamesNothingFails) {
  // An empty or blank query must fail like an unknown name instead of matching the first element.
  // The message quotes the query unchanged, even when it is a single space.
  for (std::string query : {"nothing", "", " "}) {
    auto i = impact_of(shop().g, query);
    ASSERT_FALSE(i.has_value());
    EXPECT_EQ(i.error().message(), "« " + query + " » : aucune unité, base, interface ou fichier de ce nom");
  }
  auto md = insight::impact(shop().g, "nothing");
  ASSERT_FALSE(md.has_value());
  EXPECT_EQ(md.error().message(), "« nothing » : aucune unité, base, interface ou fichier de ce nom");
}

TEST(Impact, ChainsStopAtTheFourthLevelAndEachUnitIsListedOnce) {
  Map m;
  m.unit("t").unit("u1").unit("u2").unit("u3").unit("u4").unit("u5").unit("x");
  m.file("t", "t/a.ts").file("t", "t/b.ts");
  // Links are followed backwards, from the changed element to whatever points at it. A link from
  // u1 to t therefore makes u1 a hit of t.
  m.link(EdgeType::calls, "unit:r:u1", "unit:r:t", {ev("u1/x.ts", 1)})
      .link(EdgeType::calls, "unit:r:u2", "unit:r:u1")
      .link(EdgeType::calls, "unit:r:u3", "unit:r:u2")
      .link(EdgeType::calls, "unit:r:u4", "unit:r:u3")
      .link(EdgeType::calls, "unit:r:u5", "unit:r:u4")
      .link(EdgeType::uses, "unit:r:u3", "file:r:t/a.ts", {ev("u3/y.ts", 2)})  // also direct: level 1
      .link(EdgeType::calls, "unit:r:u1", "unit:r:t", {ev("u1/z.ts", 9)})      // a second link adds nothing
      .link(EdgeType::imports, "file:r:t/a.ts", "file:r:t/b.ts")             // within the unit
      .link(EdgeType::exposes, "unit:r:x", "unit:r:t");                      // never a hit
  const Impact i = must(impact_of(m.g, "t"));
  EXPECT_EQ(i.kind, "unité");
  EXPECT_EQ(i.unit, "unit:r:t");
  EXPECT_TRUE(i.precise);
  // Along the calls alone u3 would be at level 3, u4 at 4 and u5 at 5, past the limit. The direct
  // link from u3 to a file of t puts it at level 1, so u4 moves to 2 and u5 to 3. A unit takes the
  // shortest distance found.
  EXPECT_EQ(hits(i), (std::vector<std::string>{"1 u1: appelle t", "1 u3: utilise t", "2 u2: appelle u1",
                                               "2 u4: appelle u3", "3 u5: appelle u4"}));
  EXPECT_EQ(i.hits[0].evidence, std::vector{ev("u1/x.ts", 1)});
  // Index 2 is u2, the first hit of level 2. It names the unit it was reached through, and its
  // evidence is empty because its own link was given none.
  EXPECT_EQ(i.hits[2].through, "unit:r:u1");
  EXPECT_TRUE(i.hits[2].evidence.empty());

  // The same chain without the shortcut: u5 is now five steps away and drops out, which shows that
  // level 4 is the last one kept.
  Map chain;
  chain.unit("t").unit("u1").unit("u2").unit("u3").unit("u4").unit("u5");
  for (int k = 1; k <= 5; ++k) {
    chain.link(EdgeType::calls, "unit:r:u" + std::to_string(k), k == 1 ? "unit:r:t" : "unit:r:u" + std::to_string(k - 1));
  }
  EXPECT_EQ(hits(must(impact_of(chain.g, "t"))),
            (std::vector<std::string>{"1 u1: appelle t", "2 u2: appelle u1", "3 u3: appelle u2", "4 u4: appelle u3"}));
}

TEST(Impact, TopicsReachTheirPublishersConsumersAndTheConsumersOfAPublisher) {
  Map m;
  m.unit("pub").unit("sub").node(NodeType::topic, "topic:r:paid", "paid");
  // Both links go from a unit to the topic, so following links backwards from pub would never find
  // sub. The walk has to cross the topic from its publisher to its consumers.
  m.link(EdgeType::publishes, "unit:r:pub", "topic:r:paid").link(EdgeType::consumes, "unit:r:sub", "topic:r:paid");
  const Impact topic = must(impact_of(m.g, "paid"));
  EXPECT_EQ(topic.kind, "message");
  EXPECT_EQ(topic.unit, std::nullopt);
  EXPECT_EQ(hits(topic), (std::vector<std::string>{"1 pub: publie paid", "1 sub: consomme paid"}));
  // The topic is not counted as a step: sub is at level 1, and the text names both the message and
  // its publisher.
  EXPECT_EQ(hits(must(impact_of(m.g, "pub"))), std::vector<std::string>{"1 sub: consomme paid publié par pub"});
}

TEST(Impact, HitsByLevelThenNonTestUnitsThenNameBytes) {
  Map m;
  m.unit("t").unit("a", {}, "alpha").unit("b", {}, "Beta").unit("c", {}, "alpha-tests").unit("d", {}, "delta");
  m.link(EdgeType::calls, "unit:r:d", "unit:r:a")
      .link(EdgeType::calls, "unit:r:c", "unit:r:t")
      .link(EdgeType::calls, "unit:r:a", "unit:r:t")
      .link(EdgeType::calls, "unit:r:b", "unit:r:t");
  const Impact i = must(impact_of(m.g, "unit:r:t"));
  // Names compare by bytes, so the capital B of Beta comes before the small a of alpha. delta
  // comes last because its level is compared before its name.
  EXPECT_EQ(hits(i), (std::vector<std::string>{"1 Beta: appelle t", "1 alpha: appelle t", "1 alpha-tests: appelle t",
                                               "2 delta: appelle alpha"}));
  // Unit c was given no attributes, only the display name alpha-tests, and is still marked as a
  // test.
  EXPECT_TRUE(i.hits[2].test);
  // The links have no evidence, so nothing follows the dash and its trailing space stays. The
  // level is written only from the second one on.
  EXPECT_EQ(impact_markdown(i),
            "# Impact d'un changement de t\n\n"
            "4 unité(s) touchée(s), de la plus directe à la plus lointaine :\n\n"
            "- **Beta** appelle t — \n"
            "- **alpha** appelle t — \n"
            "- **alpha-tests** appelle t — \n"
            "- (niveau 2) **delta** appelle alpha — \n");
}

TEST(Impact, AFileReachedFromOutsideStartsFromItselfAndItsInterfaces) {
  const Impact i = must(impact_of(shop().g, "file:r:api/src/routes/orders.ts"));
  EXPECT_EQ(i.name, "orders.ts");
  EXPECT_EQ(i.kind, "fichier");
  EXPECT_TRUE(i.precise);
  // web calls both interfaces of this file and also api as a whole, yet it is listed once. The
  // walk reaches it through GET /orders, which the file is cited as exposing. web-tests also
  // depends on web, but its direct call keeps it at level 1.
  EXPECT_EQ(hits(i), (std::vector<std::string>{"1 web: appelle GET /orders", "1 web-tests: appelle GET /orders"}));
  EXPECT_EQ(i.hits[0].through, "endpoint:r:api:GET /orders");
}

TEST(Impact, AFileNothingOutsideReachesIsImpactOfItsUnit) {
  // Only orders.ts imports this file, and it belongs to the same unit. With no link from outside
  // to start from, the result takes the hits of api, clears precise, and the Markdown opens with a
  // note that says so.
  const Impact file = must(impact_of(shop().g, "file:r:api/src/services/OrderService.ts"));
  const Impact unit = must(impact_of(shop().g, "api"));
  EXPECT_FALSE(file.precise);
  EXPECT_EQ(file.hits, unit.hits);
  EXPECT_TRUE(impact_markdown(file).starts_with(
      "# Impact d'un changement de OrderService.ts\n\n> Aucun lien ne vise ce fichier lui-même"));

  // This file hangs directly from the repository, so there is no unit to fall back on. The result
  // stays precise and empty instead of borrowing hits from elsewhere.
  Map m;
  m.repo("r").unit("a").node(NodeType::file, "file:r:loose.ts", "loose.ts", "repo:r");
  const Impact loose = must(impact_of(m.g, "file:r:loose.ts"));
  EXPECT_TRUE(loose.precise);
  EXPECT_TRUE(loose.hits.empty());
  EXPECT_EQ(loose.unit, std::nullopt);
  EXPECT_EQ(impact_markdown(loose),
            "# Impact d'un changement de loose.ts\n\nRien dans la cible ne dépend de cet élément.\n");
}

TEST(Impact, GoldenReportsOfTheShop) {
  const Impact postgres = must(impact_of(shop().g, "postgres"));
  testing::expect_golden(impact_markdown(postgres), "shop.impact-postgres.fr.md");
  testing::expect_golden(to_json(postgres, JsonLayout::pretty) + "\n", "shop.impact-postgres.fr.json");
  testing::expect_golden(impact_markdown(must(impact_of(shop().g, "file:r:api/src/services/OrderService.ts"))),
                         "shop.impact-service-file.fr.md");
  // The language changes for the rest of the scope, so the French reports must be made above this
  // line.
  LangScope en(Lang::en);
  // The impact is computed again because each hit stores its wording as text. Rendering the
  // earlier result would leave French phrases in an English report.
  const Impact english = must(impact_of(shop().g, "postgres"));
  testing::expect_golden(impact_markdown(english), "shop.impact-postgres.en.md");
  ASSERT_TRUE(insight::impact(shop().g, "postgres").has_value());
  EXPECT_EQ(*insight::impact(shop().g, "postgres"), impact_markdown(english));
}

}  // namespace
}  // namespace tiravelon::explore
