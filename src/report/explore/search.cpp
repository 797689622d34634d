#include "report/explore/search.hpp"

#include <deque>
#include <set>
#include <unordered_map>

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
  auto end = side(to);
  if (!end) return std::unexpected(std::move(end.error()));
  Paths out;
  out.mode = mode;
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
  const bool to_unit_only = (edge.type == EdgeType::calls || edge.type == EdgeType::calls_async) &&
                            !edge.target.starts_with("endpoint:");
  h.precise = !to_unit_only;
  h.what = std::move(what);
  if (const Evidence* at = insight::Ix::cited(edge.evidence)) h.evidence.push_back(*at);
  return h;
}

std::string_view element_of(std::string_view key, Keys keys) {
  if (keys == Keys::elements) return key;
  return key.substr(0, key.find('|'));
}

std::optional<size_t> shortest(const Steps& steps, const std::string& start, std::string_view end, Keys keys) {
  std::unordered_map<std::string_view, size_t> distance{{start, 0}};
  std::deque<std::string_view> queue{start};
  while (!queue.empty()) {
    const std::string_view key = queue.front();
    queue.pop_front();
    const size_t d = distance.at(key);
    // Breadth first, so the first key of the end taken from the queue is the nearest.
    if (element_of(key, keys) == end) return d;
    auto row = steps.find(key);
    if (row == steps.end()) continue;
    for (const auto& [next, hop] : row->second) {
      if (distance.try_emplace(next, d + 1).second) queue.push_back(next);
    }
  }
  return std::nullopt;
}

std::vector<Route> enumerate(const Steps& steps, const std::string& start, std::string_view end, size_t depth,
                             Keys keys, bool empty_route) {
  using Row = std::map<std::string, Hop>;
  // One frame per key being expanded: the hops still to try, and the element its own hop added.
  struct Frame {
    Row::const_iterator next;
    Row::const_iterator last;
    std::optional<std::string_view> entered;
  };
  std::vector<Route> results;
  Route route;
  std::set<std::string_view> visited{element_of(start, keys)};
  std::vector<Frame> stack;
  uint64_t budget = BUDGET;

  // Records a route on reaching the end, else opens a frame when the bounds allow one.
  auto enter = [&](std::string_view key, std::optional<std::string_view> element) {
    if (element_of(key, keys) == end && (empty_route || !route.empty())) {
      results.push_back(route);
      return false;
    }
    if (route.size() >= depth || budget == 0 || results.size() >= MAX_ROUTES) return false;
    --budget;
    auto row = steps.find(key);
    if (row == steps.end()) return false;
    stack.push_back(Frame{row->second.begin(), row->second.end(), element});
    return true;
  };

  enter(start, std::nullopt);
  // The cap holds for every route: once it is reached nothing more is recorded, so a hub with
  // thousands of steps into the end cannot make the answer grow with it.
  while (!stack.empty() && results.size() < MAX_ROUTES) {
    Frame& top = stack.back();
    if (top.next == top.last) {
      if (top.entered) {
        visited.erase(*top.entered);
        route.pop_back();
      }
      stack.pop_back();
      continue;
    }
    const auto& [key, hop] = *top.next++;
    const std::string_view element = element_of(key, keys);
    if (!visited.insert(element).second) continue;
    route.push_back(hop);
    if (!enter(key, element)) {
      route.pop_back();
      visited.erase(element);
    }
  }
  return results;
}

}  // namespace tiravelon::explore::search
