// Unit cards: size and language, what comes in and goes out, data, callers and dependencies.
#include <gtest/gtest.h>

#include "builder.hpp"
#include "report/insight/insights.hpp"

namespace tiravelon::insight {
namespace {

using testing::ev;
using testing::Map;
using testing::texts;

// Each test describes one unit and its surroundings in a map, runs the whole insights assembly and
// reads the card of the first unit added, since cards follow the order of the nodes. The other
// units are there as peers, callers or tests of that one. Most maps repeat a link or add a
// malformed one, to fix what is merged, what is listed twice and which citation survives. Facts
// are compared by text first, then by evidence.
Card first_card(const Map& m) { return insights(m.g, "2025-01-01").cards.at(0); }

TEST(Cards, UnitWithoutFiles) {
  Map m;
  m.unit("u");
  const Card c = first_card(m);
  EXPECT_EQ(c.unit, "unit:r:u");
  EXPECT_EQ(c.name, "u");
  // The map holds no repository node, so the name has to come from the unit itself.
  EXPECT_EQ(c.repo, "r");
  EXPECT_EQ(c.files, 0u);
  EXPECT_EQ(c.language, "");
  EXPECT_EQ(c.lines, 0u);
  EXPECT_EQ(c.dead_files, 0u);
  EXPECT_FALSE(c.tested);
}

TEST(Cards, MainLanguageCountsOnlyTheUnitsOwnCode) {
  Map m;
  m.unit("u")
      .file("u", "u/a.ts", {{"language", "typescript"}, {"lines", 300}})
      .file("u", "u/b.js", {{"language", "javascript"}, {"lines", 300}, {"orphan", false}})
      .file("u", "u/data.json", {{"language", "json"}, {"lines", 5000}})
      .file("u", "Vendor/lib.py", {{"language", "python"}, {"lines", 900}})
      .file("u", "u/NODE_MODULES/x/i.py", {{"language", "python"}, {"lines", 900}})
      .file("u", "u/wwwroot/lib/j.py", {{"language", "python"}, {"lines", 900}})
      .file("u", "u/app.min.js", {{"language", "python"}, {"lines", 900}})
      .file("u", "u/neg.py", {{"language", "python"}, {"lines", -900}})
      .file("u", "u/frac.py", {{"language", "python"}, {"lines", 900.5}})
      .file("u", "u/nolang.py", {{"lines", 900}});
  const Card c = first_card(m);
  // Every file is counted, including those that have no say in the language.
  EXPECT_EQ(c.files, 10u);
  EXPECT_EQ(c.language, "typescript");  // a tie goes to the name that sorts last
  // These are the lines of the main language alone, not the 600 of both.
  EXPECT_EQ(c.lines, 300u);
  // Being marked is enough: b.js has the orphan attribute with the value false and still counts.
  EXPECT_EQ(c.dead_files, 1u);
  EXPECT_FALSE(c.tested);
}

TEST(Cards, TestedWhenAFileIdMentionsTestOrSpec) {
  // The second path holds no test at all, only the letters "spec" inside inspection and specimen:
  // the match is on any part of the id, not on whole words.
  for (std::string path : {"u/OrderServiceTests.cs", "u/inspection/specimen.ts"}) {
    Map m;
    m.unit("u").file("u", path);
    EXPECT_TRUE(first_card(m).tested) << path;
  }
}

// A test unit that references a unit, or imports its code, tests it; a unit that only calls it
// (an end-to-end suite driving its interfaces) or a unit that is no test code does not.
TEST(Cards, TestedWhenATestUnitReferencesOrImportsIt) {
  Map m;
  m.unit("cart").unit("orders").unit("pay").unit("web").unit("cart-tests", {}, "Cart.Tests")
      .file("cart", "cart/Basket.cs").file("orders", "orders/Book.cs").file("pay", "pay/Pay.cs")
      .file("cart-tests", "Cart.Tests/BasketTests.cs")
      .endpoint("pay", "POST /pay");
  m.link(EdgeType::depends_on, "unit:r:cart-tests", "unit:r:cart")
      .link(EdgeType::imports, "file:r:Cart.Tests/BasketTests.cs", "file:r:orders/Book.cs")
      .link(EdgeType::calls, "unit:r:cart-tests", "endpoint:r:pay:POST /pay")
      .link(EdgeType::depends_on, "unit:r:web", "unit:r:pay")
      .link(EdgeType::depends_on, "unit:r:cart-tests", "unit:r:cart-tests");
  std::map<std::string, bool> tested;
  for (const Card& c : insights(m.g, "2025-01-01").cards) tested[c.name] = c.tested;
  // cart is referenced by the test unit and orders has a file imported by it. pay is called by the
  // test unit and referenced by web, which is no test, so neither link counts. Cart.Tests is
  // tested through the name of its own file.
  EXPECT_EQ(tested, (std::map<std::string, bool>{
                        {"cart", true}, {"orders", true}, {"pay", false}, {"web", false}, {"Cart.Tests", true}}));
}

TEST(Cards, OutputsOnePerDistinctPeerText) {
  Map m;
  m.unit("u").unit("b").endpoint("b", "GET /a").endpoint("b", "GET /b").endpoint("u", "GET /own");
  m.node(NodeType::topic, "topic:orders", "orders");
  m.link(EdgeType::calls, "unit:r:u", "endpoint:r:b:GET /a", {testing::ev("u/a.go", 1)})
      .link(EdgeType::calls, "unit:r:u", "endpoint:r:b:GET /a", {testing::ev("u/a.go", 2)})
      .link(EdgeType::calls, "unit:r:u", "endpoint:r:b:GET /b")
      .link(EdgeType::calls, "unit:r:u", "endpoint:r:u:GET /own")
      .link(EdgeType::publishes, "unit:r:u", "topic:orders")
      .link(EdgeType::calls_async, "unit:r:u", "unit:r:b");
  const Card c = first_card(m);
  // An endpoint is shown with its unit's name in brackets, a topic or a unit by its name alone.
  // The two calls to GET /a merge into one entry, and the call to u's own endpoint is no output.
  EXPECT_EQ(texts(c.outputs), (std::vector<std::string>{"GET /a (b)", "GET /b (b)", "orders", "b"}));
  EXPECT_EQ(c.outputs[0].evidence, std::vector<Evidence>{ev("u/a.go", 1)});
  // An output whose link has no citation is still listed.
  EXPECT_TRUE(c.outputs[1].evidence.empty());
}

TEST(Cards, DataOnePerResource) {
  Map m;
  m.unit("u")
      .node(NodeType::resource, "resource:db:pg", "pg", std::nullopt, {{"kind", "database"}, {"shared_by", 3}})
      .node(NodeType::resource, "resource:cache", "redis", std::nullopt, {{"kind", 7}, {"shared_by", "3"}});
  m.link(EdgeType::uses, "unit:r:u", "resource:db:pg", {ev("u/db.go", 4)})
      .link(EdgeType::uses, "unit:r:u", "resource:db:pg", {ev("u/db.go", 9)})
      .link(EdgeType::uses, "unit:r:u", "resource:cache")
      .link(EdgeType::uses, "unit:r:u", "resource:x:gone");
  const Card c = first_card(m);
  // Attributes of the wrong type are ignored: the number 7 as kind gives the general word
  // "ressource", and the text "3" gives no sharing note. A resource without a node is named after
  // the last part of its id.
  EXPECT_EQ(texts(c.data), (std::vector<std::string>{"database pg (partagée par 3 unités)", "ressource redis",
                                                     "ressource gone"}));
  // Two links use pg; the first one's citation is kept.
  EXPECT_EQ(c.data[0].evidence, std::vector<Evidence>{ev("u/db.go", 4)});
}

TEST(Cards, InputsUsedByDependsOnAndPackages) {
  Map m;
  // Ids and names sort differently: used_by follows the ids.
  m.unit("u").unit("a", {}, "zeta").unit("b", {}, "alpha").file("u", "u/x.ts").endpoint("u", "GET /x");
  m.link(EdgeType::exposes, "unit:r:u", "endpoint:r:u:GET /x")
      .link(EdgeType::exposes, "file:r:u/x.ts", "endpoint:r:u:GET /x")
      .link(EdgeType::calls, "unit:r:b", "endpoint:r:u:GET /x", {ev("b/1.ts")})
      .link(EdgeType::calls, "unit:r:a", "endpoint:r:u:GET /x", {ev("a/1.ts")})
      .link(EdgeType::calls_async, "unit:r:a", "unit:r:u", {ev("a/2.ts")})
      .link(EdgeType::calls, "unit:r:u", "endpoint:r:u:GET /x")
      .link(EdgeType::depends_on, "unit:r:u", "unit:r:a")
      .link(EdgeType::depends_on, "unit:r:u", "unit:r:a")
      .link(EdgeType::depends_on, "unit:r:u", "unit:r:missing")
      .link(EdgeType::depends_on, "file:r:u/x.ts", "unit:r:b")
      .link(EdgeType::depends_on, "unit:r:u", "pkg:npm:left-pad", {ev("u/package.json", 9)})
      .link(EdgeType::depends_on, "unit:r:u", "pkg:npm:zod", {ev("u/package.json", 7)})
      .link(EdgeType::depends_on, "unit:r:u", "pkg:npm:left-pad", {ev("u/tools/package.json", 4)})
      .link(EdgeType::depends_on, "file:r:u/x.ts", "pkg:npm:react");
  const Card c = first_card(m);
  // One entry per exposes link, not per endpoint: the unit and its file both expose GET /x, so it
  // is listed twice.
  EXPECT_EQ(texts(c.inputs), (std::vector<std::string>{"GET /x", "GET /x"}));
  // zeta has the id unit:r:a and so comes before alpha, unit:r:b. The call u makes to itself does
  // not add it to its own users.
  EXPECT_EQ(texts(c.used_by), (std::vector<std::string>{"zeta", "alpha"}));
  EXPECT_EQ(c.used_by[0].evidence, std::vector<Evidence>{ev("a/1.ts")});
  // Here too each link gives an entry, so zeta appears twice. The dependency that starts at the
  // file is left out, which is why alpha is absent, and a unit without a node is named from its
  // id.
  EXPECT_EQ(texts(c.depends_on), (std::vector<std::string>{"zeta", "zeta", "missing"}));
  EXPECT_EQ(c.packages, 3u);
  // Each manifest is cited once, at the first package it declares.
  EXPECT_EQ(c.packages_evidence, (std::vector<Evidence>{ev("u/package.json", 7), ev("u/tools/package.json", 4)}));
}

TEST(Cards, CiteCodeOutsideTestsBeforeTestCode) {
  Map m;
  m.unit("u").unit("a").unit("b").endpoint("b", "GET /b").endpoint("u", "GET /u");
  m.node(NodeType::resource, "resource:db", "db").node(NodeType::resource, "resource:cache", "cache");
  // The test citation is placed before the main one in every pair below, so simply keeping the
  // first would give the wrong result.
  const Evidence test = ev("u/src/test/java/UTest.java"), main = ev("u/src/main/java/U.java");
  const Evidence other_test = ev("u/__tests__/cache.ts");
  m.link(EdgeType::calls, "unit:r:u", "endpoint:r:b:GET /b", {test})
      .link(EdgeType::calls, "unit:r:u", "endpoint:r:b:GET /b", {main})
      .link(EdgeType::uses, "unit:r:u", "resource:db", {test})
      .link(EdgeType::uses, "unit:r:u", "resource:db", {main})
      .link(EdgeType::uses, "unit:r:u", "resource:cache", {other_test})
      .link(EdgeType::calls, "unit:r:a", "endpoint:r:u:GET /u", {ev("a/src/test/ATest.java")})
      .link(EdgeType::calls, "unit:r:a", "endpoint:r:u:GET /u", {ev("a/src/main/A.java")})
      .link(EdgeType::exposes, "unit:r:u", "endpoint:r:u:GET /u", {test, main});
  const Card c = first_card(m);
  ASSERT_EQ(c.outputs.size(), 1u);
  ASSERT_EQ(c.data.size(), 2u);
  ASSERT_EQ(c.used_by.size(), 1u);
  ASSERT_EQ(c.inputs.size(), 1u);
  // The cases refer to facts inside c instead of copying them, so c must outlive the table.
  const struct {
    const Fact& fact;
    Evidence cited;
  } cases[] = {
      {c.outputs[0], main},                    // a later link of the same peer
      {c.data[0], main},                       // a later link of the same resource
      {c.data[1], other_test},                 // only test code proves it: still cited
      {c.used_by[0], ev("a/src/main/A.java")},  // a later link of the same caller
      {c.inputs[0], main},                     // a later line of the same link
  };
  for (const auto& x : cases) EXPECT_EQ(x.fact.evidence, std::vector<Evidence>{x.cited}) << x.fact.text;
}

}  // namespace
}  // namespace tiravelon::insight
