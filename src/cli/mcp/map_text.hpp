#pragma once
// The Markdown map that the `carte` tool returns: the whole map, or the page of one unit.

#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/graph.hpp"

namespace tiravelon::mcp {

/// The Markdown map of `map`: counts, the units of each repository and the runtime links between
/// elements with their proof, and what stayed unresolved. With `unit`, the page of the one unit
/// whose id, name or "path" equals it, or whose id ends with ":" and it: its size, its links out
/// and in, and its external packages. No unit matching is the error "aucune unité ne correspond à
/// « {} »", several the error "plusieurs unités correspondent à « {} » : {ids}". The texts are
/// French whatever the interface language.
Result<std::string> map_markdown(const Graph& map, const std::optional<std::string>& unit);

}  // namespace tiravelon::mcp
