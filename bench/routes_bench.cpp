// The JavaScript and TypeScript route pass (comment blanking, router, fetch-handler and gRPC
// patterns, then the mount computation) over the files of a dependency tree that a scan would
// hand it, to set against the time of a whole scan of that tree.
//
// Tree: TIRAVELON_BENCH_TREE, by default /tmp/tiravelon-bench/node_modules (see walk_bench.sh).
#include <benchmark/benchmark.h>

#include "core/text.hpp"
#include "discover/code/paths.hpp"
#include "discover/endpoints/families.hpp"
#include "tree.hpp"

namespace {

using namespace tiravelon;

struct Tree {
  bench::TreeFiles files;
  std::vector<endpoints::Input> inputs;
};

bool route_extension(std::string_view lower) {
  size_t dot = lower.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view e = lower.substr(dot + 1);
  return e == "js" || e == "ts" || e == "mjs" || e == "cjs" || e == "mts" || e == "cts";
}

const Tree& tree() {
  static const Tree TREE = [] {
    Tree t;
    // The files the route driver hands to this pass.
    t.files = bench::load_tree([](const std::string& rel) {
      std::string lower = ascii_lower(rel);
      return route_extension(lower) && !code::is_test_like(lower) && !code::is_served_or_generated(lower);
    });
    for (size_t i = 0; i < t.files.paths.size(); ++i) t.inputs.push_back({t.files.paths[i], t.files.texts[i]});
    return t;
  }();
  return TREE;
}

void BM_JsRoutePass(benchmark::State& state) {
  const Tree& t = tree();
  size_t records = 0;
  for (auto _ : state) {
    endpoints::JsRouters routers;
    std::vector<endpoints::Found> out;
    for (size_t i = 0; i < t.inputs.size(); ++i) {
      std::string blanked = endpoints::blank_comments(t.inputs[i].text, endpoints::Family::javascript);
      routers.scan(blanked, i, {}, out);
    }
    routers.finish(t.inputs, {}, out);
    records = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["files"] = static_cast<double>(t.inputs.size());
  state.counters["MB"] = static_cast<double>(t.files.bytes) / 1e6;
  state.counters["routes"] = static_cast<double>(records);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.files.bytes));
}
BENCHMARK(BM_JsRoutePass)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
