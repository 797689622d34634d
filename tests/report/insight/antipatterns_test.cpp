// Anti-pattern findings gathered into one risk per rule of the table.
#include <gtest/gtest.h>

#include "builder.hpp"
#include "report/insight/risks.hpp"

namespace tiravelon::insight {
namespace {

using testing::ev;
using testing::LangScope;
using testing::Map;
using testing::texts;

// Turns a short list of findings into risks through one fixed map, and checks how they are
// grouped, counted, ordered and worded. A finding is reduced to three strings: the rule picks the
// risk, the subject decides the unit, and the path gives the evidence and can mark the finding as
// test code. Subject and path are independent, so a test can vary one and hold the other still.
struct Found {
  std::string rule, subject, path;
};

// The map holds units a and b with one file each, and OrdersTests, which has none. Findings must
// be added before the index is built and the graph prepared, since the later steps take the
// earlier ones as input.
std::vector<Risk> antipattern_risks(std::vector<Found> found) {
  Map m;
  m.unit("a").unit("b").unit("OrdersTests").file("a", "a/x.cs").file("b", "b/y.cs");
  for (const Found& f : found) {
    m.g.findings.push_back(Finding{f.rule, f.subject, "msg " + f.path, Confidence::haute, {}, ev(f.path)});
  }
  const Ix ix(m.g.nodes);
  const Prepared rel = prepare(m.g, ix);
  std::vector<Risk> risks;
  antipatterns(m.g, ix, TestUnits(ix, rel), risks);
  return risks;
}

// Four findings survive out of ten. The Go one is listed first but comes out second, because the
// rule table sets the order, not the input.
TEST(Antipatterns, OneRiskPerRuleInTableOrderOutsideTestCode) {
  const std::vector<Risk> risks = antipattern_risks({
      {"go.empty-error-branch@1", "file:r:a/x.cs", "a/x.go"},
      {"csharp.sql-concatenation@1", "file:r:a/x.cs", "a/x.cs"},
      {"csharp.sql-concatenation@1", "unit:r:b", "b/y.cs"},
      {"csharp.sql-concatenation@1", "file:r:a/x.cs", "a/z.cs"},
      {"csharp.sql-concatenation@2", "file:r:a/x.cs", "a/x.cs"},  // another version
      {"unknown.rule@1", "file:r:a/x.cs", "a/x.cs"},
      {"js.empty-catch@1", "file:r:a/x.cs", "src/Tests/x.ts"},  // test folder, any case
      {"js.empty-catch@1", "file:r:a/x.cs", "src/x.spec.ts"},
      {"python.empty-except@1", "file:r:a/x.cs", "test_x.py"},
      {"js.empty-catch@1", "unit:r:OrdersTests", "src/x.ts"},  // a test unit
  });
  // A fatal check, so that a wrong count ends the test before the indexing below reads past the
  // end.
  ASSERT_EQ(risks.size(), 2u);
  EXPECT_EQ(risks[0].title, "SQL construit à l'exécution : 3 endroits dans 2 unités");
  EXPECT_EQ(risks[0].severity, "haute");
  EXPECT_EQ(risks[0].subjects, (std::vector<std::string>{"unit:r:a", "unit:r:b"}));
  // Facts keep the order of the findings and start with the unit's name. The subject file a/x.cs
  // leads to unit a even where the path is a/z.cs, so three places fall in two units.
  EXPECT_EQ(texts(risks[0].facts), (std::vector<std::string>{"a — msg a/x.cs", "b — msg b/y.cs", "a — msg a/z.cs"}));
  EXPECT_EQ(risks[0].facts[1].evidence, std::vector<Evidence>{ev("b/y.cs")});
  EXPECT_TRUE(risks[0].reading.starts_with("Risque d'injection SQL"));
  EXPECT_EQ(risks[1].title, "Erreur vérifiée puis ignorée (Go) : 1 endroit dans 1 unité");
  EXPECT_EQ(risks[1].severity, "basse");
  EXPECT_EQ(risks[1].kind, "anti-pattern");
}

TEST(Antipatterns, FindingsOutsideEveryUnitSayWhereTheyLie) {
  // No file node exists for lost.ts and a package is no unit, so none of these finds a unit. The
  // third repeats the first and is still counted: three places.
  const std::vector<Found> found = {{"js.await-in-loop@1", "file:r:lost.ts", "lost.ts"},
                                    {"js.await-in-loop@1", "pkg:npm:x", "lost.ts"},
                                    {"js.await-in-loop@1", "file:r:lost.ts", "lost.ts"}};
  const std::vector<Risk> fr = antipattern_risks(found);
  ASSERT_EQ(fr.size(), 1u);
  EXPECT_TRUE(fr[0].subjects.empty());
  // Without a unit, the subject's own id takes the place of the unit's name.
  EXPECT_EQ(texts(fr[0].facts)[1], "pkg:npm:x — msg lost.ts");

  // Hits in no unit say so; one hit in a unit beside them counts that unit alone.
  const Found in_a{"js.await-in-loop@1", "file:r:a/x.cs", "a/x.ts"};
  const struct {
    Lang lang;
    std::vector<Found> found;
    std::string title;
  } cases[] = {
      {Lang::fr, found, "await dans une boucle (TS/JS) : 3 endroits hors de toute unité"},
      {Lang::fr, {found[0]}, "await dans une boucle (TS/JS) : 1 endroit hors de toute unité"},
      {Lang::fr, {found[0], in_a}, "await dans une boucle (TS/JS) : 2 endroits dans 1 unité"},
      {Lang::en, found, "await in a loop (TS/JS): 3 places outside any unit"},
      {Lang::en, {found[0]}, "await in a loop (TS/JS): 1 place outside any unit"},
      {Lang::en, {found[0], in_a}, "await in a loop (TS/JS): 2 places in 1 unit"},
  };
  for (const auto& c : cases) {
    // Must be set before the risks are built, because the titles are worded at that point. The
    // expected texts differ in punctuation too: French has a space before the colon.
    LangScope lang(c.lang);
    const std::vector<Risk> risks = antipattern_risks(c.found);
    ASSERT_EQ(risks.size(), 1u);
    EXPECT_EQ(risks[0].title, c.title);
  }
}

}  // namespace
}  // namespace tiravelon::insight
