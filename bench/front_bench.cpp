// Front-end discovery over the files of a dependency tree as a scan would hand them over: the
// call-site scan (per-file facts, wrapper passes, call sites) and the screens, to set against the
// time of a whole scan of that tree; and the size of the pattern cache afterwards.
//
// Tree: TIRAVELON_BENCH_TREE, by default /tmp/tiravelon-bench/node_modules (see walk_bench.sh).
#include <benchmark/benchmark.h>

#include "core/regex.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/front.hpp"
#include "tree.hpp"

namespace {

using namespace tiravelon;

using bench_support::Tree;

const Tree& tree() {
  static const Tree TREE = bench_support::load_tree(
      [](const std::string& rel) { return front::is_front_source(rel) || rel.ends_with("package.json"); });
  return TREE;
}

void BM_FrontSites(benchmark::State& state) {
  const Tree& t = tree();
  size_t found = 0;
  for (auto _ : state) {
    auto sites = front::sites(t.inputs, nullptr);
    found = sites.size();
    benchmark::DoNotOptimize(sites);
  }
  state.counters["files"] = static_cast<double>(t.inputs.size());
  state.counters["MB"] = static_cast<double>(t.bytes) / 1e6;
  state.counters["sites"] = static_cast<double>(found);
  state.counters["cached_patterns"] = static_cast<double>(Regex::cached_count());
}
BENCHMARK(BM_FrontSites)->Unit(benchmark::kMillisecond)->Iterations(1);

// Generated files of the shapes that cost a search per call or per body, 20,000 calls or
// levels each: a wrapper called with a named options object, a reassigned URL variable, bodies
// nested 20,000 deep, argument lists that are never closed.
void BM_FrontHostile(benchmark::State& state) {
  const size_t n = 20000;
  std::vector<std::string> texts(4);
  texts[0] = "function send(url, opts) { return fetch(url, opts); }\nconst options = { method: 'POST' };\n";
  for (size_t i = 0; i < n; ++i) {
    texts[0] += "export function op" + std::to_string(i) + "() { return send('/a/" + std::to_string(i) + "', options); }\n";
    texts[1] += "export function op" + std::to_string(i) + "() { let url = '/a'; if (x) url = '/b'; return fetch(url); }\n";
    texts[2] += "const f" + std::to_string(i) + " = () => {\n";
    texts[3] += "fetch(";
  }
  texts[2] += "fetch('/deep');\n";
  for (size_t i = 0; i < n; ++i) texts[2] += "};\n";
  std::vector<endpoints::Input> inputs;
  for (const std::string& t : texts) inputs.push_back({"src/generated.ts", t});
  for (auto _ : state) {
    auto sites = front::sites(inputs, nullptr);
    benchmark::DoNotOptimize(sites);
  }
}
BENCHMARK(BM_FrontHostile)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FrontRoutes(benchmark::State& state) {
  const Tree& t = tree();
  size_t found = 0;
  for (auto _ : state) {
    auto routes = front::routes(t.inputs);
    found = routes.size();
    benchmark::DoNotOptimize(routes);
  }
  state.counters["routes"] = static_cast<double>(found);
}
BENCHMARK(BM_FrontRoutes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
