// The four tools: their descriptions, one call (name check, fresh scan, report), and the search.

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "report/insight/insights.hpp"
#include "surface/cli/insights_command.hpp"
#include "report/explain/explain.hpp"
#include "surface/mcp/mcp.hpp"
#include "surface/serve/filters.hpp"
#include "core/unicode.hpp"
#include "discover/scan.hpp"
#include "platform/system.hpp"

namespace tiravelon::mcp {

namespace {

/// One row of the tool table.
struct Tool {
  // Compared exactly, case included, by `call` and `run`.
  std::string_view name;
  std::string_view title;
  std::string_view description;
  // The one property of the tool's input schema; `run` repeats the same key as a literal, so the
  // two must change together.
  std::string_view argument;
  std::string_view argument_description;
  // Shapes the published schema only. `run` makes its own check for a missing argument.
  bool required;
};

// The row order is the listing order. A row added without its own branch in `run` passes the name
// check in `call` and falls through to the search, so add both together.
constexpr Tool TOOLS[] = {
    {"comprendre", "Comprendre la cible",
     "Prise en main d'un code inconnu ou hérité : par où commencer et fichiers à ouvrir d'abord, zones à "
     "risque (goulets d'étranglement : chaînes d'appels synchrones, interfaces bavardes, appels base ou "
     "réseau dans une boucle ; anti-patterns C# : attente synchrone d'une tâche, async void, catch vide, "
     "SQL construit à l'exécution, HttpClient par appel ; base partagée entre repos, framework hors "
     "support, point de passage, cycle, DLL sans source, code mort, absence de test), parcours entre "
     "services, fiche de chaque unité (rôle, entrées, sorties, données). Faits prouvés (chemin:ligne) et "
     "lectures (interprétations) séparés. Avec `unite`, la fiche d'une seule unité.",
     "unite", "Nom, chemin ou identifiant d'une unité (projet, service, paquet). Facultatif.", false},
    {"carte", "Carte des liens",
     "Carte en Markdown : unités par repo, appels entre services (HTTP, gRPC, SOAP/WCF, messages), bases "
     "et ressources utilisées, dépendances et code partagé, code mort probable, éléments non résolus. "
     "Chaque lien porte sa preuve et sa règle. Avec `unite`, le détail d'une unité.",
     "unite", "Nom, chemin ou identifiant d'une unité. Facultatif.", false},
    {"impact", "Impact d'un changement",
     "Ce qui est touché si l'on modifie une unité, une base de données ou une interface (route, "
     "opération) : dépendants directs puis indirects, niveau par niveau, chacun avec sa preuve.",
     "cible", "Nom ou identifiant de l'unité, de la base ou de l'interface.", true},
    {"chercher", "Chercher dans la carte",
     "Trouve les éléments de la carte dont le nom ou le chemin contient le texte donné : repos, unités, "
     "fichiers, paquets, bases, interfaces exposées. Renvoie leur identifiant, à passer aux autres outils.",
     "texte", "Texte à chercher, sans tenir compte de la casse.", true},
};

/// Where a node type comes in the search's order.
int rank(NodeType type) {
  // Lower comes first. The types not named here share rank 5 and are then ordered by id alone.
  switch (type) {
    case NodeType::unit: return 0;
    case NodeType::endpoint: return 1;
    case NodeType::resource: return 2;
    case NodeType::repo: return 3;
    case NodeType::file: return 4;
    default: return 5;
  }
}

/// The argument `key` trimmed, when `arguments` is an object holding it as a text that is not
/// blank.
std::optional<std::string> argument(const Json& arguments, std::string_view key) {
  // A wrong type, a missing key and a blank text all read as "not given", so "  " for `unite`
  // yields the report on the whole target.
  if (!arguments.is_object()) return std::nullopt;
  auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_string()) return std::nullopt;
  std::string_view trimmed = unicode::trim(it->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  // Copied, because the trimmed view points into `arguments`.
  return std::string(trimmed);
}

/// A report's text as a normal result, or its failure message as an error result.
Json from(Result<std::string> text) {
  if (!text) return text_result(text.error().message(), true);
  return text_result(std::move(*text), false);
}

Json comprendre(const Graph& map, const std::optional<std::string>& unit) {
  // The insights cover the whole map even when one unit is asked for, since the cards searched
  // below come out of them.
  const insight::Insights guide = insight::insights(map, insight::today());
  if (!unit) return from(insight::markdown(guide));
  const insight::Card* card = cli::find_card(guide.cards, *unit);
  if (card == nullptr) {
    return text_result(fmt::format("unité introuvable : {} (l'outil `chercher` donne les noms exacts)", *unit),
                       true);
  }
  // Passes on the unit held by the card, not the text typed, which may be a name or a path.
  return from(insight::markdown(guide, card->unit));
}

/// Scans the target and runs the tool `name`, already known to be one of the four.
Json run(std::string_view name, const Json& arguments, const std::filesystem::path& target) {
  auto scanned = discover::discover(target);
  if (!scanned) {
    return text_result(
        fmt::format("lecture de {} impossible : {}", platform::to_utf8(target), scanned.error().message()), true);
  }
  // Refers into `scanned`, which lives until the return; the reports leave as text, so nothing
  // points into the map afterwards.
  const Graph& map = scanned->graph;
  if (name == "comprendre") return comprendre(map, argument(arguments, "unite"));
  if (name == "carte") {
    auto unit = argument(arguments, "unite");
    // The view refers to `unit`, which outlives the call; no unit means the map of the whole
    // target.
    return from(explain::explain(map, unit ? std::optional<std::string_view>(*unit) : std::nullopt));
  }
  if (name == "impact") {
    auto cible = argument(arguments, "cible");
    // The schema already marks this argument as required, but `arguments` arrives here
    // unvalidated.
    if (!cible) return text_result("argument `cible` manquant", true);
    return from(insight::impact(map, *cible));
  }
  // Reached by elimination: `call` has checked the name, so what remains is `chercher`.
  auto texte = argument(arguments, "texte");
  if (!texte) return text_result("argument `texte` manquant", true);
  return text_result(search(map, *texte), false);
}

}  // namespace

Json read_only() {
  return {{"destructiveHint", false}, {"idempotentHint", true}, {"openWorldHint", false}, {"readOnlyHint", true}};
}

Json tools() {
  Json list = Json::array();
  for (const Tool& tool : TOOLS) {
    Json property = {{"description", tool.argument_description}, {"type", "string"}};
    // Tells clients that the tool takes no argument besides the one declared.
    Json schema = {{"additionalProperties", false},
                   {"properties", Json{{tool.argument, std::move(property)}}},
                   {"type", "object"}};
    // The key is left out altogether for a tool whose argument is optional.
    if (tool.required) schema["required"] = Json::array({tool.argument});
    list.push_back({{"annotations", read_only()},
                    {"description", tool.description},
                    {"inputSchema", std::move(schema)},
                    {"name", tool.name},
                    {"title", tool.title}});
  }
  return list;
}

Json text_result(std::string text, bool is_error) {
  // A failed tool still gives an ordinary result with `isError` set, not a JSON-RPC error, so the
  // message reaches the client as the tool's own text.
  Json content = {{"text", std::move(text)}, {"type", "text"}};
  return {{"content", Json::array({std::move(content)})}, {"isError", is_error}};
}

Json call(const Json& params, const std::filesystem::path& target) {
  // Stays empty when `params` has no usable "name"; no tool has an empty name, so the call ends as
  // an unknown tool.
  std::string name;
  Json arguments = Json::object();
  if (params.is_object() && !params.empty()) {
    if (auto it = params.find("name"); it != params.end() && it->is_string()) name = it->get<std::string>();
    // Taken whatever its type: `argument` finds nothing in a value that is not an object.
    if (auto it = params.find("arguments"); it != params.end()) arguments = *it;
  }
  // Comes before `run` because that is where the folder is scanned.
  const bool known = std::ranges::any_of(TOOLS, [&](const Tool& t) { return t.name == name; });
  if (!known) return text_result(fmt::format("outil inconnu : {}", name), true);
  // Covers the scan as well as the report.
  try {
    return run(name, arguments, target);
  } catch (const std::exception& e) {
    // The server outlives any one call: a failure inside a report is that call's error.
    return text_result(fmt::format("échec de l'outil {} : {}", name, e.what()), true);
  }
}

std::string search(const Graph& map, std::string_view text) {
  // Matching gets the lowered text, while the messages quote it as typed. The pointers refer to
  // the map's nodes, so `map` must outlive them.
  std::vector<const Node*> found = serve::matching_nodes(map.nodes, unicode::to_lower(text));
  if (found.empty()) return fmt::format("Aucun élément ne contient « {} ».", text);
  // Sorts by rank, then by id, so every unit precedes every file whatever their ids.
  std::ranges::stable_sort(found, [](const Node* a, const Node* b) {
    const int ra = rank(a->type), rb = rank(b->type);
    return ra != rb ? ra < rb : a->id < b->id;
  });
  std::string out = fmt::format("{} élément(s) contiennent « {} »", found.size(), text);
  // With 57 matches the heading says 57, adds "(40 premiers)", and 40 lines follow; with exactly
  // 40 the note is absent.
  if (found.size() > SEARCH_LIMIT) out += fmt::format(" ({} premiers)", SEARCH_LIMIT);
  out += " :\n\n";
  for (size_t i = 0; i < found.size() && i < SEARCH_LIMIT; ++i) {
    const Node& node = *found[i];
    out += fmt::format("- {} **{}** — `{}`\n", name_of(node.type), node.name, node.id);
  }
  return out;
}

}  // namespace tiravelon::mcp
