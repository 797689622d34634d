// The Markdown map of the `carte` tool on a small map built in memory.
#include "cli/mcp/map_text.hpp"

#include <gtest/gtest.h>

namespace tiravelon::mcp {
namespace {

Node node(std::string id, NodeType type, std::string name, std::optional<std::string> parent = std::nullopt,
          Attrs attrs = {}) {
  return Node{std::move(id), type, std::move(name), std::move(parent), std::move(attrs)};
}

// Gives the edge a single citation in a fixed file, so the line number is what tells the edges
// apart in the rendered text. No rule is set; such an edge is shown as read directly from the
// code.
Edge edge(std::string id, EdgeType type, std::string source, std::string target, uint32_t line) {
  Edge e;
  e.id = std::move(id);
  e.type = type;
  e.source = std::move(source);
  e.target = std::move(target);
  e.evidence.push_back(Evidence{"repo:shop", std::nullopt, "src/app.ts", line, 1, "h"});
  return e;
}

// Builds a map that holds one odd value per rendering rule. containerized is false, yet the table
// shows "oui", since the presence of the key is what counts. The path of web is a number, not a
// string, and is shown as ".". The order of the nodes matters to the error test, which renames
// nodes[2].
Graph shop() {
  Graph map = Graph::make("shop");
  map.nodes = {node("repo:shop", NodeType::repo, "shop"),
               node("unit:shop:api", NodeType::unit, "api", "repo:shop", {{"path", "api"}, {"containerized", false}}),
               node("unit:shop:web", NodeType::unit, "web", "repo:shop", {{"path", 3}}),
               node("endpoint:shop:api:GET:/x", NodeType::endpoint, "GET /x", "unit:shop:api"),
               node("pkg:npm:react", NodeType::package, "react")};
  // This edge must be complete before it goes into map.edges, because the initializer list copies
  // it.
  Edge resolved = edge("e1", EdgeType::calls, "unit:shop:web", "unit:shop:api", 12);
  resolved.rule = "http.route-match@1";
  resolved.confidence = Confidence::moyenne;
  resolved.attrs["via"] = "gateway:edge";
  map.edges = {resolved, edge("e2", EdgeType::calls, "unit:shop:web", "endpoint:shop:api:GET:/x", 13),
               edge("e3", EdgeType::depends_on, "unit:shop:web", "pkg:npm:react", 1)};
  map.unresolved = {Unresolved{"client-call", "GET /y", Evidence{"repo:shop", std::nullopt, "web/a.ts", 4, 1, "h"}}};
  return map;
}

TEST(MapMarkdown, OverviewCountsUnitsRuntimeLinksAndUnresolved) {
  auto text = map_markdown(shop(), std::nullopt);
  ASSERT_TRUE(text.has_value());
  // The text is compared whole, so spacing and blank lines count. Of the two calls edges, only the
  // one between units is counted and listed; the one to the endpoint appears on the unit page
  // alone. The via value loses its "gateway:" prefix.
  EXPECT_EQ(*text,
            "# Carte de shop\n\n"
            "1 repo(s), 2 unité(s), 0 fichier(s), 1 paquet(s) externe(s). Liens : 1 appel(s), 0 usage(s) de "
            "ressource, 0 flux de messages, 1 dépendance(s) déclarée(s), 0 import(s) de code.\n\n"
            "Chaque lien ci-dessous cite sa preuve (`repo/chemin:ligne`). « lu tel quel » : écrit dans le code ; "
            "sinon la règle de résolution et sa confiance sont données.\n\n"
            "## Repo shop (2 unités)\n\n"
            "| Unité | Chemin | Langage | Fichiers | Conteneur |\n| --- | --- | --- | --- | --- |\n"
            "| api | api | — | 0 | oui |\n"
            "| web | . | — | 0 |  |\n\n"
            "## Liens d'exécution\n\n"
            "**web** → api\n\n"
            "- appelle api via `edge` : `shop/src/app.ts:12` — règle `http.route-match@1`, confiance moyenne\n\n"
            "## Non résolus (1)\n\n"
            "Vus dans le code, mais qu'aucune règle n'a pu relier : la carte ne les devine pas.\n"
            "- client-call « GET /y » : `web/a.ts:4`\n\n");
}

TEST(MapMarkdown, UnitPageAndItsErrors) {
  const Graph map = shop();
  // A unit can be named by its id without the "unit:" prefix. The page lists both calls, without
  // the gateway, and the react dependency moves to the package section.
  auto page = map_markdown(map, "shop:web");
  ASSERT_TRUE(page.has_value()) << page.error().message();
  EXPECT_EQ(*page,
            "# Unité web (.)\n\n0 fichier(s). Langages : .\n\n"
            "## Sortants\n\n"
            "- appelle api : `shop/src/app.ts:12` — règle `http.route-match@1`, confiance moyenne\n"
            "- appelle GET /x : `shop/src/app.ts:13` — lu tel quel\n\n"
            "## Paquets externes (1)\n\nreact\n\n");
  EXPECT_EQ(map_markdown(map, "nulle").error().message(), "aucune unité ne correspond à « nulle »");
  // Works on a copy because map is const. With web renamed, "api" fits two units, and the answer
  // is an error listing both ids instead of a silent choice of the first.
  Graph twice = map;
  twice.nodes[2].name = "api";
  EXPECT_EQ(map_markdown(twice, "api").error().message(),
            "plusieurs unités correspondent à « api » : unit:shop:api, unit:shop:web");
}

}  // namespace
}  // namespace tiravelon::mcp
