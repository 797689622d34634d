// The client-call pass (fetch-wrapper pre-pass, comment blanking of the files that may call,
// per-language finders) and the development-proxy reading of every file (proxy tables and
// listening ports) over the files of a dependency tree, to set against a whole scan of it.
//
// Tree: TIRAVELON_BENCH_TREE, by default /tmp/tiravelon-bench/node_modules (see walk_bench.sh).
#include <benchmark/benchmark.h>

#include "core/text.hpp"
#include "discover/clients/clients.hpp"
#include "discover/devproxy/devproxy.hpp"
#include "tree.hpp"

namespace {

using namespace tiravelon;

struct Tree {
  bench_support::Tree files;
  std::vector<services::Source> sources;
};

const Tree& tree() {
  static const Tree TREE = [] {
    Tree t;
    t.files = bench_support::load_tree([](const std::string&) { return true; });
    for (size_t i = 0; i < t.files.paths.size(); ++i) t.sources.push_back({"bench", t.files.paths[i], t.files.texts[i], 0});
    return t;
  }();
  return TREE;
}

void counters(benchmark::State& state, size_t records) {
  const Tree& t = tree();
  state.counters["files"] = static_cast<double>(t.files.inputs.size());
  state.counters["MB"] = static_cast<double>(t.files.bytes) / 1e6;
  state.counters["records"] = static_cast<double>(records);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.files.bytes));
}

void BM_ClientCalls(benchmark::State& state) {
  const Tree& t = tree();
  size_t records = 0;
  for (auto _ : state) {
    std::vector<clients::Call> calls = clients::extract(t.files.inputs, {});
    records = calls.size();
    benchmark::DoNotOptimize(calls.data());
  }
  counters(state, records);
}
BENCHMARK(BM_ClientCalls)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DevProxyFiles(benchmark::State& state) {
  const Tree& t = tree();
  size_t records = 0;
  for (auto _ : state) {
    records = 0;
    for (size_t i = 0; i < t.sources.size(); ++i) {
      records += devproxy::proxies(i, t.sources[i].path, t.sources[i].text).size();
      records += devproxy::factory_proxies(t.sources, i).size();
      records += devproxy::listeners(t.sources[i].path, t.sources[i].text).size();
    }
    benchmark::DoNotOptimize(records);
  }
  counters(state, records);
}
BENCHMARK(BM_DevProxyFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
