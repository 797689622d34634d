// Shared databases and the end of support of framework versions.
#include <gtest/gtest.h>

#include "builder.hpp"
#include "report/insight/risks.hpp"

namespace tiravelon::insight {
namespace {

using testing::ev;
using testing::LangScope;
using testing::Map;
using testing::texts;

// Checks two kinds of risk: frameworks whose support ends, and databases used by several units.
// The date lookup is tested alone first, with the current day passed in as text so that results do
// not depend on the clock. The risk builders then get cards or a graph, an index over its nodes
// and a list to which they append. That list must be cleared between runs.
TEST(EndOfSupport, MonikersAndFrameworkVersions) {
  // No date means that the label is unknown or has no known end. The dot matters: `net10.0` is
  // .NET 10, while `net10` is read digit by digit as .NET Framework 1.0. In a list such as
  // `net8.0;net48` the first target decides.
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"net8.0", "2026-11-10"},
      {"NET8.0", "2026-11-10"},
      {"net8.0-windows10.0.19041.0", "2026-11-10"},
      {"net8.0;net48", "2026-11-10"},
      {"net9.0", "2026-11-10"},
      {"net10.0", "2028-11-14"},
      {"netcoreapp3.1", "2022-12-13"},
      {"netcoreapp", std::nullopt},
      {"net8", std::nullopt},
      {"net5", std::nullopt},
      {"net5.0", "2022-05-10"},
      {"net8.0.1", std::nullopt},
      {"netstandard2.0", std::nullopt},
      {" net8.0", std::nullopt},
      {"net48", std::nullopt},
      {".NET Framework 4.8", std::nullopt},
      {".NET Framework 4.7.2", std::nullopt},
      {"net462", "2027-01-12"},
      {"net461", "2022-04-26"},
      {"net46", "2022-04-26"},
      {"net452", "2022-04-26"},
      {"net451", "2016-01-12"},
      {"net45", "2016-01-12"},
      {"net40", "2016-01-12"},
      {"net35", "2029-01-09"},  // 3.5 SP1 lives on with the Windows versions that ship it
      {".NET Framework 3.5.1", "2029-01-09"},
      {".NET Framework 3.0", "2016-01-12"},
      {"net10", "2016-01-12"},
      {".NET Framework ", "2016-01-12"},
      {".NET Framework 4.x.2", "2016-01-12"},
      {".NET Framework 4.+6.2", "2027-01-12"},
      {".NET Framework 5", std::nullopt},
      {".NET Framework 4", "2016-01-12"},
      {".net framework 4.5", std::nullopt},
  };
  for (const auto& [label, date] : cases) {
    const auto end = end_of_support(label, "2025-01-01");
    // Turns a missing result into an empty optional, so both outcomes go through one comparison.
    EXPECT_EQ(end ? std::optional(end->date) : std::nullopt, date) << label;
  }
  // The last day itself already counts as past; the day before, checked next, does not.
  EXPECT_TRUE(end_of_support("net6.0", "2024-11-12")->past);
  EXPECT_FALSE(end_of_support("net6.0", "2024-11-11")->past);
  // .NET and .NET Framework follow separate support policies, so their dates cite different
  // sources.
  EXPECT_NE(end_of_support("net6.0", "2024-11-11")->source, end_of_support("net452", "2024-11-11")->source);
}

// Units with cards: `u<i>` of framework `labels[i]`, the first with its project file.
struct Framed {
  Map m;
  std::vector<Card> cards;
  // Expects at least two labels, since files are added for `u0` and `u1`.
  explicit Framed(std::vector<std::string> labels) {
    for (size_t i = 0; i < labels.size(); ++i) {
      const std::string key = fmt::format("u{}", i);
      m.unit(key, {{"framework", labels[i]}, {"framework_line", 7}});
    }
    m.file("u0", "u0/U0.csproj", {{"hash", "abc"}});
    m.file("u1", "u1/U1.csproj");  // no hash: no evidence
    for (const Node& n : m.g.nodes) {
      // File nodes carry no `framework` attribute, and `at` would throw on them.
      if (n.type != NodeType::unit) continue;
      Card c;
      c.unit = n.id;
      c.name = n.name;
      c.framework = n.attrs.at("framework").get<std::string>();
      cards.push_back(c);
    }
  }
};

