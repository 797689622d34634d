#include "surface/cli/bench_command.hpp"

#include <fmt/format.h>

#include "bench/bench.hpp"
#include "platform/atomic_write.hpp"
#include "platform/system.hpp"

namespace tiravelon::cli {

Result<void> bench(const Bench& command, const Streams& streams) {
  auto results = bench::run(command.corpus);
  if (!results) return std::unexpected(std::move(results.error()));
  // A reader that stopped early leaves the baseline step as it is: the rewrite, or the verdict.
  if (auto ok = unless_closed(print(streams.out, bench::markdown(*results))); !ok) return ok;

  const std::filesystem::path baseline = command.corpus / "baseline.json";
  if (command.update_baseline) {
    // Replaced whole: a run stopped half-way leaves the former baseline, never half of one.
    if (auto ok = platform::replace_file(baseline, bench::write_baseline(*results)); !ok) return ok;
    return print(streams.err, fmt::format("tiravelon: référence réécrite → {}\n", platform::to_utf8(baseline)));
  }
  auto text = bench::read_corpus_file(baseline);
  if (!text) {
    return std::unexpected(
        std::move(text.error()).context("corpus/baseline.json absent : lancer avec --update-baseline"));
  }
  auto stored = bench::read_baseline(*text);
  if (!stored) return std::unexpected(std::move(stored.error()));
  const std::vector<std::string> lines = bench::regressions(*results, *stored);
  if (lines.empty()) return {};
  std::string message = "régressions par rapport à la référence :";
  for (const std::string& line : lines) message += "\n" + line;
  return std::unexpected(Error(std::move(message)));
}

}  // namespace tiravelon::cli
