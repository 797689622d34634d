#pragma once
// Scans the server runs on request of the web interface: started at once on a thread of their
// own, followed by the page through the shared state (progress reports, partial maps, the log),
// and installed with a watcher when they finish, unless a newer scan has taken their place.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "surface/serve/scan.hpp"
#include "surface/serve/state.hpp"
#include "discover/scan.hpp"

namespace tiravelon::serve {

/// Lets through the first progress report of each step, and one report of a step per 40 ms.
class Throttle {
 public:
  /// Whether a report of `step` made at `now_ms` is published; records it when it is.
  bool pass(uint64_t step, uint64_t now_ms);

 private:
  std::mutex mutex_;
  uint64_t step_ = UINT64_MAX;
  uint64_t at_ = 0;
};

/// The progress report as the page reads it: step, files, bytes, repos, units, links, done,
/// total, then the nodes and the pairs, in that order.
std::string progress_text(const discover::Progress& progress);

/// Why a scan was not started.
struct NotStarted {
  std::string message;
  bool busy = false;  ///< only because `SCAN_LIMIT` scans run already
};

/// Starts the scan of `folder` (as the page gave it) with `exclusions`, or the scope stored for
/// the folder when none are given. A list given is normalised once, and that list is stored,
/// scanned with and watched with. In window mode a cached analysis of the pair is reopened
/// instead. Fails, changing nothing, when the folder does not exist or is not a folder, or when
/// `SCAN_LIMIT` scans still run (busy).
std::expected<void, NotStarted> start_scan(const Handle& state, std::string_view folder,
                                           const std::optional<std::vector<std::string>>& exclusions);

/// Makes `loaded` the state's map of `folder` with its generation and its watcher (the previous
/// watcher is dropped). The caller holds the lock.
void install_map(State& state, const std::filesystem::path& folder, LoadedMap loaded, uint64_t generation,
                 std::shared_ptr<void> watcher);

/// Clears the preview frames and starts the numbering of the current scan's first frame.
void restart_previews(State& state);

}  // namespace tiravelon::serve