TEST(EndOfSupport, OneRiskPerLabelWithItsUnitsAndProjectLines) {
  // Labels are grouped by exact text, so `NET6.0` stands apart from the two `net6.0`. `net48` has
  // no end date and gives no risk: four units, two risks.
  Framed f({"net6.0", "net6.0", "NET6.0", "net48"});
  const Ix ix(f.m.g.nodes);
  std::vector<Risk> risks;
  unsupported_frameworks(f.cards, ix, "2024-11-11", risks);
  ASSERT_EQ(risks.size(), 2u);
  EXPECT_EQ(risks[0].title, "NET6.0 hors support le 2024-11-12 (u2)");  // labels in byte order
  // One day before the end the severity is medium; on the day itself, in the second run, it
  // becomes high.
  EXPECT_EQ(risks[0].severity, "moyenne");
  EXPECT_EQ(risks[0].reading, "Fin de support annoncée : planifier la montée de version avant cette date.");
  // A group of several units shows a count, while the single unit above is named in the title.
  EXPECT_EQ(risks[1].title, "net6.0 hors support le 2024-11-12 (2 unités)");
  EXPECT_EQ(risks[1].subjects, (std::vector<std::string>{"unit:r:u0", "unit:r:u1"}));
  EXPECT_EQ(texts(risks[1].facts), (std::vector<std::string>{"u0 cible net6.0", "u1 cible net6.0"}));
  ASSERT_EQ(risks[1].facts[0].evidence.size(), 1u);
  // Path and hash come from the project file, the line from `framework_line`.
  EXPECT_EQ(risks[1].facts[0].evidence[0], (Evidence{"repo:r", std::nullopt, "u0/U0.csproj", 7, 1, "abc"}));
  EXPECT_TRUE(risks[1].facts[1].evidence.empty());
  EXPECT_EQ(risks[1].kind, "fin-de-support");
  ASSERT_TRUE(risks[1].source.has_value());

  // Without this, the new risks would land after the old ones and index 1 would still show the
  // first run.
  risks.clear();
  unsupported_frameworks(f.cards, ix, "2024-11-12", risks);
  EXPECT_EQ(risks[1].title, "net6.0 hors support depuis le 2024-11-12 (2 unités)");
  EXPECT_EQ(risks[1].severity, "haute");
  LangScope en(Lang::en);
  risks.clear();
  unsupported_frameworks(f.cards, ix, "2024-11-12", risks);
  EXPECT_EQ(risks[1].title, "net6.0 out of support since 2024-11-12 (2 units)");
}

TEST(SharedDatabases, TwoUnitsOrMoreWithTheirReposAndEveryLink) {
  Map m;
  // `a` and `b` share repository `r`, while `c` and `d` each have their own; this decides whether
  // the title mentions repositories.
  m.unit("a").unit("b").unit("c", {}, "", "s").unit("d", {}, "", "t").file("a", "a/db.cs");
  // `pg` and `one` are the shared ones. `solo` is used by `a` alone, directly and through its
  // file, and `cap` spells its kind with a capital, which is not accepted as a database.
  m.node(NodeType::resource, "resource:pg", "pg", std::nullopt, {{"kind", "database"}})
      .node(NodeType::resource, "resource:solo", "solo", std::nullopt, {{"kind", "database"}})
      .node(NodeType::resource, "resource:cap", "cap", std::nullopt, {{"kind", "Database"}})
      .node(NodeType::resource, "resource:one", "one", std::nullopt, {{"kind", "database"}});
  // The first link starts at a file and counts for the unit that owns it. The source `nowhere`
  // matches no node, and the link from `c` cites only a test file.
  m.link(EdgeType::uses, "file:r:a/db.cs", "resource:pg", {ev("a/db.cs", 3)})
      .link(EdgeType::uses, "unit:r:b", "resource:pg", {ev("b.cs", 4)})
      .link(EdgeType::uses, "unit:r:a", "resource:pg")
      .link(EdgeType::uses, "nowhere", "resource:pg")
      .link(EdgeType::uses, "unit:s:c", "resource:pg", {ev("c/tests/db_test.py", 5, "s")})
      .link(EdgeType::uses, "unit:r:a", "resource:solo")
      .link(EdgeType::uses, "file:r:a/db.cs", "resource:solo")
      .link(EdgeType::uses, "unit:r:a", "resource:cap")
      .link(EdgeType::uses, "unit:r:b", "resource:cap")
      .link(EdgeType::uses, "unit:r:a", "resource:one")
      .link(EdgeType::uses, "unit:s:c", "resource:one")
      .link(EdgeType::uses, "unit:t:d", "resource:one");
  const Ix ix(m.g.nodes);
  std::vector<Risk> risks;
  shared_databases(m.g, ix, risks);
  ASSERT_EQ(risks.size(), 2u);
  EXPECT_EQ(risks[0].title, "Base pg partagée par 2 unités");
  // The database comes first, then its units without repeats. Neither `nowhere` nor `c` is
  // counted, which leaves two.
  EXPECT_EQ(risks[0].subjects, (std::vector<std::string>{"resource:pg", "unit:r:a", "unit:r:b"}));
  // Facts follow the links and not the units: `a` appears twice, and the unknown source is shown
  // by its raw id. The test-only use by `c` gives no fact.
  EXPECT_EQ(texts(risks[0].facts), (std::vector<std::string>{"a se connecte à pg", "b se connecte à pg",
                                                             "a se connecte à pg", "nowhere se connecte à pg"}));
  EXPECT_EQ(risks[0].facts[0].evidence, std::vector<Evidence>{ev("a/db.cs", 3)});
  EXPECT_EQ(risks[0].kind, "base-partagee");
  EXPECT_FALSE(risks[0].source.has_value());
  // Repositories are mentioned here because the units span three of them; `pg` is shared within
  // one, and its title leaves them out.
  EXPECT_EQ(risks[1].title, "Base one partagée par 3 unités de 3 repos");

  LangScope en(Lang::en);
  risks.clear();
  shared_databases(m.g, ix, risks);
  EXPECT_EQ(risks[1].title, "Database one shared by 3 units de 3 repos");
}

}  // namespace
}  // namespace tiravelon::insight
