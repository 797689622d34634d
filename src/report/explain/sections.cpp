// The three sections shared by the whole-map report and the unit page: exposed interfaces, the
// interfaces called on other units, and probable dead code.
#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "report/explain/explain.hpp"
#include "report/explore/explore.hpp"
#include "report/insight/attrs.hpp"

namespace tiravelon::explain {

namespace {

/// Lines per group of the whole-map report before the pointer to the unit page.
constexpr size_t GROUP_LIMIT = 12;
/// Lines per list of the dead-code section.
constexpr size_t DEAD_LIMIT = 40;

/// One listed link, the name of its group and how many links the group's header counts.
struct Line {
  std::string group;
  uint64_t count = 0;
  std::string text;
};

/// Writes `lines` in groups of equal name: a header per group, at most `limit` lines each, then
/// one line pointing to the unit page.
void grouped(std::span<const Line> lines, std::optional<size_t> limit, std::string& out) {
  size_t position = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (i == 0 || l.group != lines[i - 1].group) {
      if (i > 0) out += "\n";
      out += fmt::format("**{}** ({})\n\n", l.group, l.count);
      position = 0;
    }
    if (!limit || position < *limit) {
      out += l.text;
    } else if (position == *limit) {
      out += fmt::format("- … voir `--unit {}`\n", l.group);
    }
    ++position;
  }
}

std::optional<size_t> limit_for(std::optional<std::string_view> unit) {
  return unit ? std::nullopt : std::optional<size_t>(GROUP_LIMIT);
}

}  // namespace

void exposed(const Index& index, std::optional<std::string_view> unit, std::string& out) {
  std::vector<std::pair<std::string, const Edge*>> edges;  // (display name of the source, link)
  for (const Edge& e : index.graph.edges) {
    if (e.type == EdgeType::exposes && (!unit || e.source == *unit)) edges.emplace_back(index.name(e.source), &e);
  }
  if (edges.empty()) return;
  std::stable_sort(edges.begin(), edges.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first, a.second->target) < std::tie(b.first, b.second->target);
  });
  out += "## Interfaces exposées\n\n";
  std::map<std::string_view, uint64_t> per_source;
  for (const auto& [group, edge] : edges) ++per_source[edge->source];
  // An interface is labelled by the name of the first node that bears its id.
  std::unordered_map<std::string_view, std::string_view> first_named;
  for (const Node& n : index.graph.nodes) first_named.try_emplace(n.id, n.name);
  std::vector<Line> lines;
  for (auto& [group, edge] : edges) {
    const Edge& e = *edge;
    // A group's header counts the interfaces of the unit whose interface comes first in it.
    const uint64_t count = per_source[e.source];
    auto named = first_named.find(e.target);
    const std::string_view label = named == first_named.end() ? std::string_view(e.target) : named->second;
    lines.push_back(Line{group, count, fmt::format("- `{}` : {}{}\n", label, explore::cite_first(e.evidence), how(e))});
  }
  grouped(lines, limit_for(unit), out);
  out += "\n";
}

