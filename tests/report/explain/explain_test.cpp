// The Markdown explanation over hand-built maps: the index's names, language mixes and code
// links, the whole-map summary, the unit page and the three shared sections.
#include "report/explain/explain.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "../insight/builder.hpp"

namespace tiravelon::explain {
namespace {

using insight::testing::ev;
using insight::testing::Map;

// A failed result is recorded with its message and becomes an empty string, so the caller's
// comparison fails too instead of reading a value that is not there. EXPECT is needed because
// ASSERT cannot be used in a function that returns a value.
std::string must(Result<std::string> r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return r ? *r : std::string();
}

/// The section of `doc` that starts with the heading `heading`, up to the next "## " heading.
std::string section(const std::string& doc, const std::string& heading) {
  // The heading is searched as plain text, so its beginning is enough: "## Code partagé" finds "##
  // Code partagé entre unités".
  const size_t at = doc.find(heading);
  if (at == std::string::npos) return {};
  const size_t next = doc.find("\n## ", at + 1);
  // The extra 1 keeps the line feed in front of the next heading, so a section in the middle of
  // the page ends with its blank line, as the last one does.
  return doc.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at);
}

// A unit's name loses its repository prefix and then, when it has a text path other than ".",
// everything before its last slash. It is the name that is cut and not the path: unit g stays
// "plain" although its path ends in "y". A path that is missing, "." or a number leaves
// "services/orders" whole.
TEST(ExplainIndex, NamesElementsByTheirOwnNames) {
  Map m;
  m.repo("r");
  m.node(NodeType::unit, "unit:r:a", "services/orders", "repo:r", {{"path", "services/orders"}})
      .node(NodeType::unit, "unit:r:b", "services/orders", "repo:r", {{"path", "."}})
      .node(NodeType::unit, "unit:r:c", "services/orders", "repo:r")
      .node(NodeType::unit, "unit:r:d", "services/orders", "repo:r", {{"path", 3}})
      .node(NodeType::unit, "unit:r:e", "shop:web", "repo:r")
      .node(NodeType::unit, "unit:r:f", "shop:apps/web", "repo:r", {{"path", "apps/web"}})
      .node(NodeType::unit, "unit:r:g", "plain", "repo:r", {{"path", "x/y"}})
      .file("a", "services/orders/main.go")
      .endpoint("a", "Invoices/Get", "grpc");
  const Index index(m.g);
  // The ids after the file and endpoint rows have no node in this map. Such an id gives all that
  // follows its second colon, so the colon inside "GET /api/a:b" survives and "a::b" gives "b".
  // With fewer than two colons, as in "repo:shop", the id is its own name.
  const std::pair<std::string, std::string> cases[] = {
      {"unit:r:a", "orders"},          {"unit:r:b", "services/orders"}, {"unit:r:c", "services/orders"},
      {"unit:r:d", "services/orders"}, {"unit:r:e", "web"},             {"unit:r:f", "web"},
      {"unit:r:g", "plain"},           {"file:r:services/orders/main.go", "main.go"},
      {"endpoint:r:a:Invoices/Get", "Invoices/Get"},  // no protocol prefix, unlike the reading guide
      {"pkg:npm:react", "react"},      {"endpoint:o:GET /api/a:b", "GET /api/a:b"},
      {"a::b", "b"},                   {"repo:shop", "repo:shop"},       {"plain", "plain"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(index.name(id), name) << id;
}

TEST(ExplainIndex, LanguageMixPutsCodeFirstAndCodeLinksCrossUnits) {
  Map m;
  m.repo("r");
  m.unit("a").unit("b").unit("c");
  m.file("a", "a/x.go", {{"language", "go"}, {"lines", 40}})
      .file("a", "a/x.cs", {{"language", "csharp"}, {"lines", 40}})
      .file("a", "a/x.yaml", {{"language", "yaml"}, {"lines", 900}})
      .file("a", "a/y.go", {{"language", "go"}, {"lines", 0}})        // counts 1
      .file("a", "a/z.go", {{"language", "go"}, {"lines", -5}})       // counts 1
      .file("a", "a/w.go", {{"language", "go"}, {"lines", 2.5}})      // counts 1
      .file("a", "a/none.txt")                                        // no language: not counted
      .file("b", "b/x.ts", {{"language", "typescript"}})
      .file("c", "c/x.ts", {{"language", "typescript"}});
  // This file hangs directly from the repository, so it belongs to no unit and its import below
  // must give no link between units.
  m.node(NodeType::file, "file:r:loose.ts", "loose.ts", "repo:r");
  // Three separate links join the same two files, to show that they are gathered under one pair
  // without being merged.
  for (int i = 0; i < 3; ++i) m.link(EdgeType::imports, "file:r:a/x.go", "file:r:b/x.ts", {ev("a/x.go", 1 + i)});
  m.link(EdgeType::imports, "file:r:c/x.ts", "file:r:b/x.ts")
      .link(EdgeType::imports, "file:r:a/x.go", "file:r:a/y.go")     // same unit
      .link(EdgeType::imports, "file:r:loose.ts", "file:r:b/x.ts");  // no unit
  const Index index(m.g);
  using Mix = std::vector<std::pair<std::string, uint64_t>>;
  // Go adds up to 40 + 1 + 1 + 1 = 43: a line count of zero, below zero or with a fraction counts
  // as 1. Yaml comes last despite its 900 lines, because code languages go first.
  EXPECT_EQ(index.languages("unit:r:a"), (Mix{{"go", 43}, {"csharp", 40}, {"yaml", 900}}));
  // An unknown unit gives an empty mix and no failure.
  EXPECT_EQ(index.languages("unit:r:none"), Mix{});
  // The file without a language is missing from the mix but is still one of the seven files.
  EXPECT_EQ(index.file_count("unit:r:a"), 7u);
  const auto links = index.code_links();
  // Six imports leave two pairs: the one inside unit a and the one from the loose file are
  // dropped. The assertion guards the lookups below.
  ASSERT_EQ(links.size(), 2u);
  // The key is ordered, the importing unit first and the imported one second.
  EXPECT_EQ(links.at({"unit:r:a", "unit:r:b"}).size(), 3u);
  EXPECT_EQ(links.at({"unit:r:a", "unit:r:b"})[0]->evidence[0].line, 1u);
  EXPECT_EQ(links.at({"unit:r:c", "unit:r:b"}).size(), 1u);
}

// The confidence decides the wording, not the presence of a rule: with the default confidence a
// link that carries a rule still reads "lu tel quel". The rule is cited once the confidence is
// lowered to moyenne.
TEST(ExplainIndex, HowWordsTheOriginOfALink) {
  Edge e;
  EXPECT_EQ(how(e), " — lu tel quel");
  e.rule = "http.route-match@1";
  EXPECT_EQ(how(e), " — lu tel quel");
  e.confidence = Confidence::moyenne;
  EXPECT_EQ(how(e), " — règle `http.route-match@1`, confiance moyenne");
}

// The comparison covers the whole text, so it also proves that no section, not even an empty
// heading, is written for a map without content. Counters at zero are still printed.
TEST(ExplainOverview, EmptyMapGivesTitleCountsAndNote) {
  EXPECT_EQ(must(explain(Graph::make("t"), std::nullopt)),
            "# Carte de t\n\n0 repo(s), 0 unité(s), 0 fichier(s), 0 paquet(s) externe(s). Liens : 0 appel(s), 0 "
            "usage(s) de ressource, 0 flux de messages, 0 dépendance(s) déclarée(s), 0 import(s) de code.\n\n"
            "Chaque lien ci-dessous cite sa preuve (`repo/chemin:ligne`). « lu tel quel » : écrit dans le code ; "
            "sinon la règle de résolution et sa confiance sont données.\n\n");
}

TEST(ExplainOverview, RepositoryTables) {
  Map m;
  // The four repositories cover the cases of the table: no unit, one, two (plural heading), and
  // more than the table shows.
  m.repo("empty").repo("one").repo("two").repo("big");
  m.unit("web", {{"path", "web"}, {"containerized", false}}, "", "one")
      .file("web", "web/a.ts", {{"language", "typescript"}}, "one");
  // A path that is not text, like a missing one, is shown as "."; a unit without files gets a dash
  // for its language.
  m.unit("x", {{"path", 7}}, "", "two").unit("y", {}, "", "two");
  // One unit more than the 80 rows of a table: u00 to u79 are listed and u80 becomes "1 autre".
  for (int i = 0; i < 81; ++i) m.unit(fmt::format("u{:02}", i), {}, "", "big");
  const std::string doc = must(explain(m.g, std::nullopt));
  EXPECT_EQ(doc.find("## Repo empty"), std::string::npos);
  // The container column reads "oui" although the attribute is false: its presence is what counts,
  // not its value.
  EXPECT_NE(doc.find("## Repo one (1 unité)\n\n| Unité | Chemin | Langage | Fichiers | Conteneur |\n"
                     "| --- | --- | --- | --- | --- |\n| web | web | typescript | 1 | oui |\n\n"),
            std::string::npos);
  EXPECT_NE(doc.find("## Repo two (2 unités)\n\n| Unité | Chemin | Langage | Fichiers | Conteneur |\n"
                     "| --- | --- | --- | --- | --- |\n| x | . | — | 0 |  |\n| y | . | — | 0 |  |\n\n"),
            std::string::npos);
  EXPECT_NE(doc.find("| u79 | . | — | 0 |  |\n| … 1 autre | | | | |\n\n"), std::string::npos);
  EXPECT_EQ(doc.find("| u80 |"), std::string::npos);
}

TEST(ExplainOverview, RuntimeLinksGroupedBySourceWithTheirProof) {
  Map m;
  m.repo("r");
  m.unit("web").unit("api");
  m.node(NodeType::resource, "resource:r:db", "db", "repo:r");
  // The use is added before the call, yet the page lists the call first, so the order of insertion
  // does not show.
  m.link(EdgeType::uses, "unit:r:web", "unit:r:api", {ev("c.yml", 4, "repo:r")})
      .link(EdgeType::calls, "unit:r:web", "unit:r:api", {ev("c.yml", 3)}, "compose.env-host@1");
  // `back()` is the link added last, so these lines must directly follow the call they complete.
  m.g.edges.back().confidence = Confidence::haute;
  m.g.edges.back().attrs = {{"via", "gateway:edge"}};
  m.link(EdgeType::calls, "unit:r:web", "endpoint:r:api:GET /x", {ev("w.ts", 1)})  // an interface: elsewhere
      .link(EdgeType::publishes, "unit:r:api", "topic:r:t")
      .link(EdgeType::calls_async, "unit:r:api", "unit:r:web")
      .link(EdgeType::uses, "unit:r:api", "resource:r:db");
  // A `via` that is not text is ignored: the line for db names no gateway.
  m.g.edges.back().attrs = {{"via", 5}};
  const std::string doc = must(explain(m.g, std::nullopt));
  // The call to an endpoint is left out of the calls, and the message sent to a topic is left out
  // of the message flows. What remains is one call, two uses and one flow.
  EXPECT_NE(doc.find("Liens : 1 appel(s), 2 usage(s) de ressource, 1 flux de messages,"), std::string::npos);
  // Each target is named once in the line of arrows, sorted by name: web has two links to api and
  // shows it once. A link without evidence leaves nothing between its colon and the dash.
  EXPECT_EQ(section(doc, "## Liens d'exécution"),
            "## Liens d'exécution\n\n**api** → db, web\n\n- envoie des messages à web :  — lu tel quel\n"
            "- utilise db :  — lu tel quel\n\n**web** → api\n\n"
            "- appelle api via `edge` : `r/c.yml:3` — règle `compose.env-host@1`, confiance haute\n"
            "- utilise api : `r/c.yml:4` — lu tel quel\n\n");
}

// The limit holds for the whole section and not for each source. Of the 82 links, 80 are written,
// all from a, so z does not even get its heading and the last line counts 2.
TEST(ExplainOverview, RuntimeLinksBeyondEightyAreCounted) {
  Map m;
  m.repo("r");
  m.unit("a").unit("z");
  for (int i = 0; i < 80; ++i) m.link(EdgeType::uses, "unit:r:a", fmt::format("resource:r:{:02}", i));
  m.link(EdgeType::uses, "unit:r:z", "resource:r:last");
  m.link(EdgeType::uses, "unit:r:a", "resource:r:zz");  // sorts last of a's links: beyond the 80th
  const std::string doc = section(must(explain(m.g, std::nullopt)), "## Liens d'exécution");
  EXPECT_TRUE(doc.starts_with("## Liens d'exécution\n\n**a** → 00, 01,")) << doc;
  // The arrow line is not cut by the limit: it still names zz, whose own line is not written.
  EXPECT_NE(doc.find(", 79, zz\n\n"), std::string::npos);
  EXPECT_TRUE(doc.ends_with("- utilise 79 :  — lu tel quel\n\n… 2 autres liens.\n\n")) << doc;
}

TEST(ExplainOverview, SharedCodeAndUnresolvedItems) {
  Map m;
  m.repo("r");
  m.unit("a").unit("b").unit("c").file("a", "a/x.ts").file("b", "b/x.ts").file("c", "c/x.ts");
  // Three imports from one unit to another still count as one importing unit below; with c, b is
  // imported by 2 units through 4 imports.
  for (int i = 0; i < 3; ++i) m.link(EdgeType::imports, "file:r:a/x.ts", "file:r:b/x.ts", {ev("a/x.ts", 2 + i)});
  m.link(EdgeType::imports, "file:r:c/x.ts", "file:r:b/x.ts", {ev("c/x.ts", 9)});
  for (int i = 0; i < 11; ++i) m.g.unresolved.push_back(Unresolved{"client-call", fmt::format("GET /{}", i), ev("w.ts", 1 + i)});
  const std::string doc = must(explain(m.g, std::nullopt));
  EXPECT_EQ(section(doc, "## Code partagé"),
            "## Code partagé entre unités\n\nUnités les plus importées (socle) :\n- b : importée par 2 unité(s)\n"
            "\nCouples les plus liés :\n- a importe b : 3 import(s), par ex. `r/a/x.ts:2`\n"
            "- c importe b : 1 import(s), par ex. `r/c/x.ts:9`\n\n");
  const std::string unresolved = section(doc, "## Non résolus");
  // The heading gives the full count of 11 while the list stops after ten items, GET /0 to GET /9.
  EXPECT_TRUE(unresolved.starts_with("## Non résolus (11)\n\nVus dans le code, mais qu'aucune règle n'a pu relier : la "
                                     "carte ne les devine pas.\n- client-call « GET /0 » : `w.ts:1`\n"));
  EXPECT_TRUE(unresolved.ends_with("- client-call « GET /9 » : `w.ts:10`\n\n"));
}

TEST(ExplainUnit, ChoosesExactlyOneUnit) {
  Map m;
  m.repo("shop");
  m.unit("apps/web", {{"path", "apps/web"}}, "web", "shop").unit("api", {{"path", "services/api"}}, "Api", "shop");
  // This path equals the name of the first unit, which makes the query "web" ambiguous.
  m.unit("other", {{"path", "web"}}, "other", "shop");
  // A query may be the full id, the end of the id, the name or the path. Matching one unit in two
  // ways at once, as "apps/web" does, is no ambiguity.
  const std::pair<std::string, std::string> found[] = {
      {"unit:shop:apps/web", "# Unité web (apps/web)"},
      {"apps/web", "# Unité web (apps/web)"},          // path, and end of the id
      {"shop:apps/web", "# Unité web (apps/web)"},     // end of the id
      {"Api", "# Unité Api (services/api)"},           // name
      {"services/api", "# Unité Api (services/api)"},  // path
  };
  for (const auto& [query, title] : found) EXPECT_TRUE(must(explain(m.g, query)).starts_with(title + "\n\n")) << query;
  // An ambiguous query is refused with the ids of all matching units, so one of them can be used
  // instead. Case and trailing spaces count, and the id of a node that is no unit is not accepted.
  const std::pair<std::string, std::string> refused[] = {
      {"web", "plusieurs unités correspondent à « web » : unit:shop:apps/web, unit:shop:other"},
      {"api ", "aucune unité ne correspond à « api  »"},
      {"API", "aucune unité ne correspond à « API »"},
      {"repo:shop", "aucune unité ne correspond à « repo:shop »"},
  };
  for (const auto& [query, message] : refused) {
    auto r = explain(m.g, query);
    // Reading the error of a successful result would be invalid, so the test stops here in that
    // case.
    ASSERT_FALSE(r) << query;
    EXPECT_EQ(r.error().message(), message);
  }
}

TEST(ExplainUnit, PageOfOneUnit) {
  Map m;
  m.repo("r");
  m.unit("a", {{"path", "a"}, {"containerized", false}}).unit("b").unit("c");
  m.file("a", "a/x.go", {{"language", "go"}, {"lines", 50}})
      .file("a", "a/x.cs", {{"language", "csharp"}, {"lines", 30}})
      .file("a", "a/x.py", {{"language", "python"}, {"lines", 20}})
      .file("b", "b/x.ts")
      .file("c", "c/x.ts");
  // A dependency on a package goes to the list of external packages, and one on another unit to
  // the outgoing links. The same package declared by two links is counted and named twice.
  m.link(EdgeType::depends_on, "unit:r:a", "pkg:npm:left-pad", {ev("a/package.json", 3)})
      .link(EdgeType::depends_on, "unit:r:a", "pkg:npm:left-pad")
      .link(EdgeType::depends_on, "unit:r:a", "unit:r:b", {ev("a/a.csproj", 2)})
      .link(EdgeType::calls, "unit:r:c", "unit:r:a")
      .link(EdgeType::imports, "file:r:a/x.go", "file:r:b/x.ts", {ev("a/x.go", 4)})
      .link(EdgeType::imports, "file:r:c/x.ts", "file:r:a/x.go", {ev("c/x.ts", 1)});
  // The lines add up to 100, so 50, 30 and 20 are directly the shares. Imports appear under "Code"
  // in both directions and never among the outgoing or incoming links.
  EXPECT_EQ(must(explain(m.g, "a")),
            "# Unité a (a)\n\n3 fichier(s). Langages : go 50 %, csharp 30 %, python 20 %. Conteneurisée (Dockerfile).\n\n"
            "## Sortants\n\n- dépend de b : `r/a/a.csproj:2` — lu tel quel\n\n"
            "## Entrants\n\n- c appelle cette unité :  — lu tel quel\n\n"
            "## Code\n\n- importe b : 1 import(s), par ex. `r/a/x.go:4`\n"
            "- importée par c : 1 import(s), par ex. `r/c/x.ts:1`\n\n"
            "## Paquets externes (2)\n\nleft-pad, left-pad\n\n");
  // Files without a language leave nothing between the colon and the full stop.
  EXPECT_TRUE(must(explain(m.g, "unit:r:b")).starts_with("# Unité b (.)\n\n1 fichier(s). Langages : .\n\n"));
}

TEST(ExplainUnit, SharesAreTakenAgainstEveryLanguageAndLinksStopAtForty) {
  Map m;
  m.repo("r");
  m.unit("a").unit("b");
  // Without a line count each file weighs 1, so each language has a third, cut down to 33 %. Equal
  // weights are sorted by name: c comes first although it was added last.
  for (const char* lang : {"go", "rust", "c"}) m.file("a", fmt::format("a/{}.x", lang), {{"language", lang}});
  // Six languages of 10 lines each: 10 of 60 is 16.67 %, written 16 % because shares are cut and
  // not rounded. Only five are named, but the sixth still counts in the total; without it each
  // share would be 20 %.
  for (int i = 0; i < 6; ++i) m.file("b", fmt::format("b/{}.x", i), {{"language", fmt::format("l{}", i)}, {"lines", 10}});
  // The page of a unit stops at 40 links in a direction, so 00 to 39 appear and 40 does not.
  for (int i = 0; i < 41; ++i) m.link(EdgeType::uses, "unit:r:a", fmt::format("resource:r:{:02}", i));
  const std::string a = must(explain(m.g, "a"));
  EXPECT_NE(a.find("Langages : c 33 %, go 33 %, rust 33 %.\n"), std::string::npos);
  EXPECT_NE(a.find("- utilise 39 :  — lu tel quel\n\n"), std::string::npos);
  EXPECT_EQ(a.find("utilise 40"), std::string::npos);
  EXPECT_NE(must(explain(m.g, "b")).find("Langages : l0 16 %, l1 16 %, l2 16 %, l3 16 %, l4 16 %.\n"), std::string::npos);
}

TEST(ExplainSections, ExposedInterfacesStopAtTwelvePerUnitInTheSummary) {
  Map m;
  m.repo("r");
  m.unit("api").unit("b");
  for (int i = 0; i < 13; ++i) {
    m.endpoint("api", fmt::format("GET /{:02}", i));
    m.link(EdgeType::exposes, "unit:r:api", fmt::format("endpoint:r:api:GET /{:02}", i), {ev("api/main.go", 10 + i)});
  }
  // The label is the whole id here, not the shortened form that `Index::name` gives for an id
  // without a node.
  m.link(EdgeType::exposes, "unit:r:b", "endpoint:r:b:POST /b");  // no node: labelled by its id
  const Index index(m.g);
  std::string whole;
  // Without a unit, all units are written and each list is cut after twelve, with a pointer to the
  // unit's own page. The heading keeps the true count, 13.
  exposed(index, std::nullopt, whole);
  EXPECT_TRUE(whole.starts_with("## Interfaces exposées\n\n**api** (13)\n\n- `GET /00` : `r/api/main.go:10` — lu tel quel\n"));
  EXPECT_TRUE(whole.ends_with("- `GET /11` : `r/api/main.go:21` — lu tel quel\n- … voir `--unit api`\n\n**b** (1)\n\n"
                              "- `endpoint:r:b:POST /b` :  — lu tel quel\n\n"))
      << whole;
  std::string one;
  // With a unit given there is no limit, so the thirteenth interface appears and the pointer does
  // not.
  exposed(index, "unit:r:api", one);
  EXPECT_NE(one.find("- `GET /12` : `r/api/main.go:22` — lu tel quel\n\n"), std::string::npos);
  EXPECT_EQ(one.find("voir"), std::string::npos);

  // The three sections append to the same string, so it stays empty only if none of them writes a
  // heading when it has nothing to list.
  std::string none;
  exposed(index, "unit:r:none", none);
  routes_called(index, std::nullopt, none);
  dead_code(index, std::nullopt, none);
  EXPECT_EQ(none, "");
}

TEST(ExplainSections, CalledRoutesCiteTheCallNotTheRoute) {
  Map m;
  m.repo("r");
  m.unit("web").unit("api").unit("gw").file("web", "web/a.ts").file("web", "web/b.ts");
  m.endpoint("api", "GET /x").node(NodeType::endpoint, "endpoint:r:loose:GET /y", "GET /y");
  // The first evidence is the route itself, as `route_at` says below, so the link cites web/a.ts:3
  // and not the first entry. Of three proofs, one is the route and one is cited, which leaves "+1
  // site(s)".
  m.link(EdgeType::calls, "file:r:web/a.ts", "endpoint:r:api:GET /x",
         {ev("api/routes.ts", 5), ev("web/a.ts", 3), ev("web/a.ts", 9)}, "http.route-match@1");
  m.g.edges.back().confidence = Confidence::haute;
  // The gateway is shown by its unit's name, followed by the request as the caller wrote it, which
  // differs from the route it reaches.
  m.g.edges.back().attrs = {{"gateway", "unit:r:gw"}, {"request", "GET /api/x"}, {"route_at", "api/routes.ts:5"}};
  // With no `route_at`, the first evidence is cited and the other is counted. Of the four calls in
  // this map only two are listed, which is the number in the heading.
  m.link(EdgeType::calls, "file:r:web/b.ts", "endpoint:r:loose:GET /y", {ev("web/b.ts", 1), ev("web/b.ts", 2)})
      .link(EdgeType::calls, "unit:r:web", "endpoint:r:api:GET /x")         // from a unit: not listed
      .link(EdgeType::calls, "file:r:web/b.ts", "endpoint:r:api:GET /gone");  // no node: not listed
  std::string out;
  routes_called(Index(m.g), std::nullopt, out);
  EXPECT_EQ(out,
            "## Routes et méthodes appelées\n\n**web** (2)\n\n"
            "- `GET /y` de **** : `r/web/b.ts:1` (+1 site(s)) — lu tel quel\n"
            "- `GET /x` de **api** via **gw** (`GET /api/x`) : `r/web/a.ts:3`, route `api/routes.ts:5` (+1 site(s)) "
            "— règle `http.route-match@1`, confiance haute\n\n");
}

TEST(ExplainSections, DeadCodeListsFortyOfEach) {
  Map m;
  m.repo("r");
  m.unit("a");
  // More files than the 40 that are listed, so the count in the heading and the length of the list
  // differ.
  for (int i = 0; i < 45; ++i) m.file("a", fmt::format("a/{:02}.ts", i), {{"orphan", true}});
  m.node(NodeType::file, "file:r:loose.ts", "loose.ts", "repo:r", {{"orphan", true}});
  m.link(EdgeType::depends_on, "unit:r:a", "pkg:npm:zod", {ev("a/package.json", 4)});
  m.g.edges.back().attrs = {{"unused", true}};
  // This dependency has no evidence, so nothing follows its colon. It is added after zod but
  // listed before it, because the lines are sorted.
  m.link(EdgeType::depends_on, "unit:r:a", "pkg:npm:axios");
  m.g.edges.back().attrs = {{"unused", true}};
  const Index index(m.g);
  std::string whole;
  dead_code(index, std::nullopt, whole);
  // The count is 46: the 45 files of the unit and the loose one, which belongs to no unit.
  EXPECT_TRUE(whole.starts_with("## Code mort probable (verdicts à confirmer)\n\nFichiers qu'aucun import, point "
                                "d'entrée ni fichier de configuration ne cite (46) :\n- `a/00.ts`\n"));
  EXPECT_TRUE(whole.ends_with("- `a/39.ts`\n\nDépendances déclarées qu'aucun fichier de l'unité n'importe (2) :\n"
                              "- a déclare axios : \n- a déclare zod : `r/a/package.json:4`\n\n"))
      << whole;
  std::string one;
  dead_code(index, "unit:r:a", one);
  EXPECT_NE(one.find("ne cite (45) :\n"), std::string::npos);  // the file of no unit is left out
}

}  // namespace
}  // namespace tiravelon::explain
