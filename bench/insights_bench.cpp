// The reading guide over the map of a large folder: the guide itself, then its two printed forms.
// The folder comes from TIRAVELON_BENCH_TREE (bench/walk_bench.sh prepares one); it is scanned
// once, before the first measurement. Then the same over a synthetic map of 2,000 units that call
// one another densely, where the risk rules have the most to search.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>

#include <fmt/format.h>

#include "report/insight/insights.hpp"
#include "discover/scan.hpp"

namespace {

// Hands each benchmark a shared constant graph, so that scanning or generating it happens once per
// process. Here a missing folder or a failed scan is remembered as an empty optional and not tried
// again. Each benchmark that asks then gets a skip error on its own state and a null pointer, on
// which it must return before its loop. The generated graph further down needs no folder, so its
// benchmarks run either way. Those that measure printing make their guide before the loop, which
// leaves its cost out of their figures.
const tiravelon::Graph* bench_map(benchmark::State& state) {
  static const std::optional<tiravelon::Graph> map = []() -> std::optional<tiravelon::Graph> {
    const char* env = std::getenv("TIRAVELON_BENCH_TREE");
    const std::filesystem::path tree =
        env != nullptr && *env != 0 ? std::filesystem::path(env) : "/tmp/tiravelon-bench/node_modules";
    if (!std::filesystem::is_directory(tree)) return std::nullopt;
    auto scanned = tiravelon::discover::discover(tree);
    if (!scanned) return std::nullopt;
    return std::move(scanned->graph);
  }();
  if (!map) state.SkipWithError("set TIRAVELON_BENCH_TREE to a folder that scans (bench/walk_bench.sh makes one)");
  return map ? &*map : nullptr;
}

void BM_Insights(benchmark::State& state) {
  const tiravelon::Graph* map = bench_map(state);
  if (map == nullptr) return;
  size_t cards = 0, risks = 0;
  for (auto _ : state) {
    // The date is a constant, so the input is the same on each run and each day. Both counts are
    // overwritten per iteration and end up describing the last guide.
    const auto guide = tiravelon::insight::insights(*map, "2026-01-01");
    cards = guide.cards.size();
    risks = guide.risks.size();
  }
  state.counters["nodes"] = static_cast<double>(map->nodes.size());
  state.counters["edges"] = static_cast<double>(map->edges.size());
  state.counters["cards"] = static_cast<double>(cards);
  state.counters["risks"] = static_cast<double>(risks);
}
BENCHMARK(BM_Insights)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InsightsJson(benchmark::State& state) {
  const tiravelon::Graph* map = bench_map(state);
  if (map == nullptr) return;
  // Made once, outside the timed loop, so only the JSON text is measured.
  const auto guide = tiravelon::insight::insights(*map, "2026-01-01");
  size_t bytes = 0;
  for (auto _ : state) bytes = tiravelon::insight::to_pretty_json(guide)->size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_InsightsJson)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InsightsMarkdown(benchmark::State& state) {
  const tiravelon::Graph* map = bench_map(state);
  if (map == nullptr) return;
  const auto guide = tiravelon::insight::insights(*map, "2026-01-01");
  size_t bytes = 0;
  for (auto _ : state) bytes = tiravelon::insight::markdown(guide)->size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_InsightsMarkdown)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2,000 units in four repositories, each with six files and five endpoints. Every unit but the
// first fifty (the front ends, which nothing calls) is called: each unit calls twelve endpoints
// of other units at random, depends on three units, uses one of forty databases and carries two
// findings.
const tiravelon::Graph& dense_map() {
  static const tiravelon::Graph map = [] {
    using namespace tiravelon;
    constexpr int UNITS = 2000, FRONTS = 50;
    Graph g = Graph::make("dense");
    // The seed is fixed and the standard defines the sequence of this generator, so with plain
    // remainders in place of library distributions the same map comes out on each run. Adding,
    // removing or reordering a draw changes all the edges that follow.
    std::mt19937 random(2000);
    // The repository follows from the number, so any place that knows i can rebuild the id: unit 6
    // is unit:r2:u0006. The file and endpoint ids below repeat the same i % 4 rule and must change
    // with it.
    auto unit = [](int i) { return fmt::format("unit:r{}:u{:04}", i % 4, i); };
    for (int r = 0; r < 4; ++r) g.nodes.push_back(Node{fmt::format("repo:r{}", r), NodeType::repo, fmt::format("r{}", r), {}, {}});
    // All forty databases sit in r0, while units of all four repositories use them, so many of
    // those links cross repositories.
    for (int d = 0; d < 40; ++d) {
      g.nodes.push_back(Node{fmt::format("resource:r0:db{}", d), NodeType::resource, fmt::format("db{}", d), {},
                             {{"kind", "database"}}});
    }
    for (int i = 0; i < UNITS; ++i) {
      const std::string id = unit(i), repo = fmt::format("r{}", i % 4);
      g.nodes.push_back(Node{id, NodeType::unit, fmt::format("u{:04}", i), "repo:" + repo,
                             {{"path", fmt::format("u{:04}", i)}, {"framework", i % 3 ? "net8.0" : "net6.0"}}});
      for (int f = 0; f < 6; ++f) {
        // Line counts run from 40 to 439; unit 100 with f = 2 gives 726 % 400 = 326, hence 366
        // lines.
        Attrs attrs = {{"language", "csharp"}, {"lines", 40 + (i * 7 + f * 13) % 400}, {"hash", "h"}};
        // Marks the last file of every ninth unit, starting with unit 0, which makes 223 orphans.
        if (f == 5 && i % 9 == 0) attrs["orphan"] = true;
        g.nodes.push_back(Node{fmt::format("file:{}:u{:04}/F{}.cs", repo, i, f), NodeType::file, fmt::format("F{}.cs", f),
                               id, attrs});
      }
      for (int e = 0; e < 5; ++e) {
        g.nodes.push_back(Node{fmt::format("endpoint:{}:u{:04}:GET /e{}", repo, i, e), NodeType::endpoint,
                               fmt::format("GET /e{}", e), id, {{"protocol", "http"}}});
      }
    }
    auto edge = [&](EdgeType type, std::string source, std::string target) {
      Edge e;
      // The id is the edge's position before it is added, so ids are unique while the graph is
      // being filled. The evidence line uses the same count and cycles through 1 to 500.
      e.id = std::to_string(g.edges.size());
      e.type = type;
      e.source = std::move(source);
      e.target = std::move(target);
      e.evidence = {Evidence{"repo:r0", std::nullopt, "x.cs", static_cast<uint32_t>(g.edges.size() % 500 + 1), 1, "h"}};
      g.edges.push_back(std::move(e));
      return &g.edges.back();
    };
    for (int i = 0; i < UNITS; ++i) {
      const std::string repo = fmt::format("r{}", i % 4);
      for (int c = 0; c < 12; ++c) {
        // Targets range from 50 to 1,999, which is what keeps the front ends free of callers. The
        // dependencies below draw from the same range, so nothing depends on a front end either.
        const int t = FRONTS + static_cast<int>(random() % (UNITS - FRONTS));
        // A unit that draws itself loses that call instead of drawing again, so some units have
        // fewer than twelve.
        if (t == i) continue;
        // Calls start from files, two for each of the six, whereas dependencies and database uses
        // start from the unit itself. The target's repository is worked out from t, not i, or the
        // id would match no endpoint node.
        edge(EdgeType::calls, fmt::format("file:{}:u{:04}/F{}.cs", repo, i, c % 6),
             fmt::format("endpoint:r{}:u{:04}:GET /e{}", t % 4, t, random() % 5));
      }
      for (int d = 0; d < 3; ++d) {
        const int t = FRONTS + static_cast<int>(random() % (UNITS - FRONTS));
        if (t != i) edge(EdgeType::depends_on, unit(i), unit(t));
      }
      edge(EdgeType::uses, unit(i), fmt::format("resource:r0:db{}", random() % 40));
      for (int f = 0; f < 2; ++f) {
        // The first finding goes to F0.cs and the second to F1.cs, under different rules, giving
        // 4,000 in all. The subject is a full file id, while the evidence holds repository and
        // path apart.
        g.findings.push_back(Finding{f ? "js.await-in-loop@1" : "csharp.sql-concatenation@1",
                                     fmt::format("file:{}:u{:04}/F{}.cs", repo, i, f), "m", Confidence::haute, {},
                                     Evidence{"repo:" + repo, std::nullopt, fmt::format("u{:04}/F{}.cs", i, f), 3, 1, "h"}});
      }
    }
    // Only units 0, 50, 100 and so on up to 1,950 get an explicit edge to their first endpoint, 40
    // in all; the other endpoints are tied to their unit by the parent field alone.
    for (int i = 0; i < UNITS; i += 50) edge(EdgeType::exposes, unit(i), fmt::format("endpoint:r{}:u{:04}:GET /e0", i % 4, i));
    // Comes after the last node, edge and finding, so that it covers the whole graph.
    g.canonicalize();
    return g;
  }();
  return map;
}

void BM_InsightsDense(benchmark::State& state) {
  const tiravelon::Graph& map = dense_map();
  size_t risks = 0;
  // The whole guide is built each time, although only its number of risks is kept.
  for (auto _ : state) risks = tiravelon::insight::insights(map, "2026-01-01").risks.size();
  state.counters["nodes"] = static_cast<double>(map.nodes.size());
  state.counters["edges"] = static_cast<double>(map.edges.size());
  state.counters["risks"] = static_cast<double>(risks);
}
BENCHMARK(BM_InsightsDense)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InsightsDensePrinted(benchmark::State& state) {
  const auto guide = tiravelon::insight::insights(dense_map(), "2026-01-01");
  size_t bytes = 0;
  // Both forms are printed in each iteration, so the time and the byte count are sums of JSON and
  // Markdown.
  for (auto _ : state) bytes = tiravelon::insight::to_pretty_json(guide)->size() + tiravelon::insight::markdown(guide)->size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_InsightsDensePrinted)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
