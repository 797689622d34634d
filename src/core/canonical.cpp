// The canonical form of a map: every list sorted (stable, so the earliest-added of equal elements
// stays first), duplicate nodes dropped, edges of equal id merged, repeated evidence, unresolved
// items and neighbouring equal findings removed. The same code scanned twice gives the same bytes.

#include <algorithm>
#include <tuple>

#include "core/graph.hpp"

namespace tiravelon {

namespace {

// Sorts evidence in its natural order and keeps each record once.
void sort_evidence(std::vector<Evidence>& evidence) {
  std::stable_sort(evidence.begin(), evidence.end());
  evidence.erase(std::unique(evidence.begin(), evidence.end()), evidence.end());
}

}  // namespace

void Graph::canonicalize() {
  // Nodes: the first node of each id survives whole; the others are dropped, nothing merged.
  std::stable_sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.id < b.id; });
  nodes.erase(std::unique(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.id == b.id; }),
              nodes.end());

  for (Edge& e : edges) sort_evidence(e.evidence);

  // Edges: those of one id fold into the first, which keeps its own fields and gains the others'
  // evidence.
  std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.id < b.id; });
  size_t kept = 0;
  for (size_t i = 0; i < edges.size();) {
    size_t j = i + 1;
    while (j < edges.size() && edges[j].id == edges[i].id) ++j;
    if (kept != i) edges[kept] = std::move(edges[i]);
    Edge& first = edges[kept];
    if (j > i + 1) {
      for (size_t k = i + 1; k < j; ++k) {
        auto& more = edges[k].evidence;
        first.evidence.insert(first.evidence.end(), std::make_move_iterator(more.begin()),
                              std::make_move_iterator(more.end()));
      }
      sort_evidence(first.evidence);
    }
    ++kept;
    i = j;
  }
  edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(kept), edges.end());

  // Unresolved items: the sort key is every field, so neighbours that are equal are duplicates.
  std::stable_sort(unresolved.begin(), unresolved.end(), [](const Unresolved& a, const Unresolved& b) {
    return std::tie(a.kind, a.detail, a.evidence) < std::tie(b.kind, b.detail, b.evidence);
  });
  unresolved.erase(std::unique(unresolved.begin(), unresolved.end()), unresolved.end());

  // Findings: by place then rule; only a finding equal to the one kept just before it goes.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return std::tie(a.evidence.repo, a.evidence.path, a.evidence.line, a.evidence.column, a.rule) <
           std::tie(b.evidence.repo, b.evidence.path, b.evidence.line, b.evidence.column, b.rule);
  });
  findings.erase(std::unique(findings.begin(), findings.end()), findings.end());
}

}  // namespace tiravelon
