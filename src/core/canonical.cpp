// The canonical form of a map: every list sorted (stable, so the earliest-added of equal elements
// stays first), duplicate nodes dropped, edges of equal id merged, repeated evidence, unresolved
// items and neighbouring equal findings removed. The same code scanned twice gives the same bytes.

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "core/graph.hpp"

namespace tiravelon {

namespace {

// Sorts evidence in its natural order and keeps each record once.
void sort_evidence(std::vector<Evidence>& evidence) {
  std::stable_sort(evidence.begin(), evidence.end());
  evidence.erase(std::unique(evidence.begin(), evidence.end()), evidence.end());
}

using json = nlohmann::json;

// The kind of a JSON value as the map holds it: integers and floats are different kinds ("1" is not
// "1.0"), and a float that JSON cannot hold is written, so compared, as null.
enum class Kind : uint8_t { null, boolean, integer, floating, string, array, object, binary };

Kind kind_of(const json& v) {
  switch (v.type()) {
    case json::value_t::boolean: return Kind::boolean;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return Kind::integer;
    case json::value_t::number_float: return std::isfinite(v.get<double>()) ? Kind::floating : Kind::null;
    case json::value_t::string: return Kind::string;
    case json::value_t::array: return Kind::array;
    case json::value_t::object: return Kind::object;
    case json::value_t::binary: return Kind::binary;
    case json::value_t::null:
    case json::value_t::discarded: break;
  }
  return Kind::null;
}

bool same_integer(const json& a, const json& b) {
  const bool a_negative = a.is_number_integer() && a.get<int64_t>() < 0;
  const bool b_negative = b.is_number_integer() && b.get<int64_t>() < 0;
  if (a_negative || b_negative) return a_negative && b_negative && a.get<int64_t>() == b.get<int64_t>();
  return a.get<uint64_t>() == b.get<uint64_t>();
}

// Equality of two JSON values, kind first, then value. The JSON library's own equality holds 1 and
// 1.0 equal, which would let a finding written differently pass for a duplicate and be dropped.
// Values may nest deeply, so the walk keeps its own stack.
bool same_value(const json& a, const json& b) {
  std::vector<std::pair<const json*, const json*>> todo{{&a, &b}};
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    const Kind k = kind_of(*x);
    if (k != kind_of(*y)) return false;
    switch (k) {
      case Kind::null: break;
      case Kind::boolean:
        if (x->get<bool>() != y->get<bool>()) return false;
        break;
      case Kind::integer:
        if (!same_integer(*x, *y)) return false;
        break;
      case Kind::floating:
        if (x->get<double>() != y->get<double>()) return false;
        break;
      case Kind::string:
        if (x->get_ref<const std::string&>() != y->get_ref<const std::string&>()) return false;
        break;
      case Kind::binary:
        if (*x != *y) return false;
        break;
      case Kind::array: {
        const auto& xs = x->get_ref<const json::array_t&>();
        const auto& ys = y->get_ref<const json::array_t&>();
        if (xs.size() != ys.size()) return false;
        for (size_t i = 0; i < xs.size(); ++i) todo.emplace_back(&xs[i], &ys[i]);
        break;
      }
      case Kind::object: {
        const auto& xs = x->get_ref<const json::object_t&>();
        const auto& ys = y->get_ref<const json::object_t&>();
        if (xs.size() != ys.size()) return false;
        for (auto i = xs.begin(), j = ys.begin(); i != xs.end(); ++i, ++j) {
          if (i->first != j->first) return false;
          todo.emplace_back(&i->second, &j->second);
        }
        break;
      }
    }
  }
  return true;
}

bool same_attrs(const Attrs& a, const Attrs& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !same_value(i->second, j->second)) return false;
  }
  return true;
}

// Equal in every field, attribute values compared as they are written.
bool same_finding(const Finding& a, const Finding& b) {
  return a.rule == b.rule && a.subject == b.subject && a.message == b.message && a.confidence == b.confidence &&
         a.evidence == b.evidence && same_attrs(a.attrs, b.attrs);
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
  findings.erase(std::unique(findings.begin(), findings.end(), same_finding), findings.end());
}

}  // namespace tiravelon
