// The whole-map summary and the page of one unit.
#include "report/explain/explain.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "report/explore/explore.hpp"
#include "report/insight/attrs.hpp"
#include "core/i18n.hpp"

namespace tiravelon::explain {

namespace {

/// Units listed per repository, runtime links listed, lines per list of the unit page.
constexpr size_t MAX_UNIT_ROWS = 80;
constexpr size_t MAX_RUNTIME_LINKS = 80;
constexpr size_t MAX_UNIT_LINKS = 40;
// These three caps cut lists of the whole-map summary. The first two lists are sorted before the
// cut and so keep their heaviest entries; the unresolved list keeps graph order.
constexpr size_t MAX_SOCLE = 10;
constexpr size_t MAX_COUPLES = 15;
constexpr size_t MAX_UNRESOLVED = 10;

using CodeLinks = std::map<std::pair<std::string_view, std::string_view>, std::vector<const Edge*>>;
using CodeLink = CodeLinks::value_type;

// A unit without a "path" attribute is shown as ".", but unit_matches() reads the attribute
// directly, so "." does not find such a unit by its path.
std::string_view unit_path(const Node& unit) { return insight::text_attr(&unit, "path").value_or("."); }

/// Calls to units rather than to their interfaces, resource uses and asynchronous calls.
bool is_runtime(const Edge& e) {
  // Calls whose target starts with "endpoint:" are left out here because routes_called() has its
  // own section for called interfaces.
  return (e.type == EdgeType::calls && !e.target.starts_with("endpoint:")) || e.type == EdgeType::uses ||
         e.type == EdgeType::calls_async;
}

/// " via `{last part}`" of a link's "via" attribute, or nothing.
std::string via(const Edge& e) {
  const auto v = insight::text_attr(e.attrs, "via");
  if (!v) return {};
  const size_t colon = v->rfind(':');
  // Keeps what follows the last colon, so "a:b:c" shows c; a value without a colon is shown whole.
  return fmt::format(" via `{}`", colon == std::string_view::npos ? *v : v->substr(colon + 1));
}

/// Code links, most import edges first, then by importing and imported unit.
std::vector<const CodeLink*> by_weight(std::vector<const CodeLink*> links) {
  // Takes pointers to entries of a CodeLinks map, which must outlive the result. Pairs are unique
  // in that map, so comparing them settles every tie and the order is the same on each run.
  std::stable_sort(links.begin(), links.end(), [](const CodeLink* a, const CodeLink* b) {
    if (a->second.size() != b->second.size()) return a->second.size() > b->second.size();
    return a->first < b->first;
  });
  return links;
}

// Writes one table per repository, in graph order. Units are matched by their parent id, so a unit
// whose parent is not a repo node appears in no table, although overview() still counts it.
void repositories(const Index& index, std::string& out) {
  for (const Node& repo : index.graph.nodes) {
    if (repo.type != NodeType::repo) continue;
    std::vector<const Node*> units;
    for (const Node& n : index.graph.nodes) {
      if (n.type == NodeType::unit && n.parent == repo.id) units.push_back(&n);
    }
    if (units.empty()) continue;
    // The heading gives the full number of units, even when the table below is cut.
    out += fmt::format("## Repo {} ({} unité{})\n\n", repo.name, units.size(), units.size() >= 2 ? "s" : "");
    out += "| Unité | Chemin | Langage | Fichiers | Conteneur |\n| --- | --- | --- | --- | --- |\n";
    for (size_t i = 0; i < units.size() && i < MAX_UNIT_ROWS; ++i) {
      const Node& u = *units[i];
      const auto languages = index.languages(u.id);
      // The first language is the main one, since Index::languages puts code languages first and
      // sorts them by descending weight. A unit with no language gets a dash, which also avoids
      // calling front() on an empty list.
      out += fmt::format("| {} | {} | {} | {} | {} |\n", index.name(u.id), unit_path(u),
                         languages.empty() ? std::string("—") : languages.front().first, index.file_count(u.id),
                         insight::has_attr(&u, "containerized") ? "oui" : "");
    }
    // With 83 units, 80 rows are written and this one accounts for the other 3.
    if (units.size() > MAX_UNIT_ROWS) {
      out += fmt::format("| … {} | | | | |\n", labelled_fr(units.size() - MAX_UNIT_ROWS, "autre", "autres"));
    }
    out += "\n";
  }
}

// Lists the links grouped by source. Grouping works on display names, so two units with the same
// short name share one heading.
void runtime_links(const Index& index, std::string& out) {
  struct Link {
    std::string source;  // display names
    std::string_view verb;
    std::string target;
    const Edge* edge;
  };
  std::vector<Link> links;
  for (const Edge& e : index.graph.edges) {
    if (is_runtime(e)) links.push_back(Link{index.name(e.source), link_verb(e.type), index.name(e.target), &e});
  }
  if (links.empty()) return;
  // Sorting by source first is what makes the grouping below work, as a heading is written
  // whenever the source differs from the previous link. The edge id comes last to give links with
  // equal names a fixed order.
  std::stable_sort(links.begin(), links.end(), [](const Link& a, const Link& b) {
    return std::tie(a.source, a.verb, a.target, a.edge->id) < std::tie(b.source, b.verb, b.target, b.edge->id);
  });
  // Every target of each source, those of links past the shown ones included.
  std::map<std::string_view, std::set<std::string_view>> targets;
  // The map and its sets hold views into the strings of links, so links must not be sorted, grown
  // or moved from after this point.
  for (const Link& l : links) targets[l.source].insert(l.target);

  out += "## Liens d'exécution\n\n";
  const size_t shown = std::min(links.size(), MAX_RUNTIME_LINKS);
  for (size_t i = 0; i < shown; ++i) {
    const Link& l = links[i];
    if (i == 0 || l.source != links[i - 1].source) {
      out += fmt::format("**{}** → {}\n\n", l.source, fmt::join(targets[l.source], ", "));
    }
    out += fmt::format("- {} {}{} : {}{}\n", l.verb, l.target, via(*l.edge), explore::cite_first(l.edge->evidence),
                       how(*l.edge));
    // Closes the list at the end of a group or at the cut. The test on shown comes first so that
    // links[i + 1] is never read past the end.
    if (i + 1 == shown || links[i + 1].source != l.source) out += "\n";
  }
  if (links.size() > MAX_RUNTIME_LINKS) {
    out += fmt::format("… {}.\n\n", labelled_fr(links.size() - MAX_RUNTIME_LINKS, "autre lien", "autres liens"));
  }
}

// Writes two rankings from the same map: the units imported by the most other units, then the
// pairs joined by the most import edges. Each map key is (importing unit, imported unit).
void shared_code(const Index& index, const CodeLinks& code, std::string& out) {
  if (code.empty()) return;
  std::map<std::string_view, std::set<std::string_view>> importers;
  // A unit's rank is the number of distinct importers, not of imports: one unit importing it 50
  // times counts 1, while three units importing it once each count 3.
  for (const auto& [pair, edges] : code) importers[pair.second].insert(pair.first);
  std::vector<std::pair<std::string_view, size_t>> socle;
  for (const auto& [unit, set] : importers) socle.emplace_back(unit, set.size());
  std::stable_sort(socle.begin(), socle.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    // Ties follow the unit id, not the display name that gets printed.
    return a.first < b.first;
  });
  out += "## Code partagé entre unités\n\nUnités les plus importées (socle) :\n";
  for (size_t i = 0; i < socle.size() && i < MAX_SOCLE; ++i) {
    out += fmt::format("- {} : importée par {} unité(s)\n", index.name(socle[i].first), socle[i].second);
  }
  std::vector<const CodeLink*> all;
  for (const CodeLink& link : code) all.push_back(&link);
  const auto couples = by_weight(std::move(all));
  out += "\nCouples les plus liés :\n";
  for (size_t i = 0; i < couples.size() && i < MAX_COUPLES; ++i) {
    const auto& [pair, edges] = *couples[i];
    // Taking front() requires that each entry of the map hold at least one edge; the first one
    // serves as the example cited.
    out += fmt::format("- {} importe {} : {} import(s), par ex. {}\n", index.name(pair.first), index.name(pair.second),
                       edges.size(), explore::cite_first(edges.front()->evidence));
  }
  out += "\n";
}

void unresolved(const Graph& graph, std::string& out) {
  if (graph.unresolved.empty()) return;
  // The heading carries the full count, since the list stops at MAX_UNRESOLVED without a line for
  // the rest.
  out += fmt::format("## Non résolus ({})\n\n", graph.unresolved.size());
  out += "Vus dans le code, mais qu'aucune règle n'a pu relier : la carte ne les devine pas.\n";
  for (size_t i = 0; i < graph.unresolved.size() && i < MAX_UNRESOLVED; ++i) {
    const Unresolved& u = graph.unresolved[i];
    out += fmt::format("- {} « {} » : `{}:{}`\n", u.kind, u.detail, u.evidence.path, u.evidence.line);
  }
  out += "\n";
}

std::string overview(const Index& index) {
  const Graph& graph = index.graph;
  std::string out = fmt::format("# Carte de {}\n\n", graph.target);
  auto nodes_of = [&](NodeType t) {
    return std::count_if(graph.nodes.begin(), graph.nodes.end(), [&](const Node& n) { return n.type == t; });
  };
  auto edges_of = [&](EdgeType t) {
    // Calls are filtered through is_runtime() while other types are counted whole. The totals for
    // calls, uses and message flows thus add up to the number of links that runtime_links() works
    // from.
    return std::count_if(graph.edges.begin(), graph.edges.end(),
                         [&](const Edge& e) { return e.type == t && (t != EdgeType::calls || is_runtime(e)); });
  };
  out += fmt::format(
      "{} repo(s), {} unité(s), {} fichier(s), {} paquet(s) externe(s). Liens : {} appel(s), {} usage(s) de "
      "ressource, {} flux de messages, {} dépendance(s) déclarée(s), {} import(s) de code.\n\n",
      nodes_of(NodeType::repo), nodes_of(NodeType::unit), nodes_of(NodeType::file), nodes_of(NodeType::package),
      edges_of(EdgeType::calls), edges_of(EdgeType::uses), edges_of(EdgeType::calls_async),
      edges_of(EdgeType::depends_on), edges_of(EdgeType::imports));
  // This text explains the wording that how() puts after each link, so the two must change
  // together.
  out +=
      "Chaque lien ci-dessous cite sa preuve (`repo/chemin:ligne`). « lu tel quel » : écrit dans le code ; sinon la "
      "règle de résolution et sa confiance sont données.\n\n";
  // The order of these calls is the order of the sections. Passing std::nullopt asks the shared
  // section writers for the whole map instead of one unit.
  repositories(index, out);
  runtime_links(index, out);
  exposed(index, std::nullopt, out);
  routes_called(index, std::nullopt, out);
  // The temporary map lives until the call returns, which is long enough for the pointers
  // shared_code() keeps into it.
  shared_code(index, index.code_links(), out);
  dead_code(index, std::nullopt, out);
  unresolved(graph, out);
  return out;
}

/// The one unit that `query` names, or the error that says why there is none.
Result<const Node*> unit_matches(const Graph& graph, std::string_view query) {
  std::vector<const Node*> kept;
  for (const Node& n : graph.nodes) {
    if (n.type != NodeType::unit) continue;
    // The suffix must start right after a colon: "web" matches an id ending in ":web" but not one
    // ending in ":myweb". The strict size comparison comes first and keeps the index from going
    // below zero.
    const auto path = insight::text_attr(&n, "path");
    const bool suffix = n.id.size() > query.size() && std::string_view(n.id).ends_with(query) &&
                        n.id[n.id.size() - query.size() - 1] == ':';
    // The four ways to match have equal rank, so a query that is one unit's name and another's
    // path is ambiguous. A unit that matches in several ways is still added once.
    if (n.id == query || n.name == query || path == query || suffix) kept.push_back(&n);
  }
  if (kept.empty()) return fail("aucune unité ne correspond à « {} »", query);
  if (kept.size() > 1) {
    std::vector<std::string_view> ids;
    for (const Node* n : kept) ids.push_back(n->id);
    return fail("plusieurs unités correspondent à « {} » : {}", query, fmt::join(ids, ", "));
  }
  return kept.front();
}

// An outgoing link reads "verb target" and an incoming one "source verb cette unité", so the
// page's own unit is not named on each line. An empty list writes no heading at all.
void link_section(const Index& index, std::string_view title, std::span<const Edge* const> links, bool outgoing,
                  std::string& out) {
  if (links.empty()) return;
  out += fmt::format("## {}\n\n", title);
  for (size_t i = 0; i < links.size() && i < MAX_UNIT_LINKS; ++i) {
    const Edge& e = *links[i];
    const std::string label = outgoing ? fmt::format("{} {}", link_verb(e.type), index.name(e.target))
                                       : fmt::format("{} {} cette unité", index.name(e.source), link_verb(e.type));
    out += fmt::format("- {} : {}{}\n", label, explore::cite_first(e.evidence), how(e));
  }
  out += "\n";
}

std::string unit_detail(const Index& index, const Node& unit) {
  std::string out = fmt::format("# Unité {} ({})\n\n", unit.name, unit_path(unit));
  const auto languages = index.languages(unit.id);
  uint64_t total = 0;
  for (const auto& [name, weight] : languages) total += weight;
  // Keeps the divisor below from being zero when the unit has no language weights.
  if (total == 0) total = 1;
  std::vector<std::string> shares;
  // Shares are taken over all languages, not just the five shown, and are rounded down: weights 2
  // and 1 give 66 % and 33 %. They may therefore add up to less than 100.
  for (size_t i = 0; i < languages.size() && i < 5; ++i) {
    shares.push_back(fmt::format("{} {} %", languages[i].first, languages[i].second * 100 / total));
  }
  out += fmt::format("{} fichier(s). Langages : {}.{}\n\n", index.file_count(unit.id), fmt::join(shares, ", "),
                     insight::has_attr(&unit, "containerized") ? " Conteneurisée (Dockerfile)." : "");

  std::vector<const Edge*> outgoing;
  std::vector<const Edge*> packages;
  std::vector<const Edge*> incoming;
  for (const Edge& e : index.graph.edges) {
    // Import links join files rather than units; the "Code" section below takes them from
    // code_links(), already grouped by pair of units.
    if (e.type == EdgeType::imports) continue;
    if (e.source == unit.id) {
      (e.type == EdgeType::depends_on && e.target.starts_with("pkg:") ? packages : outgoing).push_back(&e);
    }
    // Tested apart from the source, so a link from the unit to itself appears in both lists. A
    // dependency on a "pkg:" target goes to the package list, while other declared dependencies
    // stay among the outgoing links.
    if (e.target == unit.id) incoming.push_back(&e);
  }
  link_section(index, "Sortants", outgoing, true, out);
  link_section(index, "Entrants", incoming, false, out);

  // Must stay alive for the whole "Code" section, since imports and imported hold pointers to its
  // entries.
  const CodeLinks code = index.code_links();
  std::vector<const CodeLink*> imports;
  std::vector<const CodeLink*> imported;
  for (const CodeLink& link : code) {
    if (link.first.first == unit.id) imports.push_back(&link);
    if (link.first.second == unit.id) imported.push_back(&link);
  }
  if (!imports.empty() || !imported.empty()) {
    out += "## Code\n\n";
    // by_weight() takes its list by value, so imports is moved from here and must not be read
    // afterwards; the test for an empty section therefore comes before.
    const auto outgoing_code = by_weight(std::move(imports));
    for (size_t i = 0; i < outgoing_code.size() && i < MAX_UNIT_LINKS; ++i) {
      const auto& [pair, edges] = *outgoing_code[i];
      out += fmt::format("- importe {} : {} import(s), par ex. {}\n", index.name(pair.second), edges.size(),
                         explore::cite_first(edges.front()->evidence));
    }
    const auto incoming_code = by_weight(std::move(imported));
    for (size_t i = 0; i < incoming_code.size() && i < MAX_UNIT_LINKS; ++i) {
      const auto& [pair, edges] = *incoming_code[i];
      out += fmt::format("- importée par {} : {} import(s), par ex. {}\n", index.name(pair.first), edges.size(),
                         explore::cite_first(edges.front()->evidence));
    }
    out += "\n";
  }

  if (!packages.empty()) {
    std::vector<std::string> names;
    for (const Edge* e : packages) names.push_back(index.name(e->target));
    out += fmt::format("## Paquets externes ({})\n\n{}\n\n", packages.size(), fmt::join(names, ", "));
  }
  exposed(index, unit.id, out);
  routes_called(index, unit.id, out);
  dead_code(index, unit.id, out);
  return out;
}

}  // namespace

// The index borrows the graph and lives only for this call, while the returned text owns its
// characters. An empty query is not the same as no query: it goes through unit_matches() instead
// of giving the summary.
Result<std::string> explain(const Graph& graph, std::optional<std::string_view> unit) {
  const Index index(graph);
  if (!unit) return overview(index);
  auto chosen = unit_matches(graph, *unit);
  // The error is wrapped again because the two Result types differ: one holds a node pointer, the
  // other a string.
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  return unit_detail(index, **chosen);
}

}  // namespace tiravelon::explain
