#pragma once
// What the two halves of the fact pack share: the unit-level indices of one map, built once at
// the start of `brief`. Every key and member borrows the map's or the reading guide's texts.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/brief/brief.hpp"

namespace tiravelon::brief::detail {

/// An ordered set of borrowed ids.
using IdSet = std::set<std::string_view>;

/// Who depends on whom, as numbered nodes: each counted unit is a node, and so is each database
/// that units share and each target that units publish to and consume, through which every unit
/// on one side depends on every unit on the other. A resource that many units use thus costs a
/// link per user, not a link per pair of users.
struct Dependents {
  /// Counted unit id to its node; the units hold the nodes below `units`, in id order.
  std::unordered_map<std::string_view, uint32_t> slot;
  uint32_t units = 0;
  /// Node to the nodes that depend on it; repeats allowed.
  std::vector<std::vector<uint32_t>> next;
  /// Node of a unit to the number of distinct units that depend on it directly.
  std::vector<uint64_t> direct;
};

/// The unit-level indices of one map; every map is ordered by id.
struct Indices {
  const insight::Ix& ix;
  /// Unit id to the kind of its reading-guide card (a later card replaces an earlier one).
  std::map<std::string_view, std::string_view> kind;
  /// Node id to the evidence of its links as a source, an "exposes" link first; a line outside
  /// test code before one in it.
  std::map<std::string_view, const Evidence*> source_evidence;
  /// Node id to the evidence of its links as a target; a line outside test code before one in it.
  std::map<std::string_view, const Evidence*> target_evidence;
  /// Who depends on whom among the counted units: messages and shared databases included.
  Dependents dependents;
  /// Target id of a "uses", "publishes" or "consumes" link to the units that make it.
  std::map<std::string_view, IdSet> users, publishers, consumers;
  /// Unit id to the number of targets it publishes to, and that it consumes.
  std::map<std::string_view, uint64_t> published, consumed;
  /// Unit id to the targets of its "exposes" links, in link order, repeats kept.
  std::map<std::string_view, std::vector<std::string_view>> exposed;

  /// Whether `unit` has a card whose kind is neither "tests" nor "orchestrator".
  bool counted(std::string_view unit) const;
  /// The counted units that depend on the counted unit `unit` directly.
  uint64_t direct(std::string_view unit) const;
  /// For each group of counted units, how many counted units are in it or depend on one of its
  /// units, directly or through other counted units.
  std::vector<uint64_t> reached(std::span<const std::vector<std::string_view>> groups) const;
  /// The "kind" attribute of a node as text; empty when missing or not a text.
  std::string_view resource_kind(std::string_view id) const;
};

/// Builds the indices of `graph` from its links and the cards of `insights`.
Indices index(const Graph& graph, const insight::Insights& insights, const insight::Ix& ix);

/// The journeys from every gateway and application card, sorted, de-duplicated, numbered, 10 kept.
std::vector<Journey> journeys(const Graph& graph, const insight::Insights& insights, const Indices& x);

/// The vital units and shared resources, ranked, 7 kept.
std::vector<Vital> vital(const insight::Insights& insights, const Indices& x, std::span<const Journey> journeys);

/// Fills the domains, front ends, facts and excerpts of `out`, whose vital list and journeys are set.
void complete(Brief& out, const Graph& graph, const insight::Insights& insights, const Indices& x);

}  // namespace tiravelon::brief::detail
