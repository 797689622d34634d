#pragma once
// What the possible mode and the flow mode share: finding the two ends, making a hop from a
// link, measuring the shortest distance and enumerating the routes over a table of steps. In the
// possible mode a key is an element id; in the flow mode it is a state "{element}|{context}",
// and a route visits each element once whatever its contexts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
/// not expanded. Nothing when no key of `end` is reached.
std::optional<size_t> shortest(const Steps& steps, const std::string& start, std::string_view end, Keys keys);

/// The simple routes from `start` to keys of the element `end`, depth first in key order: at
/// most `depth` hops, no element twice, within BUDGET expansions, stopping at MAX_ROUTES routes.
/// With `empty_route`, reaching `end` at `start` itself counts as a route of no hop.
std::vector<Route> enumerate(const Steps& steps, const std::string& start, std::string_view end, size_t depth,
                             Keys keys, bool empty_route);

}  // namespace tiravelon::explore::search
