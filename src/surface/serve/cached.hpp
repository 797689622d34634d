#pragma once
// Reopening the cached analysis of a folder in window mode: its map is shown at once, with its
// age, and a silent rescan 1.5 s later confirms or replaces it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "surface/serve/state.hpp"

namespace tiravelon::serve {

/// How long after a reopening the folder is rescanned.
inline constexpr std::chrono::milliseconds CHECK_DELAY{1500};

/// The age of an analysis for people: "il y a moins d'une minute", "il y a {} min", "il y a {}
/// h" (below 48 hours), "il y a {} jours", in the interface language.
std::string age_phrase(uint64_t age_ms);

/// Installs the cached map of (folder, exclusions) as the current map with a new generation and
/// a watcher, cancelling any running scan, and schedules its check. False, changing nothing,
/// when there is no usable entry.
bool open_cached(const Handle& state, const std::filesystem::path& folder, const std::vector<std::string>& exclusions);

}  // namespace tiravelon::serve
