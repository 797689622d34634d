#include <algorithm>

#include "report/explore/search.hpp"
#include "core/i18n.hpp"

namespace tiravelon::explore {

namespace {

/// Longest route searched, whatever the shortest one.
constexpr size_t MAX_DEPTH = 6;

/// The unit holding `id`, or `id` itself; a view of the map's text.
std::string_view side(const insight::Ix& ix, std::string_view id) {
  const auto unit = ix.unit_of(id);
  return unit ? *unit : id;
}

/// The link that stands for one unit-level step, and whether it is walked against its direction.
struct Link {
  const Edge* edge = nullptr;
  bool reversed = false;
};

/// From each end to each next end, in byte order, the link of the step between them.
using Adjacency = std::map<std::string_view, std::map<std::string_view, Link>>;

/// The unit-level steps: one per ordered pair of ends, the first link in map order winning. A
/// search takes few of them, so their hops are made only for the routes it keeps.
Adjacency adjacency(const Graph& graph, const insight::Ix& ix, bool code) {
  Adjacency steps;
  for (const Edge& e : graph.edges) {
    const std::string_view source = side(ix, e.source);
    if (!source.starts_with("unit:")) continue;
    const std::string_view target = side(ix, e.target);
    bool reversed = false;
    switch (e.type) {
      case EdgeType::calls:
      case EdgeType::uses:
      case EdgeType::publishes:
      case EdgeType::calls_async:
        break;
      case EdgeType::consumes:
        // A message travels from the topic to whoever consumes it.
        reversed = true;
        break;
      case EdgeType::depends_on:
      case EdgeType::imports:
        if (!code || !target.starts_with("unit:")) continue;
        break;
      case EdgeType::exposes:
      case EdgeType::deploys:
        continue;
    }
    const std::string_view from = reversed ? target : source;
    const std::string_view to = reversed ? source : target;
    if (from == to) continue;
    steps[from].try_emplace(to, Link{&e, reversed});
  }
  return steps;
}

/// The hop of one step from `from`.
Hop hop_of(const insight::Ix& ix, std::string_view from, std::string_view to, const Link& link) {
  const Edge& e = *link.edge;
  std::string what = link.reversed ? trf("{} est consommé par {}", ix.name(e.target), ix.name(to)) : describe(ix, e);
  return search::hop(ix, std::string(from), std::string(to), e, std::move(what));
}

}  // namespace

Result<Paths> paths(const Graph& graph, std::string_view from, std::string_view to, bool code) {
  const insight::Ix ix(graph.nodes);
  auto out = search::answer(graph, ix, from, to, "possible");
  if (!out) return out;
  out->code = code;
  const Adjacency steps = adjacency(graph, ix, code);
  if (auto distance = search::shortest(steps, out->from, out->to, search::Keys::elements)) {
    const size_t depth = std::min(*distance + 1, MAX_DEPTH);
    for (const auto& walk : search::walks(steps, out->from, out->to, depth, search::Keys::elements, true)) {
      Route& route = out->routes.emplace_back();
      std::string_view from = out->from;
      for (const auto* entry : walk) {
        route.push_back(hop_of(ix, from, entry->first, entry->second));
        from = entry->first;
      }
    }
    std::ranges::stable_sort(out->routes, {}, [](const Route& r) { return r.size(); });
    if (out->routes.size() > search::KEPT) out->routes.resize(search::KEPT);
  }
  return out;
}

Links links(const Graph& graph) { return links(graph, insight::Ix(graph.nodes)); }

Links links(const Graph& graph, const insight::Ix& ix) {
  Links out;
  for (const Edge& e : graph.edges) {
    if (e.type == EdgeType::exposes) continue;
    if (e.type == EdgeType::depends_on && e.target.starts_with("pkg:")) continue;
    const std::string_view source = side(ix, e.source);
    const std::string_view target = e.target.starts_with("endpoint:") ? std::string_view(e.target) : side(ix, e.target);
    if (!source.starts_with("unit:") || source == target) continue;
    LinkKey key{edge_name(e.type), std::string(source), std::string(target)};
    std::vector<Evidence> evidence;
    if (const Evidence* at = insight::Ix::cited(e.evidence)) evidence.push_back(*at);
    // One descent finds the key or the place of a new one: ids share long prefixes, so every
    // comparison on the way is long.
    auto kept = out.lower_bound(key);
    if (kept != out.end() && kept->first == key) {
      // A later link of the same pair stands for it only when it alone is proved outside tests.
      std::vector<Evidence>& shown = std::get<2>(kept->second);
      if (insight::Ix::cites_better(evidence, shown)) shown = std::move(evidence);
      continue;
    }
    LinkEnds value{ix.name(std::get<1>(key)), ix.name(std::get<2>(key)), std::move(evidence)};
    out.emplace_hint(kept, std::move(key), std::move(value));
  }
  return out;
}

}  // namespace tiravelon::explore
