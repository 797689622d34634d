#include <algorithm>

#include "report/explore/search.hpp"
#include "core/i18n.hpp"

namespace tiravelon::explore {

namespace {

/// Longest route searched, whatever the shortest one.
constexpr size_t MAX_DEPTH = 6;

/// The unit holding `id`, or `id` itself.
std::string side(const insight::Ix& ix, std::string_view id) {
  const auto unit = ix.unit_of(id);
  return std::string(unit ? *unit : id);
}

/// The unit-level steps: one hop per ordered pair of ends, the first link in map order winning.
Steps adjacency(const Graph& graph, const insight::Ix& ix, bool code) {
  Steps steps;
  for (const Edge& e : graph.edges) {
    std::string source = side(ix, e.source);
    if (!source.starts_with("unit:")) continue;
    std::string target = side(ix, e.target);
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
    std::string from = reversed ? target : source;
    std::string to = reversed ? source : target;
    if (from == to) continue;
    auto& row = steps[from];
    if (row.contains(to)) continue;
    std::string what = reversed ? trf("{} est consommé par {}", ix.name(e.target), ix.name(source)) : describe(ix, e);
    row.emplace(to, search::hop(ix, from, to, e, std::move(what)));
  }
  return steps;
}

}  // namespace

Result<Paths> paths(const Graph& graph, std::string_view from, std::string_view to, bool code) {
  const insight::Ix ix(graph.nodes);
  auto out = search::answer(graph, ix, from, to, "possible");
  if (!out) return out;
  out->code = code;
  const Steps steps = adjacency(graph, ix, code);
  if (auto distance = search::shortest(steps, out->from, out->to, search::Keys::elements)) {
    const size_t depth = std::min(*distance + 1, MAX_DEPTH);
    out->routes = search::enumerate(steps, out->from, out->to, depth, search::Keys::elements, true);
    std::ranges::stable_sort(out->routes, {}, [](const Route& r) { return r.size(); });
    if (out->routes.size() > search::KEPT) out->routes.resize(search::KEPT);
  }
  return out;
}

Links links(const Graph& graph) {
  const insight::Ix ix(graph.nodes);
  Links out;
  for (const Edge& e : graph.edges) {
    if (e.type == EdgeType::exposes) continue;
    if (e.type == EdgeType::depends_on && e.target.starts_with("pkg:")) continue;
    std::string source = side(ix, e.source);
    std::string target = e.target.starts_with("endpoint:") ? e.target : side(ix, e.target);
    if (!source.starts_with("unit:") || source == target) continue;
    LinkKey key{edge_name(e.type), std::move(source), std::move(target)};
    std::vector<Evidence> evidence;
    if (const Evidence* at = insight::Ix::cited(e.evidence)) evidence.push_back(*at);
    if (auto kept = out.find(key); kept != out.end()) {
      // A later link of the same pair stands for it only when it alone is proved outside tests.
      std::vector<Evidence>& shown = std::get<2>(kept->second);
      if (insight::Ix::cites_better(evidence, shown)) shown = std::move(evidence);
      continue;
    }
    LinkEnds value{ix.name(std::get<1>(key)), ix.name(std::get<2>(key)), std::move(evidence)};
    out.emplace(std::move(key), std::move(value));
  }
  return out;
}

}  // namespace tiravelon::explore
