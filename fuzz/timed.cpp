// libFuzzer's entry point for every target: the target's own work, timed. An input whose
// processor time passes a budget proportional to its size (inputs under 1 KB count as 1 KB, so
// that start-up work and tiny inputs never trip it; some targets set a larger floor) stops the
// run.
//
// Processor time of the whole process rather than wall time: a loaded machine slows the wall
// clock of every input but the processor time of each far less. Runs after the first pay no
// first-use costs (tables compiled on first use, parsers created) and smooth out a passing
// stall, so only an input that is slow in itself is kept.
//
// The budget is FUZZ_MS_PER_KB, 50 ms per KB unless the target sets another; the environment's
// TIRAVELON_FUZZ_MS_PER_KB replaces it (0 turns the check off). Under the sanitizers the readers
// take at most some 10 ms per KB of what a fuzzer makes (the front-end readers and the tool
// server; most take a few), a fifth of the budget. Three
// targets get more (fuzz/CMakeLists.txt): `syntax` and `front_routes` 250, as the parser's error
// recovery takes up to some 130 ms per KB of garbage (`{a` repeated, in Java) before the parse
// budget stops it, and `ignore` 500, whose matching of a 4 KB path may take a second. The two
// parsing targets also count inputs under 4 KB as 4 KB (FUZZ_MIN_KB): the parse budget allows
// every text a fixed base of work whatever its size (two million steps), which a few hundred
// bytes of broken TSX spend in some 600 ms under the sanitizers before they are given up.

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

#ifndef FUZZ_MS_PER_KB
#define FUZZ_MS_PER_KB 50
#endif
#ifndef FUZZ_MIN_KB
#define FUZZ_MIN_KB 1
#endif

double budget_per_kb() {
  static const double BUDGET = [] {
    const double own = FUZZ_MS_PER_KB;
    const char* set = std::getenv("TIRAVELON_FUZZ_MS_PER_KB");
    if (set == nullptr || *set == '\0') return own;
    char* end = nullptr;
    const double v = std::strtod(set, &end);
    return end != set && v >= 0 ? v : own;
  }();
  return BUDGET;
}

/// The most processor time per KB that an input took (by its fastest run when it was run again),
/// the process's first input left out (it pays the first-use costs); written to standard error
/// when the target ends, so that a run shows how far its inputs stayed from the budget.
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
  const double kb = static_cast<double>(std::max<size_t>(size, size_t{FUZZ_MIN_KB} * 1024)) / 1024.0;
  const double budget = per_kb * kb;
  const double first = timed_run(data, size);
  if (per_kb == 0) return 0;
  // An input over a tenth of its budget is judged by the fastest of three runs: on a shared
  // machine a run of a few bytes can lose tens of milliseconds to others, and the slowest time
  // reported is then the input's own. First-use costs take less, so an input a second over its
  // budget is slow in itself and is not run again (three times its time could pass libFuzzer's
  // own timeout).
  double took = first;
  for (int again = 0; again < 2 && took > budget / 10 && first <= budget + 1000; ++again) {
    took = std::min(took, timed_run(data, size));
  }
  SLOWEST.seen(took, kb, size);
  if (took <= budget) return 0;
  std::fprintf(stderr,
               "fuzz invariant broken: input too slow: %.0f ms of processor time for %zu bytes, "
               "more than %.0f ms per KB (inputs under %d KB count as %d KB)\n",
               took, size, per_kb, FUZZ_MIN_KB, FUZZ_MIN_KB);
  std::abort();
}
