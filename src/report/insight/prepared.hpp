#pragma once
// The per-unit relations the stages of the guide read, built in a few passes over the map before
// the first stage. Everything is a view into the map and lives for one build of the guide.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "report/insight/index.hpp"
#include "report/insight/insights.hpp"
#include "core/graph.hpp"

namespace tiravelon::insight {

using Links = std::vector<const Edge*>;
using IdSet = std::set<std::string_view>;

/// The relations of one map, keyed by unit id (node id for `packages` and `own_depends_on`).
struct Prepared {
  std::vector<const Node*> units;              ///< unit nodes, in map order
  std::map<std::string_view, IdSet> depends;   ///< S to the units S depends on, calls or messages
  std::map<std::string_view, IdSet> sync_depends;  ///< the part of `depends` where S waits on T
  /// S to each unit of `depends[S]`, to the link that stands for it (`Ix::keep`).
  std::map<std::string_view, std::map<std::string_view, const Edge*>> depends_link;
  std::map<std::string_view, Links> outgoing;  ///< calls, publishes, calls_async by source unit
  std::map<std::string_view, Links> incoming;  ///< the same by target unit, from another unit
  std::map<std::string_view, Links> resource_uses;
  std::map<std::string_view, Links> exposures;
  std::map<std::string_view, IdSet> packages;  ///< package names declared by each node itself
  std::map<std::string_view, Links> own_depends_on;  ///< depends_on links from each node itself
  IdSet orchestrators;
  std::map<std::string_view, uint64_t> consumed;  ///< distinct consumed targets per unit
  IdSet tests;  ///< ids among `depends` sources, incoming sources and units that are test code
  /// Units that a test unit references (project or package) or imports code of.
  IdSet tested_by_tests;
  std::map<std::optional<std::string_view>, IdSet> units_by_parent;
  /// `depends` reversed, without the orchestrators and test code among the dependents.
  std::map<std::string_view, IdSet> dependents_of;

  /// The relation set of `key` in `map`, or an empty one.
  static const IdSet& in(const std::map<std::string_view, IdSet>& map, std::string_view key);
  /// The link list of `key` in `map`, or an empty one.
  static const Links& in(const std::map<std::string_view, Links>& map, std::string_view key);
  /// Consumed message types of a unit (0 when none).
  uint64_t consumed_by(std::string_view unit) const;
  /// The units that depend on `unit`, leaving out orchestrators and test code.
  const IdSet& dependents(std::string_view unit) const;
  /// The units whose code calls `unit` (calls only), leaving out `unit`, orchestrators and tests,
  /// each to the call that stands for it (`Ix::keep`).
  std::map<std::string_view, const Edge*> callers(const Ix& ix, std::string_view unit) const;
};

/// Builds the relations of `map` over its index.
Prepared prepare(const Graph& map, const Ix& ix);

/// What a unit is, as the first lines of its card say.
struct Role {
  std::string role;
  std::string_view kind;
  std::vector<std::string> role_basis;
  std::optional<std::string> framework;
};

/// The role of the unit node `unit`.
Role role_of(const Node& unit, const Ix& ix, const Prepared& rel);
/// The card of the unit node `unit`, role included.
Card card_of(const Node& unit, const Ix& ix, const Prepared& rel);
/// The journeys between units, by caller id then server id.
std::vector<Flow> flows(const Graph& map, const Ix& ix, std::span<const Card> cards);
/// Where to start, with the files to read first for each starting point.
std::vector<Step> start_here(std::span<const Card> cards, const Ix& ix, const Prepared& rel);

}  // namespace tiravelon::insight
