#pragma once
// `brief`, `explain` and `verify`: what an agent (or a person) asks of a folder. Each scans the
// target afresh; `verify` first reads and checks the claims file, so a bad file fails before any
// scan.

#include "surface/cli/grammar.hpp"
#include "surface/cli/output.hpp"
#include "core/error.hpp"

namespace tiravelon::cli {

/// Runs `brief`: the fact pack of the target as indented JSON and a line break.
Result<void> brief(const Brief& command, const Streams& streams);

/// Runs `explain`: the Markdown summary of the map, or the page of the unit `--unit` names,
/// printed as it is; a unit that names no unit or several is the error of the explanation.
Result<void> explain(const Explain& command, const Streams& streams);

/// Runs `verify`: reads the claims file ("impossible de lire {path}", "affirmations illisibles
/// (tiravelon/guide@1)" with the reader's message as cause), checks its schema tag ("schéma {}
/// non pris en charge (attendu tiravelon/guide@1)"), scans the target and prints the
/// verification report. A report that cannot be shown is printed in full, then the run ends with
/// `silent_failure` (exit code 1, no message).
Result<void> verify(const Verify& command, const Streams& streams);

}  // namespace tiravelon::cli
