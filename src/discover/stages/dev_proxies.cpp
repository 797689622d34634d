// Development-proxy links that one proxy rule made to several back ends are settled by the
// routes those back ends expose: the one back end serving the proxied paths keeps its link.
#include <map>
#include <set>
#include <tuple>

#include "core/parallel.hpp"
#include "discover/state.hpp"
#include "platform/parallel.hpp"

namespace tiravelon::discover {

namespace {

constexpr std::string_view PROXY_RULE = "dev-server.proxy@1";

bool is_ambiguous_proxy(const Edge& e) {
  if (e.rule != PROXY_RULE) return false;
  auto it = e.attrs.find("ambiguous");
  return it != e.attrs.end() && it->second.is_boolean() && it->second.get<bool>();
}

// Whether route path `route` lies under the proxied prefix `prefix`.
bool under(std::string_view route, std::string_view prefix) {
  if (prefix == "/" || route == prefix) return true;
  while (prefix.ends_with('/')) prefix.remove_suffix(1);
  return route.size() > prefix.size() && route.starts_with(prefix) && route[prefix.size()] == '/';
}

bool serves(const Edge& e, std::span<const ExposedInterface> exposed) {
  auto paths = e.attrs.find("paths");
  if (paths == e.attrs.end() || !paths->second.is_array()) return false;
  for (const nlohmann::json& p : paths->second) {
    if (!p.is_string()) continue;
    const std::string& prefix = p.get_ref<const std::string&>();
    for (const ExposedInterface& i : exposed) {
      if (i.protocol != "http" || i.unit != e.target) continue;
      size_t space = i.label.find(' ');
      if (space != std::string::npos && under(std::string_view(i.label).substr(space + 1), prefix)) return true;
    }
  }
  return false;
}

}  // namespace

void settle_dev_proxies(Graph& graph, std::span<const ExposedInterface> exposed) {
  // The map holds every edge made so far and most have no ambiguous link at all: the ambiguous
  // ones are picked out on every processor, in edge order.
  const std::vector<size_t> ambiguous = parallel_filter(
      graph.edges.size(), [&](size_t i) { return is_ambiguous_proxy(graph.edges[i]); }, platform::default_parallelism());
  // Their edges then stay where they are.
  if (ambiguous.empty()) return;

  // One group per proxy rule: same front unit, same place of the rule.
  std::map<std::tuple<std::string_view, std::string_view, uint32_t>, std::vector<size_t>> groups;
  for (size_t i : ambiguous) {
    const Edge& e = graph.edges[i];
    if (e.evidence.empty()) continue;
    groups[{e.source, e.evidence.front().path, e.evidence.front().line}].push_back(i);
  }
  std::set<size_t> settled;
  for (const auto& [key, members] : groups) {
    std::optional<size_t> only;
    size_t serving = 0;
    for (size_t i : members) {
      if (serves(graph.edges[i], exposed)) {
        ++serving;
        only = i;
      }
    }
    if (serving == 1) settled.insert(*only);
  }

  // The edges kept close up in place, in their order.
  size_t kept = 0;
  size_t next = 0;  // the next ambiguous edge, among `ambiguous`
  for (size_t i = 0; i < graph.edges.size(); ++i) {
    Edge& e = graph.edges[i];
    if (next < ambiguous.size() && ambiguous[next] == i) {
      ++next;
      if (!settled.contains(i)) continue;
      e.attrs.erase("ambiguous");
      e.attrs["chosen_by"] = "routes";
    }
    if (kept != i) graph.edges[kept] = std::move(e);
    ++kept;
  }
  graph.edges.erase(graph.edges.begin() + static_cast<std::ptrdiff_t>(kept), graph.edges.end());
}

}  // namespace tiravelon::discover
