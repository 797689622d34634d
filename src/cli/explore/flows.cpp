/*
 * Finds up to search::KEPT routes between two named elements of the graph. The names are first
 * resolved to a start and an end, flow_next() builds the table of steps, and the search measures
 * the shortest distance before listing routes a little longer than it. Without a route, the result
 * still carries both names and an empty list.
 */
#include <algorithm>

#include "cli/explore/search.hpp"

namespace tiravelon::explore {

namespace {

/// Longest flow searched, whatever the shortest one.
constexpr size_t MAX_DEPTH = 7;

size_t imprecise(const Route& route) {
  return static_cast<size_t>(std::ranges::count(route, false, &Hop::precise));
}

/// Whether two routes tell the same story: the same elements reached by the same verbs.
bool same_story(const Route& a, const Route& b) {
  return std::ranges::equal(a, b, [](const Hop& x, const Hop& y) { return x.to == y.to && x.step == y.step; });
}

}  // namespace

Result<Paths> flows(const Graph& graph, std::string_view from, std::string_view to) {
  const insight::Ix ix(graph.nodes);
  auto ends = search::ends(graph, ix, from, to);
  if (!ends) return std::unexpected(std::move(ends.error()));
  auto& [start, end] = *ends;

  Paths out;
  out.mode = "flux";
  out.from_name = ix.name(start);
  out.to_name = ix.name(end);
  const Steps table = flow_next(graph.edges, ix, start, end);
  const std::string first = start + "|";
  if (auto distance = search::shortest(table, first, end, search::Keys::states)) {
    // One hop of slack above the shortest: a distance of 3 allows 4, while a distance of 7 stays
    // at 7.
    const size_t depth = std::min(*distance + 1, MAX_DEPTH);
    std::vector<Route> found = search::enumerate(table, first, end, depth, search::Keys::states, false);
    std::ranges::stable_sort(found, {}, [](const Route& r) { return std::pair{r.size(), imprecise(r)}; });
    for (Route& r : found) {
      // The sort puts fewer imprecise hops first at equal length, so the more precise twin is
      // kept.
      if (!out.routes.empty() && same_story(out.routes.back(), r)) continue;
      if (out.routes.size() == search::KEPT) break;
      out.routes.push_back(std::move(r));
    }
  }
  out.from = std::move(start);
  out.to = std::move(end);
  return out;
}

}  // namespace tiravelon::explore
