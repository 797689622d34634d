/*
 * Answers with routes between two elements: a table of hops gives the shortest distance, which
 * bounds the listing of routes, and these are sorted before neighbours that repeat a story and the
 * excess are dropped.
 */
#include <algorithm>

#include "report/explore/search.hpp"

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
  auto out = search::answer(graph, ix, from, to, "flux");
  if (!out) return out;
  const Steps table = flow_next(graph.edges, ix, out->from, out->to);
  const std::string first = out->from + "|";
  if (auto distance = search::shortest(table, first, out->to, search::Keys::states)) {
    // A shortest route of 3 hops lets those of 4 in; from 6 on the limit stays 7.
    const size_t depth = std::min(*distance + 1, MAX_DEPTH);
    std::vector<Route> found = search::enumerate(table, first, out->to, depth, search::Keys::states, false);
    std::ranges::stable_sort(found, {}, [](const Route& r) { return std::pair{r.size(), imprecise(r)}; });
    for (Route& r : found) {
      // Only the last route kept is compared, so two equal stories with another sorted between
      // them both stay.
      if (!out->routes.empty() && same_story(out->routes.back(), r)) continue;
      if (out->routes.size() == search::KEPT) break;
      out->routes.push_back(std::move(r));
    }
  }
  return out;
}

}  // namespace tiravelon::explore
