/*
 * Converts the map's enumerations to and from their serialised names, starts an empty map and
 * frees a large one on several threads. Both directions of the conversion read the same arrays, so
 * a name written out reads back as the same value.
 */
#include "core/graph.hpp"

#include <algorithm>
#include <array>
#include <thread>

#include "core/parallel.hpp"

namespace tiravelon {

namespace {

// Serialised names, indexed by the enumerator's value (declaration order).
constexpr std::array<std::string_view, 7> NODE_TYPE_NAMES = {"repo",     "unit",  "file",    "package",
                                                             "resource", "topic", "endpoint"};
// The size is written out, so a missing entry would still compile and leave an empty name at the
// end.
constexpr std::array<std::string_view, 9> EDGE_TYPE_NAMES = {
    "depends_on", "calls", "uses", "publishes", "consumes", "calls_async", "imports", "exposes", "deploys"};
constexpr std::array<std::string_view, 2> PROVENANCE_NAMES = {"extrait", "resolu"};
constexpr std::array<std::string_view, 3> CONFIDENCE_NAMES = {"haute", "moyenne", "basse"};

// The match is exact and case-sensitive: "calls" is found at index 1 and cast to EdgeType::calls,
// while "Calls" gives nothing.
template <class E, size_t N>
std::optional<E> lookup(const std::array<std::string_view, N>& names, std::string_view name) {
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace

// There is no bounds check, so `t` must be a declared enumerator.
std::string_view name_of(NodeType t) { return NODE_TYPE_NAMES[static_cast<size_t>(t)]; }
std::string_view name_of(EdgeType t) { return EDGE_TYPE_NAMES[static_cast<size_t>(t)]; }
std::string_view name_of(Provenance p) { return PROVENANCE_NAMES[static_cast<size_t>(p)]; }
std::string_view name_of(Confidence c) { return CONFIDENCE_NAMES[static_cast<size_t>(c)]; }

std::optional<NodeType> node_type_from(std::string_view name) { return lookup<NodeType>(NODE_TYPE_NAMES, name); }
std::optional<EdgeType> edge_type_from(std::string_view name) { return lookup<EdgeType>(EDGE_TYPE_NAMES, name); }
std::optional<Provenance> provenance_from(std::string_view name) {
  return lookup<Provenance>(PROVENANCE_NAMES, name);
}
std::optional<Confidence> confidence_from(std::string_view name) {
  return lookup<Confidence>(CONFIDENCE_NAMES, name);
}

Graph::~Graph() {
  if (nodes.size() + edges.size() < PARALLEL_RECORDS_MIN) return;
  // A destructor is noexcept by default: an exception that escaped here would end the program.
  try {
    // Each element is left empty, its own memory freed; the lists then free what is left.
    parallel_slices(std::array{nodes.size(), edges.size()}, 1024, [&](size_t list, size_t i) {
      if (list == 0) nodes[i] = Node{};
      else edges[i] = Edge{};
    }, graph_threads());
  } catch (...) {
    // No thread could start: the lists free their elements themselves.
  }
}

// hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1, and makes
// 64 processors 16.
unsigned graph_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 16u); }

Graph Graph::make(std::string_view target) {
  Graph g;
  g.schema = std::string(GRAPH_SCHEMA);
  g.generator = std::string(GENERATOR);
  g.target = std::string(target);
  return g;
}

}  // namespace tiravelon
