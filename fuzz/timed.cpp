// libFuzzer's entry point for every target: the target's own work, timed. An input whose
// processor time passes a budget proportional to its size (inputs under 1 KB count as 1 KB, so
// that start-up work and tiny inputs never trip it) stops the run when it is over the budget a
// second time, or by more than a second the first time.
//
// Processor time of the whole process rather than wall time: a loaded machine slows the wall
// clock of every input but barely the processor time each one takes. The second run pays no
// first-use costs (tables compiled on first use, parsers created) and smooths out a passing
// stall, so only an input that is slow in itself is kept. The budget, 50 ms per KB by default
// (TIRAVELON_FUZZ_MS_PER_KB changes it, 0 turns the check off), is some fifty times what the
// slowest reader takes per KB on ordinary inputs under the sanitizers.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "input.hpp"

namespace {

double processor_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double budget_per_kb() {
  static const double BUDGET = [] {
    const char* set = std::getenv("TIRAVELON_FUZZ_MS_PER_KB");
    if (set == nullptr || *set == '\0') return 50.0;
    char* end = nullptr;
    const double v = std::strtod(set, &end);
    return end != set && v >= 0 ? v : 50.0;
  }();
  return BUDGET;
}

/// The most processor time per KB that an input took, the process's first input left out (it
/// pays the first-use costs); written to standard error when the target ends, so that a run
/// shows how far its inputs stayed from the budget.
struct Slowest {
  double per_kb = 0;
  size_t size = 0;
  bool first = true;
  void seen(double ms, double kb, size_t bytes) {
    if (std::exchange(first, false)) return;
    if (ms / kb > per_kb) per_kb = ms / kb, size = bytes;
  }
  ~Slowest() {
    if (!first) std::fprintf(stderr, "fuzz: slowest input: %.2f ms per KB (%zu bytes)\n", per_kb, size);
  }
};
Slowest SLOWEST;

/// The processor time of one run of the target on the input, in milliseconds.
double timed_run(const uint8_t* data, size_t size) {
  const double start = processor_ms();
  (void)tiravelon::fuzz::one_input(data, size);
  return processor_ms() - start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const double per_kb = budget_per_kb();
  const double kb = static_cast<double>(std::max<size_t>(size, 1024)) / 1024.0;
  const double budget = per_kb * kb;
  const double first = timed_run(data, size);
  if (per_kb == 0 || first <= budget) {
    SLOWEST.seen(first, kb, size);
    return 0;
  }
  // First-use costs take tens of milliseconds: an input a second over its budget is slow in
  // itself, and is not run again (twice its time could pass libFuzzer's own timeout).
  const double took = first > budget + 1000 ? first : std::min(first, timed_run(data, size));
  SLOWEST.seen(took, kb, size);
  if (took <= budget) return 0;
  std::fprintf(stderr,
               "fuzz invariant broken: input too slow: %.0f ms of processor time for %zu bytes, "
               "more than %.0f ms per KB (inputs under 1 KB count as 1 KB)\n",
               took, size, per_kb);
  std::abort();
}