void routes_called(const Index& index, std::optional<std::string_view> unit, std::string& out) {
  struct Call {
    std::string caller;
    std::string_view interface;
    std::string owner;
    const Edge* edge;
  };
  std::vector<Call> calls;
  for (const Edge& e : index.graph.edges) {
    if (e.type != EdgeType::calls || !e.target.starts_with("endpoint:")) continue;
    auto from = index.nodes.unit_of_file.find(e.source);
    if (from == index.nodes.unit_of_file.end() || (unit && from->second != *unit)) continue;
    const Node* target = index.nodes.node(e.target);
    if (target == nullptr) continue;
    calls.push_back(Call{index.name(from->second), target->name,
                         target->parent ? index.name(*target->parent) : std::string(), &e});
  }
  if (calls.empty()) return;
  std::stable_sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) {
    return std::tie(a.caller, a.owner, a.interface, a.edge->id) < std::tie(b.caller, b.owner, b.interface, b.edge->id);
  });
  out += "## Routes et méthodes appelées\n\n";
  std::map<std::string_view, uint64_t> per_caller;
  for (const Call& c : calls) ++per_caller[c.caller];
  std::vector<Line> lines;
  for (const Call& c : calls) {
    const Edge& e = *c.edge;
    const uint64_t count = per_caller[c.caller];
    const auto gateway = insight::text_attr(e.attrs, "gateway");
    const auto route_at = insight::text_attr(e.attrs, "route_at");
    std::string gateway_part;
    if (gateway) {
      gateway_part = fmt::format(" via **{}** (`{}`)", index.name(*gateway),
                                 insight::text_attr(e.attrs, "request").value_or(""));
    }
    // The place of the call, not that of the route it was matched to; outside test code when
    // some call is.
    std::string citation;
    if (!e.evidence.empty()) {
      const Evidence* chosen = nullptr;
      for (const Evidence& ev : e.evidence) {
        if (route_at && fmt::format("{}:{}", ev.path, ev.line) == *route_at) continue;
        if (chosen == nullptr || insight::Ix::cites_better({&ev, 1}, {chosen, 1})) chosen = &ev;
      }
      citation = explore::cite(chosen != nullptr ? *chosen : e.evidence.front());
    }
    const std::string route_part = route_at ? fmt::format(", route `{}`", *route_at) : std::string();
    const size_t sites = e.evidence.size() - (gateway && !e.evidence.empty() ? 1 : 0);
    const std::string sites_part = sites >= 2 ? fmt::format(" (+{} site(s))", sites - 1) : std::string();
    lines.push_back(Line{c.caller, count,
                         fmt::format("- `{}` de **{}**{} : {}{}{}{}\n", c.interface, c.owner, gateway_part, citation,
                                     route_part, sites_part, how(e))});
  }
  grouped(lines, limit_for(unit), out);
  out += "\n";
}

void dead_code(const Index& index, std::optional<std::string_view> unit, std::string& out) {
  std::vector<const Node*> orphans;
  for (const Node& n : index.graph.nodes) {
    if (!n.attrs.contains("orphan")) continue;
    if (unit) {
      auto owner = index.nodes.unit_of_file.find(n.id);
      if (owner == index.nodes.unit_of_file.end() || owner->second != *unit) continue;
    }
    orphans.push_back(&n);
  }
  struct Unused {
    std::string source;  // display names
    std::string target;
    const Edge* edge;
  };
  std::vector<Unused> unused;
  for (const Edge& e : index.graph.edges) {
    if (e.attrs.contains("unused") && (!unit || e.source == *unit)) {
      unused.push_back(Unused{index.name(e.source), index.name(e.target), &e});
    }
  }
  std::stable_sort(unused.begin(), unused.end(),
                   [](const Unused& a, const Unused& b) { return std::tie(a.source, a.target) < std::tie(b.source, b.target); });
  if (orphans.empty() && unused.empty()) return;
  out += "## Code mort probable (verdicts à confirmer)\n\n";
  if (!orphans.empty()) {
    out += fmt::format("Fichiers qu'aucun import, point d'entrée ni fichier de configuration ne cite ({}) :\n",
                       orphans.size());
    for (size_t i = 0; i < orphans.size() && i < DEAD_LIMIT; ++i) {
      out += fmt::format("- `{}`\n", insight::after_second_colon(orphans[i]->id));
    }
  }
  if (!unused.empty()) {
    out += fmt::format("{}Dépendances déclarées qu'aucun fichier de l'unité n'importe ({}) :\n",
                       orphans.empty() ? "" : "\n", unused.size());
    for (size_t i = 0; i < unused.size() && i < DEAD_LIMIT; ++i) {
      out += fmt::format("- {} déclare {} : {}\n", unused[i].source, unused[i].target,
                         explore::cite_first(unused[i].edge->evidence));
    }
  }
  out += "\n";
}

}  // namespace tiravelon::explain
