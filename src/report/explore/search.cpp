/*
 * Supplies the parts of a path answer that need no template: its two ends, a hop made from an
 * edge, and routes as lists of hops. enumerate() leaves the search and its limits to walks() and
 * only converts the result.
 */
#include "report/explore/search.hpp"

#include "core/i18n.hpp"

namespace tiravelon::explore::search {

Result<Paths> answer(const Graph& graph, const insight::Ix& ix, std::string_view from, std::string_view to,
                     std::string_view mode) {
  auto side = [&](std::string_view query) -> Result<std::string> {
    const Node* n = resolve(graph.nodes, ix, query);
    if (n == nullptr) return std::unexpected(Error(trf("« {} » introuvable", query)));
    const auto unit = ix.unit_of(n->id);
    return std::string(unit ? *unit : std::string_view(n->id));
  };
  auto start = side(from);
  if (!start) return std::unexpected(std::move(start.error()));
  // Resolved only once the start is known to exist, so when both queries fail the error names the
  // first.
  auto end = side(to);
  if (!end) return std::unexpected(std::move(end.error()));
  Paths out;
  out.mode = mode;
  // The names are looked up before the ids are moved out below.
  out.from_name = ix.name(*start);
  out.to_name = ix.name(*end);
  out.from = std::move(*start);
  out.to = std::move(*end);
  return out;
}

Hop hop(const insight::Ix& ix, std::string from, std::string to, const Edge& edge, std::string what) {
  Hop h;
  h.from_name = ix.name(from);
  h.to_name = ix.name(to);
  h.from = std::move(from);
  h.to = std::move(to);
  h.kind = edge_name(edge.type);
  h.step = step_of(edge.type);
  // A call whose target starts with "endpoint:" stays precise, as does an edge of another type.
  const bool to_unit_only = (edge.type == EdgeType::calls || edge.type == EdgeType::calls_async) &&
                            !edge.target.starts_with("endpoint:");
  h.precise = !to_unit_only;
  h.what = std::move(what);
  if (const Evidence* at = insight::Ix::cited(edge.evidence)) h.evidence.push_back(*at);
  return h;
}

std::string_view element_of(std::string_view key, Keys keys) {
  if (keys == Keys::elements) return key;
  // Without a '|', find gives npos and the whole key is returned.
  return key.substr(0, key.find('|'));
}

std::vector<Route> enumerate(const Steps& steps, std::string_view start, std::string_view end, size_t depth,
                             Keys keys, bool empty_route) {
  std::vector<Route> out;
  for (const auto& walk : walks(steps, start, end, depth, keys, empty_route)) {
    Route& route = out.emplace_back();
    route.reserve(walk.size());
    // Walks hold pointers into `steps`; copying the hops lets the routes outlive the table.
    for (const auto* entry : walk) route.push_back(entry->second);
  }
  return out;
}

}  // namespace tiravelon::explore::search
