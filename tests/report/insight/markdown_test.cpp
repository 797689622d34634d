// The reading guide as Markdown: the whole document, the card of one unit, and the list limits.
#include <gtest/gtest.h>

#include "builder.hpp"
#include "report/insight/insights.hpp"

namespace tiravelon::insight {
namespace {

using testing::ev;
using testing::LangScope;

// The texts differ, so a cut list shows which entries were kept, and without evidence a line is
// just its text.
std::vector<Fact> numbered(size_t n) {
  std::vector<Fact> out;
  for (size_t i = 1; i <= n; ++i) out.push_back(fact("f" + std::to_string(i), {}));
  return out;
}

// Filled by hand rather than computed from a graph: the totals are printed as set here and need
// not match the lists. Zero, one and more are spread over the counts to exercise singular and
// plural.
Insights sample() {
  Insights g;
  g.target = "shop";
  g.repos = 1;
  g.units = 2;
  g.interfaces = 0;
  g.databases = 1;
  g.start_here.push_back({"unit:shop:api", "api", "Porte d'entrée · Service ou API web", "2 routes exposées, aucune dépendance sortante.",
                          {ev("api/main.go", 20, "shop"), ev("api/main.go", 21, "shop")},
                          {fact("api/main.go : point d'entrée du programme", std::vector<Evidence>{ev("api/main.go", 12, "shop")}),
                           fact("api/app.config : démarrage ou configuration", {})}});
  // With a total of zero calls this repository is left out of the coverage section, although it
  // carries an entry.
  g.coverage.push_back({"idle", 0, 0, 0, {}, {{"", "illisible", ev("x", 1, "idle")}}});
  // Three calls, one linked and one to its own unit, which the document words as "1 sur 3 relié"
  // with the other count in brackets.
  RepoCoverage shop{"shop", 3, 1, 1, {}, {}};
  shop.unlinked.push_back({"GET /self", "vers sa propre unité", ev("web/api.ts", 4, "shop")});
  shop.unlinked.push_back({"GET /x", "aucune route", ev("web/api.ts", 9, "shop")});
  g.coverage.push_back(shop);
  Risk r;
  r.kind = "hub";
  r.severity = "haute";
  r.severity_basis = "touche 2 unités";
  r.title = "Point de passage";
  r.subjects = {"unit:shop:api"};
  // The repository is given as "repo:shop" here and as "shop" elsewhere; both print as
  // `shop/web/api.ts:4`.
  r.facts = {fact("appelée par web", std::vector<Evidence>{ev("web/api.ts", 4, "repo:shop")})};
  r.reading = "";
  r.source = "Fowler";
  g.risks.push_back(r);
  g.flows.push_back({"web", "api", {fact("GET /orders", std::vector<Evidence>{ev("web/api.ts", 4, "shop")})},
                     {fact("database pg", {}), fact("cache redis", {})}});
  Card api;
  api.unit = "unit:shop:api";
  api.name = "api";
  api.repo = "shop";
  api.role = "Service ou API web";
  api.kind = "service";
  api.role_basis = {"point d'entrée main dans le code", "2 routes HTTP exposées"};
  api.files = 1;
  // "go" is shown under its proper name, "Go", while "elixir" on the other card is printed as it
  // stands.
  api.language = "go";
  api.lines = 95;
  api.inputs = {fact("GET /orders", std::vector<Evidence>{ev("api/main.go", 20, "shop")})};
  api.used_by = {fact("web", {})};
  api.data = {fact("database pg", {})};
  api.packages = 0;
  g.cards.push_back(api);
  Card web;
  web.unit = "unit:shop:web";
  web.name = "web";
  web.repo = "shop";
  web.role = "Application web front-end";
  web.kind = "app";
  // The framework follows the language in the card's first line. That line has no brackets for
  // this unit because `role_basis` is empty.
  web.framework = "net8.0";
  web.files = 0;
  web.language = "elixir";
  web.outputs = {fact("GET /orders (api)", {})};
  web.depends_on = {fact("ui", {})};
  web.packages = 4;
  web.packages_evidence = {ev("web/package.json", 5, "shop"), ev("web/tools/package.json", 3, "shop")};
  g.cards.push_back(web);
  return g;
}

// Expected both alone and inside the whole guide, so a card must read the same in either place.
// Its risk line is not in the card's data: it comes from the guide's risk whose subjects include
// unit:shop:api. An empty list, such as the outputs, gets no line, while a package count of 0
// does.
constexpr std::string_view API_CARD =
    "### api — Service ou API web\n"
    "\n"
    "Repo `shop`, 1 fichier, 95 lignes de Go (point d'entrée main dans le code, 2 routes HTTP exposées).\n"
    "\n"
    "- Entrées (interfaces exposées) : 1\n"
    "  - GET /orders — `shop/api/main.go:20`\n"
    "- Appelée par : 1\n"
    "  - web\n"
    "- Données : 1\n"
    "  - database pg\n"
    "- Paquets externes : 0\n"
    "- Risque [haute] : Point de passage\n"
    "\n";

// The whole text is compared, so section order, blank lines and plurals are all fixed here.
// Coverage entries give the path without the repository, under a bullet that names it. An empty
// reading still takes up a bullet.
TEST(Markdown, WholeGuide) {
  const std::string want = std::string(
                               "# shop : vue d'ensemble\n"
                               "\n"
                               "1 repo, 2 unités, 0 point d'entrée, 1 base de données.\n"
                               "\n"
                               "## Par où commencer\n"
                               "\n"
                               "1. **api** — Porte d'entrée · Service ou API web\n"
                               "   - 2 routes exposées, aucune dépendance sortante. — `shop/api/main.go:20`, "
                               "`shop/api/main.go:21`\n"
                               "   - Ouvrir api/main.go : point d'entrée du programme — `shop/api/main.go:12`\n"
                               "   - Ouvrir api/app.config : démarrage ou configuration\n"
                               "\n"
                               "## Ce que la carte ne voit pas\n"
                               "\n"
                               "Appels vers d'autres services, reliés ou non à la route qui les sert.\n"
                               "\n"
                               "- **shop** : 1 sur 3 relié (1 vers sa propre unité parmi les non reliés)\n"
                               "  - `GET /self` — vers sa propre unité (web/api.ts:4)\n"
                               "  - `GET /x` — aucune route (web/api.ts:9)\n"
                               "\n"
                               "## Zones à risque\n"
                               "\n"
                               "- **[haute] Point de passage**\n"
                               "  - Gravité : touche 2 unités\n"
                               "  - appelée par web — `shop/web/api.ts:4`\n"
                               "  - \n"
                               "  - Source : Fowler\n"
                               "\n"
                               "## Parcours traversants\n"
                               "\n"
                               "- **web → api** (1 route appelée)\n"
                               "  - GET /orders — `shop/web/api.ts:4`\n"
                               "  - puis api touche (au niveau de l'unité) : database pg, cache redis\n"
                               "\n"
                               "## Fiches\n"
                               "\n") +
                           std::string(API_CARD) +
                           "### web — Application web front-end\n"
                           "\n"
                           "Repo `shop`, 0 fichier, 0 ligne de elixir, net8.0.\n"
                           "\n"
                           "- Sorties (ce qu'elle appelle) : 1\n"
                           "  - GET /orders (api)\n"
                           "- Dépend de (unités de la cible) : 1\n"
                           "  - ui\n"
                           "- Paquets externes : 4 — `shop/web/package.json:5`, `shop/web/tools/package.json:3`\n"
                           "\n";
  EXPECT_EQ(markdown(sample()).value(), want);
}

// The unit is looked up by its id: "api" is only a card's name, and gives an error that repeats
// what was asked for.
TEST(Markdown, CardOfOneUnitOrAnError) {
  EXPECT_EQ(markdown(sample(), "unit:shop:api").value(), API_CARD);
  auto missing = markdown(sample(), "api");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "unité introuvable : api");
}

// Empty sections go together with their headings, coverage too when its only repository has no
// calls, but the cards heading stays. Zero takes the singular in French and the plural in English,
// and the English title has no space before its colon.
TEST(Markdown, BareGuideAndCountLabelsByLanguage) {
  Insights g;
  g.target = "t";
  g.coverage.push_back({"r", 0, 0, 0, {}, {{"", "illisible", ev("x")}}});
  EXPECT_EQ(markdown(g).value(),
            "# t : vue d'ensemble\n\n0 repo, 0 unité, 0 point d'entrée, 0 base de données.\n\n## Fiches\n\n");
  LangScope en(Lang::en);
  EXPECT_EQ(markdown(g).value(), "# t: overview\n\n0 repos, 0 units, 0 entry points, 0 databases.\n\n## Cards\n\n");
}

// The lists run one past their limits: 10 unlinked calls, 6 facts of a risk, 8 facts of a flow, 12
// entries of a card list and 6 package citations. The lists exactly at a limit, such as the ten
// calls or the six facts, must get no remainder line.
TEST(Markdown, ListsAreCutAtTheirLimits) {
  Insights g;
  RepoCoverage ten{"ten", 10, 0, 0, {}, {}}, eleven{"eleven", 11, 0, 0, {}, {}};
  for (int i = 0; i < 10; ++i) ten.unlinked.push_back({"GET /" + std::to_string(i), "r", ev("a.ts", 1)});
  eleven.unlinked = ten.unlinked;
  eleven.unlinked.push_back({"GET /last", "r", ev("a.ts", 1)});
  g.coverage = {eleven, ten};
  Risk six{.kind = "k", .severity = "basse", .title = "six", .facts = numbered(6)};
  Risk seven{.kind = "k", .severity = "basse", .title = "seven", .facts = numbered(7)};
  g.risks = {six, seven};
  g.flows.push_back({"a", "b", numbered(9), {}});
  Card c{.unit = "u", .name = "u", .kind = "unknown"};
  c.inputs = numbered(13);
  c.used_by = numbered(12);
  c.packages = 7;
  for (uint32_t line = 1; line <= 7; ++line) c.packages_evidence.push_back(ev("p", line));
  g.cards.push_back(c);
  const std::string md = markdown(g).value();
  auto count = [&](std::string_view needle) {
    size_t n = 0;
    for (size_t at = md.find(needle); at != std::string::npos; at = md.find(needle, at + 1)) ++n;
    return n;
  };
  // Ten from each repository; the eleventh call of the first one, "GET /last", is cut.
  EXPECT_EQ(count("  - `GET /"), 20u);
  EXPECT_EQ(count("GET /last"), 0u);
  // The needle includes the bullet, so the remainder of the package citations, which follows a
  // comma on the same line, is not counted. The flow adds none either: its nine facts are cut at
  // eight without a remainder line, though its heading still says 9.
  EXPECT_EQ(count("  - … 1 autre(s)\n"), 3u);  // eleven calls, seven risk facts, thirteen inputs
  EXPECT_NE(md.find("- **[basse] seven**\n  - f1\n  - f2\n  - f3\n  - f4\n  - f5\n  - f6\n  - … 1 autre(s)\n"),
            std::string::npos);
  EXPECT_NE(md.find("- **a → b** (9 routes appelées)\n  - f1\n  - f2\n  - f3\n  - f4\n  - f5\n  - f6\n  - f7\n"
                    "  - f8\n\n"),
            std::string::npos);
  EXPECT_NE(md.find("  - f12\n  - … 1 autre(s)\n- Appelée par : 12\n"), std::string::npos);
  EXPECT_NE(md.find("  - f12\n- Paquets externes : 7 — `r/p:1`, `r/p:2`, `r/p:3`, `r/p:4`, `r/p:5`, `r/p:6`, … 1 autre(s)\n"),
            std::string::npos);
  // Without a repository the backquotes stay empty, and without a language the word "code" takes
  // its place.
  EXPECT_NE(md.find("Repo ``, 0 fichier, 0 ligne de code.\n"), std::string::npos);
}

}  // namespace
}  // namespace tiravelon::insight
