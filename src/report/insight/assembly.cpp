/*
 * Builds the whole reading guide from a graph in one pass of dependent stages. `prepare` first
 * indexes the links by unit, then the cards are made from that index, and the risks, flows and
 * starting points are made from the cards. The index and the rules work on pointers into the
 * graph, so the graph must stay alive and unchanged while they run. The date comes in as text,
 * which lets the same graph and date be replayed without reading the clock.
 */
#include <algorithm>
#include <unordered_map>

#include <date/date.h>
#include <fmt/format.h>

#include "report/insight/attrs.hpp"
#include "report/insight/risks.hpp"

namespace tiravelon::insight {

namespace {

// A MediatR dispatch goes through an in-process mediator: the caller does not wait on the
// handler's unit the way it waits on a direct call.
constexpr std::string_view MEDIATR_DISPATCH = "csharp.mediatr-dispatch@1";
constexpr std::string_view ASPIRE_APP_HOST = "Aspire.Hosting.AppHost";

}  // namespace

// A missing key yields one shared empty set, so callers can loop over the result without a check
// and a lookup never adds a key to the map. The reference is into the map itself when the key
// exists.
const IdSet& Prepared::in(const std::map<std::string_view, IdSet>& map, std::string_view key) {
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

const IdSet& Prepared::dependents(std::string_view unit) const { return in(dependents_of, unit); }

// Narrower than `incoming`: only direct calls count, and callers that are orchestrators or test
// units are left out, as is the unit itself. Each remaining caller appears once, with the link
// `Ix::keep` retains for it.
std::map<std::string_view, const Edge*> Prepared::callers(const Ix& ix, std::string_view unit) const {
  std::map<std::string_view, const Edge*> out;
  for (const Edge* e : in(incoming, unit)) {
    if (e->type != EdgeType::calls) continue;
    auto source = ix.unit_of(e->source);
    if (!source || *source == unit || orchestrators.contains(*source) || tests.contains(*source)) continue;
    Ix::keep(out, *source, e);
  }
  return out;
}

// The order of the steps matters: `depends` must be complete before the test verdicts, and the
// orchestrators and tests must be known before `dependents_of` and `tested_by_tests` are filled.
// The result holds pointers to nodes and edges of `map`, which must outlive it.
Prepared prepare(const Graph& map, const Ix& ix) {
  Prepared rel;
  for (const Node& n : map.nodes) {
    if (n.type != NodeType::unit) continue;
    rel.units.push_back(&n);
    // Units without a parent are grouped together under the empty optional.
    rel.units_by_parent[n.parent ? std::optional<std::string_view>(*n.parent) : std::nullopt].insert(n.id);
  }

  // Unit to unit references and code imports, kept until the test verdicts are known.
  std::vector<std::pair<std::string_view, std::string_view>> references;
  for (const Edge& e : map.edges) {
    const auto s = ix.unit_of(e.source);
    // Links from outside any unit are skipped, and so are deployments. Consumption is counted
    // separately further down, so it creates no dependency here.
    if (!s || e.type == EdgeType::deploys || e.type == EdgeType::consumes) continue;
    const auto t = ix.unit_of(e.target);
    const bool other = t && *t != *s;
    switch (e.type) {
      case EdgeType::depends_on:
      case EdgeType::imports:
        if (other) {
          // Only declared dependencies and imports land in `references`. A test unit that merely
          // calls another over the network therefore does not mark it as tested.
          references.emplace_back(*s, *t);
          rel.depends[*s].insert(*t);
          Ix::keep(rel.depends_link[*s], *t, &e);
          // An absent rule also differs from the constant, so a link without a rule counts as
          // synchronous.
          if (e.rule != MEDIATR_DISPATCH) rel.sync_depends[*s].insert(*t);
        }
        break;
      case EdgeType::calls:
      case EdgeType::publishes:
      case EdgeType::calls_async:
        // Recorded even when the target is in the same unit or in none; `incoming` and the
        // dependency tables below take only links between two different units.
        rel.outgoing[*s].push_back(&e);
        if (other) {
          rel.incoming[*t].push_back(&e);
          rel.depends[*s].insert(*t);
          Ix::keep(rel.depends_link[*s], *t, &e);
          // Publishing and asynchronous calls are dependencies too, but the source does not wait
          // on them, so they stay out of `sync_depends`.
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
    // Keyed by the link's own source id, not by the unit that contains it, unlike the tables
    // above.
    rel.own_depends_on[e.source].push_back(&e);
    if (!e.target.starts_with("pkg:")) continue;
    // The search starts just after "pkg:", so it finds the colon that ends the next piece:
    // `pkg:eco:Name` gives `Name`. An id without that colon adds no package.
    const size_t colon = e.target.find(':', 4);
    if (colon != std::string::npos) rel.packages[e.source].insert(std::string_view(e.target).substr(colon + 1));
  }

  for (const Node* u : rel.units) {
    // Two signs are enough on their own: the attribute, whatever its value, or a declared package
    // with the app host's name. This needs `packages` to be filled.
    if (has_attr(u, "orchestrator") || Prepared::in(rel.packages, u->id).contains(ASPIRE_APP_HOST)) {
      rel.orchestrators.insert(u->id);
    }
  }

  // Sets of target ids, so two links from one unit to the same target count as one consumed
  // target.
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
  // Adds the test units that depend on nothing and so are no key of `depends`. `TestUnits` relies
  // on this: for a unit node missing from `tests` it answers false without asking again.
  for (const Node* u : rel.units) {
    if (!rel.tests.contains(u->id) && ix.is_test(u->id)) rel.tests.insert(u->id);
  }
  // Inverts `depends` but leaves out orchestrators and tests as sources, so a unit referenced only
  // by its tests has no dependents.
  for (const auto& [source, targets] : rel.depends) {
    if (rel.orchestrators.contains(source) || rel.tests.contains(source)) continue;
    for (std::string_view target : targets) rel.dependents_of[target].insert(source);
  }
  // A test project that references a unit tests it, though the unit itself holds no test file.
  for (const auto& [source, target] : references) {
    if (rel.tests.contains(source)) rel.tested_by_tests.insert(target);
  }
  return rel;
}

namespace {

// The risk rules in their fixed order, then the grading and the final order.
std::vector<Risk> risks(const Graph& map, const Ix& ix, const Prepared& rel, std::span<const Card> cards,
                        std::string_view today) {
  const TestUnits tests(ix, rel);
  // Most units are named many times over: as callers, and as members of cycles with every link
  // inside them.
  std::unordered_map<std::string_view, std::string> names;
  const architecture::NameOf name = [&](std::string_view id) {
    // The name is computed on the first request for an id and copied from the cache afterwards.
    auto [it, fresh] = names.try_emplace(id);
    if (fresh) it->second = ix.name(id);
    return it->second;
  };
  std::vector<Risk> out;
  shared_databases(map, ix, out);
  unsupported_frameworks(cards, ix, today, out);
  choke_points(ix, rel, name, out);
  // Built once, because the chains and the chatty interfaces both read from it.
  const CallTables calls = call_tables(map, ix, tests);
  sync_chains_risks(calls.calls, ix, out);
  chatty_interfaces(calls.endpoints, ix, out);
  antipatterns(map, ix, tests, out);

  const architecture::Units units = architecture::Units::make(map, ix, cards);
  std::vector<architecture::Smell> cycles = architecture::call_cycles(units, name);
  // The member lists are collected before the loop below moves the smells away;
  // `dependency_cycles` receives them later.
  std::set<std::vector<std::string_view>> cycle_members;
  for (const architecture::Smell& s : cycles) cycle_members.emplace(s.units.begin(), s.units.end());
  std::vector<architecture::Smell> unstable = architecture::unstable_dependencies(units, name);
  std::vector<architecture::Smell> hubs = architecture::hub_like(units, name);
  std::vector<architecture::Smell> oversized = architecture::god_components(units, name);
  std::vector<architecture::Smell> layers = architecture::layering(units, name);
  // This list fixes the order in which the families are appended, which is not the order in which
  // they were computed.
  for (auto* family : {&unstable, &hubs, &oversized, &cycles, &layers}) {
    for (architecture::Smell& s : *family) out.push_back(risk_of(std::move(s)));
  }
  dependency_cycles(rel, units, name, cycle_members, out);

  fixed_addresses(map, ix, out);
  library_references(map, ix, out);
  dead_code(cards, ix, out);
  untested(cards, out);
  // Grading runs once every rule has appended its risks, and sorting comes last so that it sees
  // the graded ones.
  grade(out, map, ix, rel, tests, today);
  sort_risks(out);
  return out;
}

}  // namespace

Insights insights(const Graph& map, std::string_view today) {
  const Ix ix(map.nodes);
  const Prepared rel = prepare(map, ix);

  Insights guide;
  for (const Node* u : rel.units) guide.cards.push_back(card_of(*u, ix, rel));
  guide.risks = risks(map, ix, rel, guide.cards, today);
  guide.flows = flows(map, ix, guide.cards);
  guide.start_here = start_here(guide.cards, ix, rel);

  for (const Node& n : map.nodes) {
    switch (n.type) {
      case NodeType::repo: ++guide.repos; break;
      case NodeType::endpoint: ++guide.interfaces; break;
      case NodeType::resource:
        // A resource with no "kind", or one that is not a text, compares unequal and is not
        // counted.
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
  // Rounds towards the past, so an hour before the epoch belongs to the day before it. The day is
  // taken in UTC, not in local time.
  auto day = floor<days>(at);
  // Times before 1970 are clamped to the epoch: 1969-12-31 comes out as 1970-01-01.
  if (day < sys_days{}) day = sys_days{};
  const date::year_month_day ymd{date::sys_days{day.time_since_epoch()}};
  // Zero padding gives a fixed width, as in 2024-03-07, so for four-digit years comparing the
  // texts compares the dates.
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

std::string today() { return date_of(std::chrono::system_clock::now()); }

}  // namespace tiravelon::insight
