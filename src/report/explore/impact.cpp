/*
 * Answers what else in the graph depends on a chosen element, and renders that answer as Markdown.
 * The query is resolved to one node, the links are indexed backwards by what they point at, and a
 * breadth-first walk goes from the element to the units that use it, then to the units that use
 * those. Topics add a second path, from a publisher to its consumers. The walk keeps one record
 * per unit reached, and these are copied into a sorted list of hits, which the renderer expects in
 * that order since it does no sorting itself.
 */
#include <algorithm>
#include <deque>
#include <set>

#include <fmt/format.h>

#include "report/explore/explore.hpp"
#include "core/i18n.hpp"

namespace tiravelon::explore {

namespace {

/// The deepest level whose units are expanded; their dependents are listed one level further.
constexpr uint64_t LAST_EXPANDED = 3;

// The link and the views borrow from the graph and the index, so a record must not outlive the
// call; what goes into the result is copied into strings.
struct Reached {
  uint64_t depth = 0;
  const Edge* link = nullptr;
  std::string_view through;
  std::string what;
};

/// The interfaces a file declares: the targets of exposes links citing it, in map order.
std::vector<std::string_view> declared_in(const Graph& graph, std::string_view file) {
  // An interface exposed by two links that both cite the file appears twice here; the walk's set
  // of expanded ids absorbs the repeat.
  std::vector<std::string_view> out;
  for (const Edge& e : graph.edges) {
    if (e.type != EdgeType::exposes) continue;
    if (std::ranges::any_of(e.evidence, [&](const Evidence& ev) { return file_of(ev) == file; })) {
      out.push_back(e.target);
    }
  }
  return out;
}

}  // namespace

Result<Impact> impact_of(const Graph& graph, std::string_view query) {
  const insight::Ix ix(graph.nodes);
  const Node* element = resolve(graph.nodes, ix, query);
  if (element == nullptr) {
    return std::unexpected(Error(trf("« {} » : aucune unité, base, interface ou fichier de ce nom", query)));
  }
  const std::string_view target = element->id;
  const std::optional<std::string_view> unit = ix.unit_of(target);

  // Links by the id they point at, and again under the unit holding that id: looking a unit up
  // finds what points at anything it holds.
  std::map<std::string_view, std::vector<const Edge*>> incoming;
  std::map<std::string_view, std::vector<std::string_view>> publications;
  for (const Edge& e : graph.edges) {
    // An exposes link states who offers an interface, not who depends on it, so indexing it could
    // make the offering side look like a dependent.
    if (e.type == EdgeType::exposes) continue;
    incoming[e.target].push_back(&e);
    // The inequality keeps a link aimed at the unit itself from being listed twice under the same
    // id.
    if (auto u = ix.unit_of(e.target); u && *u != e.target) incoming[*u].push_back(&e);
    if (e.type == EdgeType::publishes) {
      // Keyed by the publishing unit, so consumers of a topic are followed only when the id being
      // expanded is a unit.
      if (auto u = ix.unit_of(e.source)) publications[*u].push_back(e.target);
    }
  }
  // Looks up without inserting, as operator[] would; an id nothing points at gives an empty span.
  auto incoming_of = [&](std::string_view id) -> std::span<const Edge* const> {
    auto it = incoming.find(id);
    return it == incoming.end() ? std::span<const Edge* const>() : std::span<const Edge* const>(it->second);
  };

  std::vector<std::string_view> starts{target};
  bool precise = true;
  if (element->type == NodeType::file) {
    for (std::string_view endpoint : declared_in(graph, target)) starts.push_back(endpoint);
    bool from_outside = false;
    for (std::string_view id : starts) {
      for (const Edge* e : incoming_of(id)) {
        const auto source_unit = ix.unit_of(e->source);
        if (source_unit && (!unit || *source_unit != *unit)) from_outside = true;
      }
    }
    // Links from the file's own unit do not count as outside use. With none from elsewhere, the
    // walk restarts from the whole unit and the result is marked imprecise; a file without a unit
    // keeps its own starts.
    if (!from_outside && unit) {
      starts = {*unit};
      precise = false;
    }
  }

  std::deque<std::pair<std::string_view, uint64_t>> queue;
  for (std::string_view id : starts) queue.emplace_back(id, 0);
  std::set<std::string_view> expanded;
  std::map<std::string_view, Reached> hits;
  while (!queue.empty()) {
    const auto [id, level] = queue.front();
    queue.pop_front();
    // Units found from level 3 are recorded at depth 4 and queued, then dropped here, so the walk
    // ends there. The set also stops cycles.
    if (level > LAST_EXPANDED || !expanded.insert(id).second) continue;
    // The links into N, then the consumers of what N publishes; a sentence is only worded for
    // the link that ties a unit in. Of the links that tie it in at one depth, a later one stands
    // for it only when it alone is proved outside test code.
    auto offer = [&](const Edge* e, auto&& what) {
      const auto source_unit = ix.unit_of(e->source);
      if (!source_unit || (unit && *source_unit == *unit) || *source_unit == target) return;
      if (auto hit = hits.find(*source_unit); hit != hits.end()) {
        Reached& r = hit->second;
        // Breadth-first order means a recorded depth is already the smallest, so only the link,
        // wording and intermediate id can change, and the unit is not queued again.
        if (r.depth == level + 1 && insight::Ix::cites_better(e->evidence, r.link->evidence)) r = {level + 1, e, id, what()};
        return;
      }
      // If B uses the target and C uses B, B is recorded at depth 1 through the target, and C at
      // depth 2 through B.
      hits.emplace(*source_unit, Reached{level + 1, e, id, what()});
      queue.emplace_back(*source_unit, level + 1);
    };
    for (const Edge* e : incoming_of(id)) offer(e, [&] { return describe(ix, *e); });
    if (auto published = publications.find(id); published != publications.end()) {
      for (std::string_view topic : published->second) {
        for (const Edge* e : incoming_of(topic)) {
          if (e->type != EdgeType::consumes) continue;
          offer(e, [&] { return trf("consomme {} publié par {}", ix.name(topic), ix.name(id)); });
        }
      }
    }
  }

  Impact out;
  out.target = std::string(target);
  if (element->type == NodeType::file) {
    // A file named "src/a/b.cpp" is shown as "b.cpp".
    const size_t slash = element->name.rfind('/');
    out.name = slash == std::string::npos ? element->name : element->name.substr(slash + 1);
  } else {
    out.name = ix.name(target);
  }
  out.kind = kind_name(element->type);
  if (unit) out.unit = std::string(*unit);
  out.precise = precise;
  for (auto& [id, r] : hits) {
    ImpactHit h;
    h.unit = std::string(id);
    h.name = ix.name(id);
    h.depth = r.depth;
    h.what = std::move(r.what);
    h.through = std::string(r.through);
    h.test = ix.is_test(id);
    // At most one citation is kept per hit; the list stays empty when none is found.
    if (const Evidence* at = insight::Ix::cited(r.link->evidence)) h.evidence.push_back(*at);
    out.hits.push_back(std::move(h));
  }
  // False sorts before true, so at equal depth test units come last; full ties keep the map's id
  // order.
  std::ranges::stable_sort(out.hits, {}, [](const ImpactHit& h) { return std::tie(h.depth, h.test, h.name); });
  return out;
}

std::string impact_markdown(const Impact& impact) {
  std::string out = trf("# Impact d'un changement de {}\n\n", impact.name);
  if (!impact.precise) {
    out += tr("> Aucun lien ne vise ce fichier lui-même : impact calculé au niveau de son unité. Le graphe ne suit "
              "pas les appels à l'intérieur d'une unité.\n\n");
  }
  if (impact.hits.empty()) {
    out += tr("Rien dans la cible ne dépend de cet élément.\n");
    return out;
  }
  out += trf("{} unité(s) touchée(s), de la plus directe à la plus lointaine :\n", impact.hits.size());
  out += '\n';
  for (const ImpactHit& h : impact.hits) {
    // Direct dependents carry no level mark; a hit at depth 2 starts with "(niveau 2) ".
    const std::string level = h.depth == 1 ? std::string() : trf("(niveau {}) ", h.depth);
    out += fmt::format("- {}**{}** {} — {}\n", level, h.name, h.what, cite_first(h.evidence));
  }
  return out;
}

}  // namespace tiravelon::explore
