#pragma once
// A silent rescan of the loaded folder that replaces the map only when it changed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "surface/serve/state.hpp"

namespace tiravelon::serve {

/// Rescans `folder` without progress reports, and installs the result, raising the graph
/// version, only when the state's generation is still `generation` and the graph JSON differs
/// from the loaded one; cancels itself once the generation has moved on. Logs the outcome with
/// `reason` (already in the interface language). Runs on the caller's thread.
void refresh(const Handle& state, const std::filesystem::path& folder, const std::vector<std::string>& exclusions,
             uint64_t generation, const std::string& reason);

}  // namespace tiravelon::serve
