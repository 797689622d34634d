#pragma once
// What the possible mode and the flow mode share: finding the two ends, making a hop from a
// link, measuring the shortest distance and enumerating the routes over a table of steps. In the
// possible mode a key is an element id; in the flow mode it is a state "{element}|{context}",
// and a route visits each element once whatever its contexts.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "report/explore/explore.hpp"

namespace tiravelon::explore::search {

/// Expansions one enumeration may make.
inline constexpr uint64_t BUDGET = 20'000;
/// Routes one enumeration records before it stops.
inline constexpr size_t MAX_ROUTES = 20;
/// Routes an answer keeps.
inline constexpr size_t KEPT = 5;

/// An answer in `mode` without routes yet: its ends are the units of the elements the queries
/// name, or those elements themselves when they have none. A query that names nothing, the
/// first one first, is the error "« {} » introuvable".
Result<Paths> answer(const Graph& graph, const insight::Ix& ix, std::string_view from, std::string_view to,
                     std::string_view mode);

/// The hop of `edge` from `from` to `to`, explained by `what`: imprecise only for a call that
/// does not name the interface it reaches.
Hop hop(const insight::Ix& ix, std::string from, std::string to, const Edge& edge, std::string what);

/// How keys of a table name their elements.
enum class Keys : uint8_t {
  elements,  ///< a key is an element id
  states,    ///< a key is "{element}|{context}"
};

/// The element of a key.
std::string_view element_of(std::string_view key, Keys keys);

/// The fewest hops from `start` to a key of the element `end`, breadth first; keys of `end` are
/// not expanded. Nothing when no key of `end` is reached. `Table` maps each key to a map from
/// each next key, in byte order, to what the step is.
template <class Table>
std::optional<size_t> shortest(const Table& steps, std::string_view start, std::string_view end, Keys keys) {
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
    for (const auto& [next, step] : row->second) {
      if (distance.try_emplace(next, d + 1).second) queue.push_back(next);
    }
  }
  return std::nullopt;
}

/// The entries of a table's row: a next key and its step.
template <class Table>
using Entry = typename Table::mapped_type::value_type;

/// The simple routes from `start` to keys of the element `end`, depth first in key order: at
/// most `depth` hops, no element twice, within BUDGET expansions, stopping at MAX_ROUTES routes.
/// With `empty_route`, reaching `end` at `start` itself counts as a route of no hop. Each route
/// is the table entries it takes, so that a caller makes the hops of the routes alone.
template <class Table>
std::vector<std::vector<const Entry<Table>*>> walks(const Table& steps, std::string_view start, std::string_view end,
                                                    size_t depth, Keys keys, bool empty_route) {
  using Row = typename Table::mapped_type;
  using Walk = std::vector<const Entry<Table>*>;
  // One frame per key being expanded: the steps still to try, and the element its own step added.
  struct Frame {
    typename Row::const_iterator next;
    typename Row::const_iterator last;
    std::optional<std::string_view> entered;
  };
  std::vector<Walk> results;
  Walk route;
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
    const Entry<Table>& entry = *top.next++;
    const std::string_view element = element_of(entry.first, keys);
    if (!visited.insert(element).second) continue;
    route.push_back(&entry);
    if (!enter(entry.first, element)) {
      route.pop_back();
      visited.erase(element);
    }
  }
  return results;
}

/// `walks` over a table of hops, each route as its hops.
std::vector<Route> enumerate(const Steps& steps, std::string_view start, std::string_view end, size_t depth,
                             Keys keys, bool empty_route);

}  // namespace tiravelon::explore::search
