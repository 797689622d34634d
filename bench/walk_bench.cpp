// The scan's repository search and file walk (read, hash, text test) over a large folder.
// The folder comes from TIRAVELON_BENCH_TREE; bench/walk_bench.sh prepares one.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "discover/repos.hpp"
#include "discover/walk.hpp"
#include "platform/walker.hpp"

namespace {

std::filesystem::path bench_tree() {
  const char* env = std::getenv("TIRAVELON_BENCH_TREE");
  return env != nullptr && *env != 0 ? std::filesystem::path(env) : "/tmp/tiravelon-bench/node_modules";
}

/// The canonical benchmark folder, or an empty path after marking the state skipped.
std::filesystem::path bench_root(benchmark::State& state) {
  std::error_code ec;
  std::filesystem::path root = std::filesystem::canonical(bench_tree(), ec);
  if (ec || !std::filesystem::is_directory(root)) {
    state.SkipWithError("set TIRAVELON_BENCH_TREE to an existing folder (bench/walk_bench.sh makes one)");
    return {};
  }
  return root;
}

/// The repository search alone: one listing of every folder, on one thread.
void BM_FindRepos(benchmark::State& state) {
  std::filesystem::path root = bench_root(state);
  if (root.empty()) return;
  size_t repos = 0;
  for (auto _ : state) repos = tiravelon::discover::find_repos(root, root.filename().string(), {}).size();
  state.counters["repos"] = static_cast<double>(repos);
}
BENCHMARK(BM_FindRepos)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

/// The repository search as a scan runs it: its cancellation test asked before each folder.
void BM_FindReposAskingToStop(benchmark::State& state) {
  std::filesystem::path root = bench_root(state);
  if (root.empty()) return;
  std::atomic<bool> cancelled{false};
  const std::function<bool()> stop = [&] { return cancelled.load(std::memory_order_relaxed); };
  size_t repos = 0;
  for (auto _ : state) repos = tiravelon::discover::find_repos(root, root.filename().string(), {},
                                                                tiravelon::platform::real_file_system(), stop).size();
  state.counters["repos"] = static_cast<double>(repos);
}
BENCHMARK(BM_FindReposAskingToStop)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

/// The platform walker alone with the scan's filter: listing, ignore files, no file read.
void BM_WalkerOnly(benchmark::State& state) {
  std::filesystem::path root = bench_root(state);
  if (root.empty()) return;
  std::atomic<uint64_t> files{0};
  for (auto _ : state) {
    files = 0;
    tiravelon::platform::WalkerOptions options;
    options.filter = [](const tiravelon::platform::WalkEntry& e) {
      return tiravelon::discover::keep_entry(e.name, e.relative, e.kind == tiravelon::platform::EntryKind::directory, {});
    };
    options.visit = [&](const tiravelon::platform::WalkEntry& e) {
      if (e.kind == tiravelon::platform::EntryKind::file) files.fetch_add(1, std::memory_order_relaxed);
      return tiravelon::platform::WalkFlow::go_on;
    };
    tiravelon::platform::walk(root, options);
  }
  state.counters["files"] = static_cast<double>(files.load());
}
BENCHMARK(BM_WalkerOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

/// The scan's first two steps: repository search, then the parallel walk with reading, hashing
/// and the text test.
void BM_WalkFiles(benchmark::State& state) {
  std::filesystem::path root = bench_root(state);
  if (root.empty()) return;
  uint64_t files = 0, bytes = 0, texts = 0;
  for (auto _ : state) {
    auto repos = tiravelon::discover::find_repos(root, root.filename().string(), {});
    auto walk = tiravelon::discover::walk_files(root, repos, {});
    if (!walk) {
      state.SkipWithError(walk.error().display().c_str());
      return;
    }
    files = walk->files;
    bytes = walk->bytes;
    texts = 0;
    for (const auto& r : walk->records) texts += r.text.has_value();
    benchmark::DoNotOptimize(walk->records.data());
  }
  state.counters["files"] = static_cast<double>(files);
  state.counters["texts"] = static_cast<double>(texts);
  state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(files) * state.iterations());
}
BENCHMARK(BM_WalkFiles)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
