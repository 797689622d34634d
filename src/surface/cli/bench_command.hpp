#pragma once
// `bench`: scores the annotated corpus, prints the table, then rewrites or checks the baseline.

#include "surface/cli/grammar.hpp"
#include "surface/cli/output.hpp"
#include "core/error.hpp"

namespace tiravelon::cli {

/// Runs `bench`. The table is printed before the baseline step, so it shows even when that step
/// fails. With `update_baseline` the baseline is replaced whole (temporary file and rename) and
/// "tiravelon: référence réécrite → {path}" goes to standard error; otherwise the run fails when
/// a row dropped against it: "régressions par rapport à la référence :" and one line per drop.
Result<void> bench(const Bench& command, const Streams& streams);

}  // namespace tiravelon::cli
