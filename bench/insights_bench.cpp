// The reading guide over the map of a large folder: the guide itself, then its two printed forms.
// The folder comes from TIRAVELON_BENCH_TREE (bench/walk_bench.sh prepares one); it is scanned
// once, before the first measurement.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "cli/insight/insights.hpp"
#include "discover/scan.hpp"

namespace {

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
  size_t cards = 0;
  for (auto _ : state) cards = tiravelon::insight::insights(*map, "2026-01-01").cards.size();
  state.counters["nodes"] = static_cast<double>(map->nodes.size());
  state.counters["edges"] = static_cast<double>(map->edges.size());
  state.counters["cards"] = static_cast<double>(cards);
}
BENCHMARK(BM_Insights)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InsightsJson(benchmark::State& state) {
  const tiravelon::Graph* map = bench_map(state);
  if (map == nullptr) return;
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

}  // namespace
