// Exploration over a synthetic map built to make searches explode: 2,000 units, each calling 20
// interfaces of others from inside the handler of its own interface, and each publishing one of 50
// topics that 40 units consume. Every route enumeration, flow search and impact walk on it stops
// at its fixed bounds; the figures show what those bounds cost.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "report/explore/explore.hpp"

namespace {

using namespace tiravelon;

// Keeps one generated graph in memory and runs four searches over it. The small helpers spell the
// unit and endpoint ids for nodes and edges alike, since an edge finds its ends only by equal
// strings. The graph is built on first use and then shared read-only, and each benchmark reports
// its size beside the result count of the last iteration.
constexpr int UNITS = 2'000;
constexpr int CALLS = 20;
constexpr int TOPICS = 50;
constexpr int CONSUMERS = 40;

std::string unit(int i) { return fmt::format("unit:b:u{:04}", i); }
std::string endpoint(int i) { return fmt::format("endpoint:b:u{:04}:GET /x", i); }

// The path is that of the unit's single file node, and the line places the evidence inside or
// outside the handler range set in dense_map.
Evidence cite(int i, uint32_t line) { return Evidence{"repo:b", std::nullopt, fmt::format("u{:04}/h.ts", i), line, 1, "h"}; }

Edge link(EdgeType type, std::string source, std::string target, Evidence e) {
  Edge out;
  out.type = type;
  out.source = std::move(source);
  out.target = std::move(target);
  out.evidence.push_back(std::move(e));
  return out;
}

const Graph& dense_map() {
  static const Graph map = [] {
    Graph g = Graph::make("b");
    g.nodes.push_back(Node{"repo:b", NodeType::repo, "b", std::nullopt, {}});
    for (int i = 0; i < UNITS; ++i) {
      g.nodes.push_back(Node{unit(i), NodeType::unit, fmt::format("u{:04}", i), "repo:b", {}});
      g.nodes.push_back(Node{fmt::format("file:b:u{:04}/h.ts", i), NodeType::file, "h.ts", unit(i), {}});
      g.nodes.push_back(Node{endpoint(i), NodeType::endpoint, "GET /x", unit(i), {}});
      Edge exposes = link(EdgeType::exposes, unit(i), endpoint(i), cite(i, 1));
      exposes.attrs = {{"handler_types", nlohmann::json::array()}, {"handler_line", 1}, {"handler_end_line", 100}};
      g.edges.push_back(std::move(exposes));
      for (int j = 0; j < CALLS; ++j) {
        // 131 shares no factor with 2,000, so a unit's 20 targets differ: unit 0 calls 1, 132, 263
        // and so on, ending at 2,490 % 2,000 = 490. A few land on the caller, as for unit 978 with
        // j = 1 (6,978 % 2,000), and are dropped below.
        const int to = (i * 7 + j * 131 + 1) % UNITS;
        if (to != i) g.edges.push_back(link(EdgeType::calls, unit(i), endpoint(to), cite(i, 2 + j)));
      }
      g.edges.push_back(link(EdgeType::publishes, unit(i), fmt::format("topic:b:t{}", i % TOPICS), cite(i, 50)));
    }
    for (int t = 0; t < TOPICS; ++t) {
      g.nodes.push_back(Node{fmt::format("topic:b:t{}", t), NodeType::topic, fmt::format("t{}", t), "repo:b", {}});
      for (int c = 0; c < CONSUMERS; ++c) {
        // 53 shares no factor with 2,000 either, so the 40 consumers of a topic are distinct;
        // topic 0 with c = 39 wraps from 2,067 to unit 67.
        const int who = (t * 37 + c * 53) % UNITS;
        g.edges.push_back(link(EdgeType::consumes, unit(who), fmt::format("topic:b:t{}", t), cite(who, 60)));
      }
    }
    return g;
  }();
  return map;
}

void counters(benchmark::State& state) {
  state.counters["nodes"] = static_cast<double>(dense_map().nodes.size());
  state.counters["edges"] = static_cast<double>(dense_map().edges.size());
}

void BM_PathsPossible(benchmark::State& state) {
  size_t routes = 0;
  // These are the names of the first and last units, so UNITS must stay at 2,000 or more for the
  // second to exist.
  for (auto _ : state) routes = explore::paths(dense_map(), "u0000", "u1999", false)->routes.size();
  counters(state);
  state.counters["routes"] = static_cast<double>(routes);
}
BENCHMARK(BM_PathsPossible)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Flows(benchmark::State& state) {
  size_t routes = 0;
  for (auto _ : state) routes = explore::flows(dense_map(), "u0000", "u1999")->routes.size();
  counters(state);
  state.counters["routes"] = static_cast<double>(routes);
}
BENCHMARK(BM_Flows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlowNextWithoutEnd(benchmark::State& state) {
  // Built ahead of the loop, so the figure covers the search alone. Unlike the other searches,
  // this one is given the full unit id, not the name.
  const insight::Ix ix(dense_map().nodes);
  size_t states = 0;
  for (auto _ : state) states = explore::flow_next(dense_map().edges, ix, unit(0), std::nullopt).size();
  counters(state);
  state.counters["expanded"] = static_cast<double>(states);
}
BENCHMARK(BM_FlowNextWithoutEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Impact(benchmark::State& state) {
  size_t hits = 0;
  for (auto _ : state) hits = explore::impact_of(dense_map(), "u0000")->hits.size();
  counters(state);
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_Impact)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
