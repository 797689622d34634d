// The JavaScript and TypeScript route pass (comment blanking, router, fetch-handler and gRPC
// patterns, then the mount computation) over the files of a dependency tree that a scan would
// hand it, to set against the time of a whole scan of that tree.
//
// Tree: TIRAVELON_BENCH_TREE, by default /tmp/tiravelon-bench/node_modules (see walk_bench.sh).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/text.hpp"
#include "discover/code/paths.hpp"
#include "discover/endpoints/families.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tiravelon;

struct Tree {
  std::vector<std::string> paths, texts;
  std::vector<endpoints::Input> inputs;
  size_t bytes = 0;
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
    const char* env = std::getenv("TIRAVELON_BENCH_TREE");
    fs::path root = env ? env : "/tmp/tiravelon-bench/node_modules";
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec || !it->is_regular_file(ec) || it->file_size(ec) > 2 * 1024 * 1024) continue;
      std::string rel = fs::relative(it->path(), root, ec).generic_string();
      std::string lower = ascii_lower(rel);
      // The files the route driver hands to this pass.
      if (!route_extension(lower) || code::is_test_like(lower) || code::is_served_or_generated(lower)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      t.bytes += text.size();
      t.paths.push_back(std::move(rel));
      t.texts.push_back(std::move(text));
    }
    for (size_t i = 0; i < t.paths.size(); ++i) t.inputs.push_back({t.paths[i], t.texts[i]});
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
  state.counters["MB"] = static_cast<double>(t.bytes) / 1e6;
  state.counters["routes"] = static_cast<double>(records);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.bytes));
}
BENCHMARK(BM_JsRoutePass)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
