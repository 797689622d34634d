// The first half of the fact pack: unit-level indices, the journeys from the entry units, and the
// units (and shared resources) that the rest of the system leans on.
#include <algorithm>
#include <deque>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "report/brief/indices.hpp"
#include "report/insight/attrs.hpp"
#include "core/i18n.hpp"

namespace tiravelon::brief {

namespace detail {

namespace {

/// Steps a journey holds at most.
constexpr size_t MAX_STEPS = 40;
/// Journeys and vital entries the pack keeps.
constexpr size_t MAX_JOURNEYS = 10;
constexpr size_t MAX_VITAL = 7;

bool is_entry(std::string_view kind) { return kind == "gateway" || kind == "app"; }

/// "{n} unité(s)", the noun by the interface language's plural rule.
std::string units_text(uint64_t n) { return labelled(n, "unité", "unités"); }

/// Keeps under `id` the line `Ix::cited` picks of `link`, unless a line is kept already and only
/// the new one lies outside test code.
void keep_line(std::map<std::string_view, const Evidence*>& lines, std::string_view id, const Edge& link) {
  const Evidence* at = insight::Ix::cited(link.evidence);
  if (at == nullptr) return;
  auto [kept, fresh] = lines.try_emplace(id, at);
  if (!fresh && insight::Ix::cites_better({at, 1}, {kept->second, 1})) kept->second = at;
}

}  // namespace

bool Indices::counted(std::string_view unit) const {
  auto it = kind.find(unit);
  return it != kind.end() && it->second != "tests" && it->second != "orchestrator";
}

IdSet Indices::reach(std::string_view unit) const {
  IdSet seen;
  std::vector<std::string_view> stack{unit};
  while (!stack.empty()) {
    const std::string_view u = stack.back();
    stack.pop_back();
    auto it = dependents.find(u);
    if (it == dependents.end()) continue;
    for (std::string_view d : it->second) {
      if (d != unit && counted(d) && seen.insert(d).second) stack.push_back(d);
    }
  }
  return seen;
}

std::string_view Indices::resource_kind(std::string_view id) const {
  return insight::text_attr(ix.node(id), "kind").value_or("");
}

Indices index(const Graph& graph, const insight::Insights& insights, const insight::Ix& ix) {
  Indices x{.ix = ix};
  for (const insight::Card& c : insights.cards) x.kind.insert_or_assign(c.unit, c.kind);

  // An interface's declaration is the best proof of the unit that exposes it.
  for (const Edge& e : graph.edges) {
    if (e.type == EdgeType::exposes) keep_line(x.source_evidence, e.source, e);
  }
  for (const Edge& e : graph.edges) {
    if (e.type != EdgeType::imports) keep_line(x.source_evidence, e.source, e);
  }

  for (const Edge& e : graph.edges) {
    if (e.type != EdgeType::imports) keep_line(x.target_evidence, e.target, e);
    const auto su = ix.unit_of(e.source);
    if (!su) continue;
    const auto tu = ix.unit_of(e.target);
    switch (e.type) {
      case EdgeType::depends_on:
      case EdgeType::calls:
      case EdgeType::calls_async:
        if (tu && *tu != *su) x.depends[*su].insert(*tu);
        break;
      case EdgeType::uses:
        x.users[e.target].insert(*su);
        break;
      case EdgeType::publishes:
        x.publishers[e.target].insert(*su);
        break;
      case EdgeType::consumes:
        x.consumers[e.target].insert(*su);
        break;
      case EdgeType::exposes:
        x.exposed[*su].push_back(e.target);
        break;
      case EdgeType::imports:
      case EdgeType::deploys:
        break;
    }
  }

  // A consumer depends on the units that publish what it consumes.
  for (const auto& [target, consumers] : x.consumers) {
    auto published = x.publishers.find(target);
    if (published == x.publishers.end()) continue;
    for (std::string_view p : published->second) {
      for (std::string_view c : consumers) {
        if (c != p) x.depends[c].insert(p);
      }
    }
  }
  // Units that share a database depend on each other.
  for (const auto& [target, users] : x.users) {
    if (x.resource_kind(target) != "database") continue;
    for (std::string_view a : users) {
      for (std::string_view b : users) {
        if (a != b) x.depends[a].insert(b);
      }
    }
  }
  for (const auto& [u, set] : x.depends) {
    for (std::string_view v : set) x.dependents[v].insert(u);
  }
  return x;
}

std::vector<Journey> journeys(const Graph& graph, const insight::Insights& insights, const Indices& x) {
  std::vector<Journey> found;
  for (const insight::Card& card : insights.cards) {
    if (!is_entry(card.kind)) continue;
    const explore::Steps table = explore::flow_next(graph.edges, x.ix, card.unit, std::nullopt);
    auto first = table.find(card.unit + "|");
    if (first == table.end()) continue;
    for (const auto& [k, h] : first->second) {
      if (!h.precise || h.kind != "calls") continue;
      Journey j;
      j.steps.push_back(h);
      std::set<std::string_view> seen{k};
      std::deque<std::string_view> queue{k};
      while (!queue.empty()) {
        const std::string_view s = queue.front();
        queue.pop_front();
        auto row = table.find(s);
        if (row == table.end()) continue;
        for (const auto& [k2, h2] : row->second) {
          if (seen.insert(k2).second && j.steps.size() < MAX_STEPS) {
            j.steps.push_back(h2);
            queue.push_back(k2);
          }
        }
      }
      for (const explore::Hop& step : j.steps) {
        for (const std::string* id : {&step.from, &step.to}) {
          if (id->starts_with("unit:") && std::find(j.units.begin(), j.units.end(), *id) == j.units.end()) {
            j.units.push_back(*id);
          }
        }
      }
      j.start = card.unit;
      j.trigger = h.what;
      found.push_back(std::move(j));
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const Journey& a, const Journey& b) {
    if (a.units.size() != b.units.size()) return a.units.size() > b.units.size();
    if (a.steps.size() != b.steps.size()) return a.steps.size() > b.steps.size();
    return a.trigger < b.trigger;
  });
  // A journey that repeats the start and trigger of the one sorted before it adds nothing.
  std::vector<bool> repeated(found.size(), false);
  for (size_t i = 1; i < found.size(); ++i) {
    repeated[i] = found[i].start == found[i - 1].start && found[i].trigger == found[i - 1].trigger;
  }
  std::vector<Journey> kept;
  for (size_t i = 0; i < found.size() && kept.size() < MAX_JOURNEYS; ++i) {
    if (repeated[i]) continue;
    kept.push_back(std::move(found[i]));
    kept.back().id = fmt::format("journey:{}", kept.size());
  }
  return kept;
}

std::vector<Vital> vital(const insight::Insights& insights, const Indices& x, std::span<const Journey> journeys) {
  auto evidence = [](const std::map<std::string_view, const Evidence*>& map, std::string_view id) {
    auto it = map.find(id);
    return it == map.end() ? std::nullopt : std::optional<Evidence>(*it->second);
  };
  auto holding = [](const std::map<std::string_view, IdSet>& map, std::string_view unit) {
    return static_cast<uint64_t>(std::count_if(map.begin(), map.end(), [&](const auto& kv) {
      return kv.second.contains(unit);
    }));
  };

  std::vector<Vital> out;
  for (const insight::Card& card : insights.cards) {
    if (!x.counted(card.unit)) continue;
    if (card.kind == "infra" || card.kind == "library" || card.kind == "unknown" || card.kind == "aggregate") continue;
    uint64_t direct = 0;
    if (auto d = x.dependents.find(card.unit); d != x.dependents.end()) {
      direct = static_cast<uint64_t>(std::count_if(d->second.begin(), d->second.end(),
                                                   [&](std::string_view u) { return x.counted(u); }));
    }
    const uint64_t reach = x.reach(card.unit).size();
    const uint64_t through = static_cast<uint64_t>(std::count_if(journeys.begin(), journeys.end(), [&](const Journey& j) {
      return std::find(j.units.begin(), j.units.end(), card.unit) != j.units.end();
    }));
    if (reach == 0 && through == 0) continue;

    std::vector<std::string> parts;
    parts.push_back(fmt::format("{} {} directement, {} en comptant les dépendances indirectes", units_text(direct),
                                direct <= 1 ? "en dépend" : "en dépendent", reach));
    if (auto e = x.exposed.find(card.unit); e != x.exposed.end() && !e->second.empty()) {
      parts.push_back(labelled(e->second.size(), "interface exposée", "interfaces exposées"));
    }
    const uint64_t published = holding(x.publishers, card.unit);
    const uint64_t consumed = holding(x.consumers, card.unit);
    if (published + consumed > 0) {
      parts.push_back(fmt::format("publie {} message(s), en consomme {}", published, consumed));
    }
    if (through > 0) {
      parts.push_back(fmt::format("traversée par {} {}", through, plural_form(through, "parcours|parcours")));
    }
    out.push_back(Vital{card.unit, card.name, direct, reach, through, fmt::format("{}", fmt::join(parts, " ; ")),
                        evidence(x.source_evidence, card.unit)});
  }

  for (const auto& [r, all_users] : x.users) {
    IdSet users;
    for (std::string_view u : all_users) {
      if (x.counted(u)) users.insert(u);
    }
    if (users.size() < 2) continue;
    IdSet reached = users;
    for (std::string_view u : users) reached.merge(x.reach(u));
    std::vector<std::string> names;
    for (std::string_view u : users) names.push_back(x.ix.name(u));
    const std::string name = x.ix.name(r);
    out.push_back(Vital{std::string(r), name, users.size(), reached.size(), 0,
                        fmt::format("{} ({}) utilisée par {} : {}", name, x.resource_kind(r), units_text(users.size()),
                                    fmt::join(names, ", ")),
                        evidence(x.target_evidence, r)});
  }

  std::stable_sort(out.begin(), out.end(), [](const Vital& a, const Vital& b) {
    if (a.direct != b.direct) return a.direct > b.direct;
    if (a.journeys != b.journeys) return a.journeys > b.journeys;
    if (a.reach != b.reach) return a.reach > b.reach;
    return a.name < b.name;
  });
  if (out.size() > MAX_VITAL) out.resize(MAX_VITAL);
  return out;
}

}  // namespace detail

Brief brief(const Graph& graph, const insight::Insights& insights) {
  const insight::Ix ix(graph.nodes);
  const detail::Indices x = detail::index(graph, insights, ix);
  Brief out;
  out.target = insights.target;
  out.repos = insights.repos;
  out.units = insights.units;
  out.journeys = detail::journeys(graph, insights, x);
  out.vital = detail::vital(insights, x, out.journeys);
  detail::complete(out, graph, insights, x);
  return out;
}

}  // namespace tiravelon::brief
