/*
 * Measures, for each repository, how many client calls were found and how many were tied to the
 * interface that serves them. Linked calls are counted from the evidence of edges made by certain
 * rules, the others from the map's unresolved entries, and both go to the repository named in the
 * evidence. Each repository node gets a row, even with nothing to count, and the rows come out in
 * name order.
 */
#include <algorithm>
#include <map>

#include "report/insight/attrs.hpp"
#include "report/insight/insights.hpp"

namespace tiravelon::insight {

namespace {

// Rules of the links that tie a client call to the interface serving it.
constexpr std::string_view MATCHED_CALL_RULES[] = {"http.route-match@1", "grpc.client-stub@1", "wcf.client-proxy@1",
                                                   "spring.feign-client@1"};
// A gateway route's evidence ends with the route declaration itself; the ones before are calls.
constexpr std::string_view GATEWAY_ROUTE_RULE = "spring.gateway-route@1";

// The reason the scan gives, in either language, for a call that targets the caller's own unit.
bool is_own_unit_reason(std::string_view reason) {
  return reason.find("propre unité") != std::string_view::npos || reason.find("own unit") != std::string_view::npos;
}

}  // namespace

std::vector<RepoCoverage> coverage(const Graph& map) {
  std::map<std::string, RepoCoverage, std::less<>> repos;
  for (const Node& n : map.nodes) {
    if (n.type != NodeType::repo) continue;
    const std::string_view name = repo_name(n.id);
    if (!repos.contains(name)) repos.emplace(std::string(name), RepoCoverage{.repo = std::string(name)});
  }
  // Evidence from a repository that has no node in the map gives null, and the callers then leave
  // it out of the counts.
  auto entry = [&](const Evidence& e) -> RepoCoverage* {
    auto it = repos.find(repo_name(e.repo));
    return it == repos.end() ? nullptr : &it->second;
  };

  for (const Edge& e : map.edges) {
    if (!e.rule) continue;
    size_t counted = 0;
    if (std::find(std::begin(MATCHED_CALL_RULES), std::end(MATCHED_CALL_RULES), *e.rule) !=
        std::end(MATCHED_CALL_RULES)) {
      counted = e.evidence.size();
    } else if (*e.rule == GATEWAY_ROUTE_RULE && !e.evidence.empty()) {
      // The check for empty evidence keeps this unsigned subtraction from wrapping around. Three
      // pieces of evidence count as two calls.
      counted = e.evidence.size() - 1;
    }
    for (size_t i = 0; i < counted; ++i) {
      // Each call is credited to its own evidence's repository, so one edge can add to several
      // rows.
      if (RepoCoverage* r = entry(e.evidence[i])) {
        ++r->detected;
        ++r->linked;
      }
    }
  }

  for (const Unresolved& u : map.unresolved) {
    // Uncovered code is listed for the reader but does not touch the call counts.
    if (u.kind != "uncovered-code") continue;
    if (RepoCoverage* r = entry(u.evidence)) r->uncovered.push_back({"", u.detail, u.evidence});
  }

  for (const Unresolved& u : map.unresolved) {
    if (u.kind != "client-call") continue;
    RepoCoverage* r = entry(u.evidence);
    if (r == nullptr) continue;
    // Raises `detected` but not `linked`, and each such call is also listed in `unlinked`. Calls
    // to the caller's own unit are a part of these, not an extra group.
    ++r->detected;
    std::string_view detail = u.detail;
    std::string_view request = detail;
    std::string_view reason;
    // Splits at the first separator, three characters long: `GET /orders : own unit` gives `GET
    // /orders` and `own unit`. Without one, the whole detail is the request and the reason stays
    // empty.
    if (size_t sep = detail.find(" : "); sep != std::string_view::npos) {
      request = detail.substr(0, sep);
      reason = detail.substr(sep + 3);
    }
    if (is_own_unit_reason(reason)) ++r->own;
    r->unlinked.push_back({std::string(request), std::string(reason), u.evidence});
  }

  std::vector<RepoCoverage> out;
  out.reserve(repos.size());
  for (auto& [name, r] : repos) out.push_back(std::move(r));
  return out;
}

}  // namespace tiravelon::insight
