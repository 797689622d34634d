#pragma once
// `path`, `impact` and `report`: each scans the target afresh and prints one exploration of its
// map, as Markdown or as JSON; `report` may write its document to a file instead. `diff`
// compares two revisions of the target, making its own scans.

#include "surface/cli/grammar.hpp"
#include "surface/cli/output.hpp"
#include "core/error.hpp"

namespace tiravelon::cli {

/// Runs `path`: the proved flows between the two points, or, with `--possible` or `--code`, the
/// possible routes. A point that names nothing is the search's error, without context.
Result<void> path(const Path& command, const Streams& streams);

/// Runs `impact`: what a change to the target affects. A target that names nothing is the
/// search's error, without context.
Result<void> impact(const Impact& command, const Streams& streams);

/// Runs `report`: the audit report on standard output, or to the file `output` (replaced whole
/// through a temporary file and a rename, nothing printed); a failed write is the error
/// "impossible d'écrire {output}" with the system's message as cause.
Result<void> report(const Report& command, const Streams& streams);

/// Runs `diff`: the architecture changes from revision `base` to revision `head`, or to the
/// working tree; the comparison's errors come back without context.
Result<void> diff(const Diff& command, const Streams& streams);

}  // namespace tiravelon::cli
