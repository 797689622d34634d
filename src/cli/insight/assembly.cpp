/*
 * Turns the raw graph into the guide shown to a reader. prepare() walks the edges and groups them
 * by unit into the lookup tables of Prepared, which the cards, the flows and the reading order
 * then share, and insights() runs those steps and adds the totals. Prepared keeps pointers into
 * the graph's nodes and edges, so the graph must outlive it and stay unchanged meanwhile. The date
 * helpers give the day as text.
 */
#include <algorithm>

#include <date/date.h>
#include <fmt/format.h>

#include "cli/insight/attrs.hpp"
#include "cli/insight/prepared.hpp"

namespace tiravelon::insight {

namespace {

// A MediatR dispatch goes through an in-process mediator: the caller does not wait on the
// handler's unit the way it waits on a direct call.
constexpr std::string_view MEDIATR_DISPATCH = "csharp.mediatr-dispatch@1";
constexpr std::string_view ASPIRE_APP_HOST = "Aspire.Hosting.AppHost";

}  // namespace

const IdSet& Prepared::in(const std::map<std::string_view, IdSet>& map, std::string_view key) {
  // Returning a reference needs an object to refer to when the key is absent. This shared empty
  // set fills that role, so callers can loop over the result without testing for it.
  static const IdSet NONE;
  auto it = map.find(key);
  return it == map.end() ? NONE : it->second;
}

const Links& Prepared::in(const std::map<std::string_view, Links>& map, std::string_view key) {
  static const Links NONE;
  auto it = map.find(key);
  return it == map.end() ? NONE : it->second;
}

uint64_t Prepared::consumed_by(std::string_view unit) const {
  auto it = consumed.find(unit);
  return it == consumed.end() ? 0 : it->second;
}

// Reads `depends` backwards by scanning all its sources, so the cost grows with the whole graph
// and not with the answer.
IdSet Prepared::dependents(std::string_view unit) const {
  IdSet out;
  for (const auto& [source, targets] : depends) {
    if (targets.contains(unit) && !orchestrators.contains(source) && !tests.contains(source)) out.insert(source);
  }
  return out;
}

IdSet Prepared::callers(const Ix& ix, std::string_view unit) const {
  IdSet out;
  for (const Edge* e : in(incoming, unit)) {
    // `incoming` also holds publications and asynchronous calls, which do not make their source a
    // caller here.
    if (e->type != EdgeType::calls) continue;
    auto source = ix.unit_of(e->source);
    if (!source || *source == unit || orchestrators.contains(*source) || tests.contains(*source)) continue;
    out.insert(*source);
  }
  return out;
}

Prepared prepare(const Graph& map, const Ix& ix) {
  Prepared rel;
  for (const Node& n : map.nodes) {
    if (n.type != NodeType::unit) continue;
    rel.units.push_back(&n);
    // Units without a parent are grouped under the nullopt key, so the top level can be looked up
    // like any other.
    rel.units_by_parent[n.parent ? std::optional<std::string_view>(*n.parent) : std::nullopt].insert(n.id);
  }

  for (const Edge& e : map.edges) {
    const auto s = ix.unit_of(e.source);
    if (!s || e.type == EdgeType::deploys || e.type == EdgeType::consumes) continue;
    const auto t = ix.unit_of(e.target);
    // False when the target belongs to no unit or to the source's own unit. Such a call still
    // lands in `outgoing`, but adds no `incoming` entry and no dependency, so no unit ever depends
    // on itself.
    const bool other = t && *t != *s;
    switch (e.type) {
      case EdgeType::depends_on:
      case EdgeType::imports:
        if (other) {
          rel.depends[*s].insert(*t);
          if (e.rule != MEDIATR_DISPATCH) rel.sync_depends[*s].insert(*t);
        }
        break;
      case EdgeType::calls:
      case EdgeType::publishes:
      case EdgeType::calls_async:
        rel.outgoing[*s].push_back(&e);
        if (other) {
          rel.incoming[*t].push_back(&e);
          rel.depends[*s].insert(*t);
          // Only a direct call makes the caller wait. Publications and asynchronous calls count in
          // `depends` but stay out of `sync_depends`.
          if (e.type == EdgeType::calls) rel.sync_depends[*s].insert(*t);
        }
        break;
      case EdgeType::uses:
        if (e.target.size() >= 9 && e.target.starts_with("resource:")) rel.resource_uses[*s].push_back(&e);
        break;
      case EdgeType::exposes:
        rel.exposures[*s].push_back(&e);
        break;
      default:
        break;
    }
  }

  for (const Edge& e : map.edges) {
    if (e.type != EdgeType::depends_on) continue;
    // Keyed by the edge's own source, not by the unit that contains it, unlike the tables above.
    rel.own_depends_on[e.source].push_back(&e);
    if (!e.target.starts_with("pkg:")) continue;
    // The search starts after "pkg:" to find the second colon: in "pkg:nuget:Foo" it is at 9 and
    // the name kept is "Foo". A target without a second colon is skipped.
    const size_t colon = e.target.find(':', 4);
    if (colon != std::string::npos) rel.packages[e.source].insert(std::string_view(e.target).substr(colon + 1));
  }

  // Has to come after the loop that fills `packages`, since referencing the host package is enough
  // to mark a unit as an orchestrator.
  for (const Node* u : rel.units) {
    if (has_attr(u, "orchestrator") || Prepared::in(rel.packages, u->id).contains(ASPIRE_APP_HOST)) {
      rel.orchestrators.insert(u->id);
    }
  }

  // Sets are used so that repeated edges to one target count once: two edges to topic A and one to
  // topic B give 2.
  std::map<std::string_view, IdSet> consumed;
  for (const Edge& e : map.edges) {
    if (e.type != EdgeType::consumes) continue;
    if (auto s = ix.unit_of(e.source)) consumed[*s].insert(e.target);
  }
  for (const auto& [unit, targets] : consumed) rel.consumed[unit] = targets.size();

  // Every unit that depends on or calls another is a key of `depends`, so these are all the ids
  // whose test verdict the dependents and callers need.
  for (const auto& [source, targets] : rel.depends) {
    if (ix.is_test(source)) rel.tests.insert(source);
  }
  // Adds the test units that depend on nothing and so have no key in `depends`.
  for (const Node* u : rel.units) {
    if (!rel.tests.contains(u->id) && ix.is_test(u->id)) rel.tests.insert(u->id);
  }
  return rel;
}

Insights insights(const Graph& map, std::string_view today) {
  // Read by the end-of-support rule and the grading of risks, which this guide does not raise yet.
  (void)today;
  const Ix ix(map.nodes);
  const Prepared rel = prepare(map, ix);

  Insights guide;
  // Cards come first because both the flows and the starting points are built from them.
  for (const Node* u : rel.units) guide.cards.push_back(card_of(*u, ix, rel));
  guide.flows = flows(map, ix, guide.cards);
  guide.start_here = start_here(guide.cards, ix, rel);

  for (const Node& n : map.nodes) {
    switch (n.type) {
      case NodeType::repo: ++guide.repos; break;
      case NodeType::endpoint: ++guide.interfaces; break;
      case NodeType::resource:
        if (text_attr(&n, "kind") == "database") ++guide.databases;
        break;
      default: break;
    }
  }
  guide.units = rel.units.size();
  guide.coverage = coverage(map);
  guide.target = map.target;
  return guide;
}

std::string date_of(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  auto day = floor<days>(at);
  // Earlier instants are held at 1970-01-01. floor() rounds down to the start of the UTC day, so
  // local time plays no part.
  if (day < sys_days{}) day = sys_days{};
  const date::year_month_day ymd{date::sys_days{day.time_since_epoch()}};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

std::string today() { return date_of(std::chrono::system_clock::now()); }

}  // namespace tiravelon::insight
