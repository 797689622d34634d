#pragma once
// What the two halves of the fact pack share: the unit-level indices of one map, built once at
// the start of `brief`. Every key and member borrows the map's or the reading guide's texts.

#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "report/brief/brief.hpp"

namespace tiravelon::brief::detail {

/// An ordered set of borrowed ids.
using IdSet = std::set<std::string_view>;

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
  /// Unit id to the units it depends on; messages and shared databases included.
  std::map<std::string_view, IdSet> depends;
  /// Unit id to the units that depend on it.
  std::map<std::string_view, IdSet> dependents;
  /// Target id of a "uses", "publishes" or "consumes" link to the units that make it.
  std::map<std::string_view, IdSet> users, publishers, consumers;
  /// Unit id to the targets of its "exposes" links, in link order, repeats kept.
  std::map<std::string_view, std::vector<std::string_view>> exposed;

  /// Whether `unit` has a card whose kind is neither "tests" nor "orchestrator".
  bool counted(std::string_view unit) const;
  /// The counted units that depend on `unit` directly or indirectly, `unit` itself left out.
  IdSet reach(std::string_view unit) const;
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
