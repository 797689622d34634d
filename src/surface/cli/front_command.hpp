#pragma once
// `front`: scans the target afresh and shows one front-end unit as its users see it, as JSON or
// as the French Markdown summary.

#include "surface/cli/grammar.hpp"
#include "surface/cli/output.hpp"
#include "core/error.hpp"

namespace tiravelon::cli {

/// Runs `front`: the first unit (among those whose id or name equals `--unit`, exactly, when
/// given) whose view has a screen, else the last one tried. No such unit is the error "aucune
/// unité ne correspond".
Result<void> front(const Front& command, const Streams& streams);

}  // namespace tiravelon::cli
