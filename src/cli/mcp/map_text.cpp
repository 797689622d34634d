/*
 * Builds the Markdown behind `map_markdown`: the page of the whole map or the page of one unit. An
 * index over the map's nodes is made once and handed down to the helpers that turn ids into names
 * or look up a unit's files. The helpers append to one output string, so the order of the calls is
 * the order of the sections, and a section with nothing to show leaves no heading. Tables and link
 * lists stop at fixed caps, while the counts in their titles cover the full lists.
 */
#include "cli/mcp/map_text.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "cli/explore/explore.hpp"
#include "cli/insight/index.hpp"

namespace tiravelon::mcp {

namespace {

// Caps on what gets printed, not on what gets counted: the code that cuts a list still works out
// totals and remainders from its full size.
constexpr size_t UNIT_ROWS = 80;
constexpr size_t RUNTIME_LINES = 80;
constexpr size_t UNIT_LINKS = 40;
constexpr size_t UNRESOLVED_LINES = 10;
constexpr size_t LANGUAGES_SHOWN = 5;

/// The verb that stands between two element names; never translated.
std::string_view verb(EdgeType type) {
  switch (type) {
    case EdgeType::depends_on: return "dépend de";
    case EdgeType::calls: return "appelle";
    case EdgeType::uses: return "utilise";
    case EdgeType::publishes: return "publie";
    case EdgeType::consumes: return "consomme";
    case EdgeType::calls_async: return "envoie des messages à";
    case EdgeType::imports: return "importe";
    case EdgeType::exposes: return "expose";
    case EdgeType::deploys: return "construit ou déploie";
  }
  // Reached only by a value outside the enumerators. With no `default` above, a compiler can warn
  // when a new edge type has no verb.
  return "";
}

/// Where a link comes from: read as it stands, or a rule's resolution with its confidence.
std::string how(const Edge& edge) {
  // Both fields must be present for the rule wording; a link with only one of them reads as taken
  // literally.
  if (!edge.rule || !edge.confidence) return " — lu tel quel";
  return fmt::format(" — règle `{}`, confiance {}", *edge.rule, name_of(*edge.confidence));
}

/// A call between elements, a resource use or a message sent; calls to interfaces are not.
bool is_runtime(const Edge& edge) {
  // The target's id prefix tells the two sorts of call apart, so this test depends on endpoint ids
  // starting with "endpoint:".
  return (edge.type == EdgeType::calls && !edge.target.starts_with("endpoint:")) || edge.type == EdgeType::uses ||
         edge.type == EdgeType::calls_async;
}

// A missing or non-string "path" gives ".", so the table and the page title have something to
// print.
std::string unit_path(const Node& unit) {
  auto it = unit.attrs.find("path");
  return it != unit.attrs.end() && it->second.is_string() ? it->second.get<std::string>() : ".";
}

/// The unit's languages with their weights (lines, at least 1 per file), largest first, then by
/// name.
std::vector<std::pair<std::string, uint64_t>> languages(const insight::Ix& ix, std::string_view unit) {
  // The ordered map supplies the tie-break: its entries come out by name, and the stable sort on
  // weight below keeps that order between equals.
  std::map<std::string, uint64_t> totals;
  auto files = ix.files_of_unit.find(unit);
  if (files != ix.files_of_unit.end()) {
    for (const Node* file : files->second) {
      auto lang = file->attrs.find("language");
      if (lang == file->attrs.end() || !lang->second.is_string()) continue;
      // Stays 1 when "lines" is absent, not an unsigned number, or 0, so a file still counts for
      // its language. Two files of one language, with 120 lines and with no "lines", weigh 121.
      uint64_t weight = 1;
      if (auto lines = file->attrs.find("lines"); lines != file->attrs.end() && lines->second.is_number_unsigned()) {
        weight = std::max<uint64_t>(lines->second.get<uint64_t>(), 1);
      }
      totals[lang->second.get<std::string>()] += weight;
    }
  }
  std::vector<std::pair<std::string, uint64_t>> list(totals.begin(), totals.end());
  std::ranges::stable_sort(list, [](const auto& a, const auto& b) { return a.second > b.second; });
  return list;
}

// Counts files with no known language too, so it can exceed the number of files that `languages`
// weighed.
size_t file_count(const insight::Ix& ix, std::string_view unit) {
  auto files = ix.files_of_unit.find(unit);
  return files == ix.files_of_unit.end() ? 0 : files->second.size();
}

/// " via `{}`" with the part of the link's "via" after its last ':', or nothing.
std::string via(const Edge& edge) {
  auto it = edge.attrs.find("via");
  if (it == edge.attrs.end() || !it->second.is_string()) return {};
  // A view into the edge's own attribute, cut without copying: "a:b:c" gives " via `c`", and a
  // text with no colon is kept whole.
  std::string_view text = it->second.get_ref<const std::string&>();
  if (size_t colon = text.rfind(':'); colon != std::string_view::npos) text.remove_prefix(colon + 1);
  return fmt::format(" via `{}`", text);
}

void repositories(const Graph& map, const insight::Ix& ix, std::string& out) {
  for (const Node& repo : map.nodes) {
    if (repo.type != NodeType::repo) continue;
    // Collected before anything is written, because the title needs the count and a repository
    // with no units is skipped. Rows follow the order of `map.nodes`; only units whose direct
    // parent is this repository are taken.
    std::vector<const Node*> units;
    for (const Node& node : map.nodes) {
      if (node.type == NodeType::unit && node.parent == repo.id) units.push_back(&node);
    }
    if (units.empty()) continue;
    out += fmt::format("## Repo {} ({} unité{})\n\n", repo.name, units.size(), units.size() >= 2 ? "s" : "");
    out += "| Unité | Chemin | Langage | Fichiers | Conteneur |\n| --- | --- | --- | --- | --- |\n";
    for (size_t i = 0; i < units.size() && i < UNIT_ROWS; ++i) {
      const Node& unit = *units[i];
      auto langs = languages(ix, unit.id);
      // `front()` is the heaviest language, read only when the list has one. For "containerized"
      // the presence of the key decides, whatever its value.
      out += fmt::format("| {} | {} | {} | {} | {} |\n", ix.name(unit.id), unit_path(unit),
                         langs.empty() ? "—" : langs.front().first, file_count(ix, unit.id),
                         unit.attrs.contains("containerized") ? "oui" : "");
    }
    // With 95 units, 80 rows are printed and this one reads "… 15 autres".
    if (units.size() > UNIT_ROWS) out += fmt::format("| … {} autres | | | | |\n", units.size() - UNIT_ROWS);
    out += "\n";
  }
}

void runtime_links(const Graph& map, const insight::Ix& ix, std::string& out) {
  struct Line {
    std::string source, target;
    const Edge* edge;
  };
  std::vector<Line> lines;
  for (const Edge& edge : map.edges) {
    if (is_runtime(edge)) lines.push_back({ix.name(edge.source), ix.name(edge.target), &edge});
  }
  if (lines.empty()) return;
  // Sorting by source name first puts each source's links side by side, which the grouping below
  // relies on. The edge id comes last, to settle links that read the same.
  std::ranges::stable_sort(lines, [](const Line& a, const Line& b) {
    return std::forward_as_tuple(a.source, verb(a.edge->type), a.target, a.edge->id) <
           std::forward_as_tuple(b.source, verb(b.edge->type), b.target, b.edge->id);
  });
  // The keys and values are views into the strings held by `lines`, so `lines` must not be sorted,
  // grown or otherwise changed from here on. The sets drop repeated targets and order them by
  // name.
  std::map<std::string_view, std::set<std::string_view>> targets;
  for (const Line& line : lines) targets[line.source].insert(line.target);

  out += "## Liens d'exécution\n\n";
  const size_t shown = std::min(lines.size(), RUNTIME_LINES);
  for (size_t i = 0; i < shown; ++i) {
    const Line& line = lines[i];
    // A new source name opens a group. Its header names all of its targets, even those whose own
    // lines fall past the cap, since `targets` was filled from the full list.
    if (i == 0 || lines[i - 1].source != line.source) {
      const auto& group = targets[line.source];
      out += fmt::format("**{}** → {}\n\n", line.source,
                         fmt::join(std::vector<std::string_view>(group.begin(), group.end()), ", "));
    }
    out += fmt::format("- {} {}{} : {}{}\n", verb(line.edge->type), line.target, via(*line.edge),
                       explore::cite_first(line.edge->evidence), how(*line.edge));
    // Closes the group's list with a blank line, also when the cap cuts the group short, so that
    // the next text does not run into the list.
    if (i + 1 == shown || lines[i + 1].source != line.source) out += "\n";
  }
  if (lines.size() > RUNTIME_LINES) out += fmt::format("… {} autres liens.\n\n", lines.size() - RUNTIME_LINES);
}

void unresolved(const Graph& map, std::string& out) {
  if (map.unresolved.empty()) return;
  out += fmt::format("## Non résolus ({})\n\n", map.unresolved.size());
  out += "Vus dans le code, mais qu'aucune règle n'a pu relier : la carte ne les devine pas.\n";
  for (size_t i = 0; i < map.unresolved.size() && i < UNRESOLVED_LINES; ++i) {
    const Unresolved& item = map.unresolved[i];
    out += fmt::format("- {} « {} » : `{}:{}`\n", item.kind, item.detail, item.evidence.path, item.evidence.line);
  }
  out += "\n";
}

std::string overview(const Graph& map, const insight::Ix& ix) {
  auto nodes = [&](NodeType t) { return std::ranges::count(map.nodes, t, &Node::type); };
  // Calls go through `is_runtime` so that this total leaves out calls to endpoints, just as the
  // list of runtime links does.
  auto edges = [&](EdgeType t) {
    return std::ranges::count_if(map.edges, [&](const Edge& e) { return e.type == t && (t != EdgeType::calls || is_runtime(e)); });
  };
  std::string out = fmt::format("# Carte de {}\n\n", map.target);
  out += fmt::format(
      "{} repo(s), {} unité(s), {} fichier(s), {} paquet(s) externe(s). Liens : {} appel(s), {} usage(s) de "
      "ressource, {} flux de messages, {} dépendance(s) déclarée(s), {} import(s) de code.\n\n",
      nodes(NodeType::repo), nodes(NodeType::unit), nodes(NodeType::file), nodes(NodeType::package),
      edges(EdgeType::calls), edges(EdgeType::uses), edges(EdgeType::calls_async), edges(EdgeType::depends_on),
      edges(EdgeType::imports));
  out += "Chaque lien ci-dessous cite sa preuve (`repo/chemin:ligne`). « lu tel quel » : écrit dans le code ; "
         "sinon la règle de résolution et sa confiance sont données.\n\n";
  repositories(map, ix, out);
  runtime_links(map, ix, out);
  unresolved(map, out);
  return out;
}

bool is_package_dependency(const Edge& edge) {
  return edge.type == EdgeType::depends_on && edge.target.starts_with("pkg:");
}

std::string unit_page(const Graph& map, const insight::Ix& ix, const Node& unit) {
  std::string out = fmt::format("# Unité {} ({})\n\n", unit.name, unit_path(unit));
  auto langs = languages(ix, unit.id);
  // Summed over all the languages, not only those shown, so the shares printed may add up to less
  // than 100.
  uint64_t total = 0;
  for (const auto& [name, weight] : langs) total += weight;
  std::vector<std::string> shares;
  for (size_t i = 0; i < langs.size() && i < LANGUAGES_SHOWN; ++i) {
    // Integer division rounds down: weights 2 and 1 give 66 % and 33 %. The `max` keeps the
    // divisor from being zero.
    shares.push_back(fmt::format("{} {} %", langs[i].first, langs[i].second * 100 / std::max<uint64_t>(total, 1)));
  }
  out += fmt::format("{} fichier(s). Langages : {}.{}\n\n", file_count(ix, unit.id), fmt::join(shares, ", "),
                     unit.attrs.contains("containerized") ? " Conteneurisée (Dockerfile)." : "");

  std::vector<const Edge*> outgoing, incoming, packages;
  for (const Edge& edge : map.edges) {
    if (edge.type == EdgeType::imports) continue;
    // Package dependencies go to their own list, printed as bare names without proof. The next
    // test is not an `else`: a link from the unit to itself is listed in both directions.
    if (edge.source == unit.id) (is_package_dependency(edge) ? packages : outgoing).push_back(&edge);
    if (edge.target == unit.id) incoming.push_back(&edge);
  }
  // Writes one direction of links. `in` only changes the wording: the other element comes first
  // for incoming links, and the verb comes first for outgoing ones.
  auto section = [&](std::string_view title, const std::vector<const Edge*>& links, bool in) {
    if (links.empty()) return;
    out += fmt::format("## {}\n\n", title);
    for (size_t i = 0; i < links.size() && i < UNIT_LINKS; ++i) {
      const Edge& edge = *links[i];
      std::string label = in ? fmt::format("{} {} cette unité", ix.name(edge.source), verb(edge.type))
                             : fmt::format("{} {}", verb(edge.type), ix.name(edge.target));
      out += fmt::format("- {} : {}{}\n", label, explore::cite_first(edge.evidence), how(edge));
    }
    out += "\n";
  };
  section("Sortants", outgoing, false);
  section("Entrants", incoming, true);
  if (!packages.empty()) {
    std::vector<std::string> names;
    for (const Edge* edge : packages) names.push_back(ix.name(edge->target));
    out += fmt::format("## Paquets externes ({})\n\n{}\n\n", names.size(), fmt::join(names, ", "));
  }
  return out;
}

}  // namespace

Result<std::string> map_markdown(const Graph& map, const std::optional<std::string>& unit) {
  const insight::Ix ix(map.nodes);
  if (!unit) return overview(map, ix);
  const std::string& query = *unit;
  std::vector<const Node*> kept;
  for (const Node& node : map.nodes) {
    if (node.type != NodeType::unit) continue;
    auto path = node.attrs.find("path");
    const bool by_path = path != node.attrs.end() && path->second.is_string() && path->second.get_ref<const std::string&>() == query;
    // The size test comes first because it keeps the index below in range. For the id
    // "unit:repo:api" and the query "api", position 13 - 3 - 1 = 9 holds ':' and the unit matches;
    // "unit:repo:myapi" has 'y' before the suffix and does not.
    const bool by_suffix = node.id.size() > query.size() && node.id.ends_with(query) &&
                           node.id[node.id.size() - query.size() - 1] == ':';
    // The four tests weigh the same and a unit is kept once however many it passes. An exact id
    // does not win over another unit's equal name: both are kept, and the query is ambiguous.
    if (node.id == query || node.name == query || by_path || by_suffix) kept.push_back(&node);
  }
  if (kept.empty()) return fail("aucune unité ne correspond à « {} »", query);
  if (kept.size() > 1) {
    // The full ids are listed so that the caller can ask again with one of them.
    std::vector<std::string_view> ids;
    for (const Node* node : kept) ids.push_back(node->id);
    return fail("plusieurs unités correspondent à « {} » : {}", query, fmt::join(ids, ", "));
  }
  return unit_page(map, ix, *kept.front());
}

}  // namespace tiravelon::mcp
