// The parse phase against a bare loop that parses the same files with the same grammars on the
// same threads and keeps nothing, the bare loop again with each file under its parse budget, and
// the phase again over a warm cache. (The runtime allocates through the budget's counting
// functions in every parse of the process; outside a budgeted parse they cost a thread-local
// load.)
//
// Corpus: every source file of at most 2 MiB (the largest text a scan loads) under the folders of
// TIRAVELON_CORPUS (':'-separated), by default /tmp/tiravelon-corpus/node_modules,
// /usr/lib/python3.11 and the repository's examples and fixtures.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bare_parse.hpp"
#include "core/hash.hpp"
#include "discover/code/budget.hpp"
#include "discover/code/parse.hpp"
#include "discover/code/syntax.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tiravelon::code;

struct Corpus {
  std::vector<std::string> paths, texts, hashes;
  std::vector<Input> inputs;
  size_t bytes = 0;
};

const Corpus& corpus() {
  static const Corpus CORPUS = [] {
    Corpus c;
    std::string repo = fs::path(__FILE__).parent_path().parent_path().string();
    std::string dirs = std::getenv("TIRAVELON_CORPUS")
                           ? std::getenv("TIRAVELON_CORPUS")
                           : "/tmp/tiravelon-corpus/node_modules:/usr/lib/python3.11:" + repo + "/examples:" +
                                 repo + "/tests/fixtures";
    std::stringstream list(dirs);
    std::string dir;
    while (std::getline(list, dir, ':')) {
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
           it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec || !it->is_regular_file(ec) || it->file_size(ec) > 2 * 1024 * 1024) continue;
        std::string path = it->path().string();
        auto lang = language_of(path);
        if (!lang || *lang == Lang::markup) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        c.bytes += text.size();
        c.hashes.push_back(tiravelon::blake3_hex(text));  // as the file walk hands them over
        c.paths.push_back(std::move(path));
        c.texts.push_back(std::move(text));
      }
    }
    for (size_t i = 0; i < c.paths.size(); ++i) c.inputs.push_back(Input{c.paths[i], c.texts[i], c.hashes[i], 0});
    return c;
  }();
  return CORPUS;
}

unsigned processors() { return std::max(1u, std::thread::hardware_concurrency()); }

// CPU time of every thread of the process so far, in seconds.
double process_cpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// `cpu_ms` is the CPU time of all threads per iteration: on a machine that other work shares, it
// moves far less than the wall time, which waits for the slowest thread to get a core.
void report(benchmark::State& state, double cpu_seconds) {
  const Corpus& c = corpus();
  state.counters["files"] = static_cast<double>(c.inputs.size());
  state.counters["MB"] = static_cast<double>(c.bytes) / 1e6;
  state.counters["cpu_ms"] = benchmark::Counter(cpu_seconds * 1e3, benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}

// Each iteration starts from an empty cache, so every file is parsed and analysed.
void BM_ParsePhaseCold(benchmark::State& state) {
  const Corpus& c = corpus();
  double cpu = process_cpu();
  for (auto _ : state) {
    ParseCache cache;
    Parsed parsed = parse_phase(c.inputs, {}, ParseOptions{processors(), &cache, nullptr});
    benchmark::DoNotOptimize(parsed.facts.data());
  }
  report(state, process_cpu() - cpu);
}

// The cold phase without the flow detectors: the share of the parse phase they cost.
void BM_ParsePhaseColdWithoutFlows(benchmark::State& state) {
  const Corpus& c = corpus();
  Analysers analysers = default_analysers();
  analysers.flows = nullptr;
  analysers.flow_rider = nullptr;
  double cpu = process_cpu();
  for (auto _ : state) {
    ParseCache cache;
    Parsed parsed = parse_phase(c.inputs, {}, ParseOptions{processors(), &cache, &analysers});
    benchmark::DoNotOptimize(parsed.facts.data());
  }
  report(state, process_cpu() - cpu);
}

// The same files, languages, order and threads as the parse phase; only parsing, nothing kept.
// Every parse counts its work (a new parser per file, reads of at most 4 KiB, counted allocations
// and progress checks); `budgeted`: each file under its work budget as the parse phase parses it,
// else under a budget that caps nothing.
void parse_loop(benchmark::State& state, bool budgeted) {
  const Corpus& c = corpus();
  auto langs = select_languages(c.inputs);
  double cpu = process_cpu();
  for (auto _ : state) {
    tiravelon::bench_support::bare_parse_loop(c.inputs, langs, worker_count(processors()),
                                   [budgeted](syntax::Parser& parser, const Input& in) {
                                     if (budgeted) {
                                       auto attempt = parser.parse(in.text, parse_budget(in.text.size()));
                                       benchmark::DoNotOptimize(attempt);
                                     } else {
                                       auto attempt = parser.parse(in.text, syntax::Budget{});
                                       benchmark::DoNotOptimize(attempt);
                                     }
                                   });
  }
  report(state, process_cpu() - cpu);
}

void BM_BareParseLoop(benchmark::State& state) { parse_loop(state, false); }

void BM_BudgetedParseLoop(benchmark::State& state) { parse_loop(state, true); }

// A second scan of unchanged files: every file is found in the cache.
void BM_ParsePhaseCached(benchmark::State& state) {
  const Corpus& c = corpus();
  ParseCache cache;
  parse_phase(c.inputs, {}, ParseOptions{processors(), &cache, nullptr});
  double cpu = process_cpu();
  for (auto _ : state) {
    Parsed parsed = parse_phase(c.inputs, {}, ParseOptions{processors(), &cache, nullptr});
    benchmark::DoNotOptimize(parsed.facts.data());
  }
  report(state, process_cpu() - cpu);
}

BENCHMARK(BM_BareParseLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_BudgetedParseLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ParsePhaseColdWithoutFlows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ParsePhaseCold)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ParsePhaseCached)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
