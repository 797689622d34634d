/*
 * Turns the links of a map into relations between whole units, which the architecture measures
 * then read. Cards come first, because their kinds decide which units are left out; the unit set
 * comes next, because a link counts only when both its ends belong to that set. The degrees are
 * read from the finished relations.
 */
#include <algorithm>

#include "report/architecture/architecture.hpp"

namespace tiravelon::architecture {

namespace {

// Orchestration hosts, aggregates and test code are not part of the system's architecture.
constexpr std::string_view LEFT_OUT[] = {"orchestrator", "aggregate", "tests"};
// An in-process mediator dispatch is no compile-time dependency of one unit on the other.
constexpr std::string_view MEDIATR_DISPATCH = "csharp.mediatr-dispatch@1";

}  // namespace

Units Units::make(const Graph& map, const insight::Ix& ix, std::span<const insight::Card> cards) {
  std::set<std::string_view> left_out;
  Units u;
  for (const insight::Card& c : cards) {
    const Node* node = ix.node(c.unit);
    if (node == nullptr) continue;
    if (std::find(std::begin(LEFT_OUT), std::end(LEFT_OUT), c.kind) != std::end(LEFT_OUT)) left_out.insert(node->id);
    // Recorded for left-out units too; if several cards name one unit, the last one's kind and
    // size win.
    u.kinds.insert_or_assign(node->id, c.kind);
    u.lines.insert_or_assign(node->id, c.lines);
  }
  for (const Node& n : map.nodes) {
    if (n.type == NodeType::unit && !left_out.contains(n.id)) u.units.insert(n.id);
  }
  for (const Edge& e : map.edges) {
    Relation* kind = nullptr;
    if (e.type == EdgeType::calls) {
      kind = &u.calls;
    } else if (e.type == EdgeType::depends_on || (e.type == EdgeType::imports && e.rule != MEDIATR_DISPATCH)) {
      kind = &u.deps;
    } else {
      continue;
    }
    const auto su = ix.unit_of(e.source);
    const auto tu = ix.unit_of(e.target);
    // Links inside one unit or touching a left-out unit are dropped before `operator[]` can create
    // an empty entry for them.
    if (!su || !tu || *su == *tu || !u.units.contains(*su) || !u.units.contains(*tu)) continue;
    insight::Ix::keep(u.links[*su], *tu, &e);
    insight::Ix::keep((*kind)[*su], *tu, &e);
    // Calls are not mirrored here, so the degrees count static dependencies only.
    if (kind == &u.deps) insight::Ix::keep(u.dependents[*tu], *su, &e);
  }
  return u;
}

// Entries are keyed by unit id, so several links between the same two units count once.
uint64_t Units::in_degree(std::string_view unit) const {
  auto it = dependents.find(unit);
  return it == dependents.end() ? 0 : it->second.size();
}

uint64_t Units::out_degree(std::string_view unit) const {
  auto it = deps.find(unit);
  return it == deps.end() ? 0 : it->second.size();
}

}  // namespace tiravelon::architecture
