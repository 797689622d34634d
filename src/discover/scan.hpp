#pragma once
// The one scan of the system: a target folder in, a canonical map and its counts out, with
// progress reports and cancellation through an observer.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "core/graph.hpp"

namespace tiravelon::discover {

/// One group drawn in a progress view.
struct ProgressNode {
  std::string name;
  uint64_t weight = 0;
  std::string group;  ///< name of the repository the group lies in; empty when none
  friend bool operator==(const ProgressNode&, const ProgressNode&) = default;
};

/// One progress record of a scan.
struct Progress {
  uint64_t step = 0;  ///< 0, 1, or 3 to 10
  uint64_t files = 0;
  uint64_t bytes = 0;
  uint64_t repos = 0;
  uint64_t units = 0;
  uint64_t links = 0;
  uint64_t done = 0;   ///< files parsed so far, in parse reports
  uint64_t total = 0;  ///< files to parse, in parse reports
  std::vector<ProgressNode> nodes;
  std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> pairs;  ///< (from, to, edge count)
  std::optional<Graph> graph;  ///< the graph so far, for live observers at stage reports
};

/// What a scan reports to and asks of its caller. Both functions may be called from several
/// threads at once and must be thread-safe.
struct Observer {
  /// Empty: nothing is reported, and no progress view is made.
  std::function<void(const Progress&)> progress;
  std::function<bool()> cancelled;
  std::vector<std::string> exclude;  ///< folders to leave out, relative to the target
  bool live = false;                 ///< stage reports carry a copy of the graph

  /// Reports nothing, never cancels, excludes nothing.
  static const Observer& silent();
};

/// The counts returned with a scan's graph.
struct ScanStats {
  uint64_t repos = 0;
  uint64_t units = 0;
  uint64_t files = 0;
  uint64_t packages = 0;
  uint64_t runtime_links = 0;
  uint64_t imports = 0;
  uint64_t orphans = 0;
  uint64_t unused = 0;
  uint64_t dependency_links = 0;
  uint64_t interfaces = 0;
  uint64_t route_calls = 0;
};

/// A finished scan.
struct Scan {
  Graph graph;
  ScanStats stats;
};

/// Whether a scan keeps a copy of its map for a rescan in the same process. The local server and
/// the tool server rescan the folder they show; a command that ends after its scan keeps nothing
/// (the copy costs a large tree a tenth of a second and its memory). A scan of another tree than
/// the one the process follows (a past revision, for a comparison) keeps nothing either, and
/// leaves what the process keeps for its next rescan as it is.
enum class Keep { for_rescan, nothing, apart };

/// A finished scan whose map is shared read-only with the copy the process keeps for a rescan.
struct SharedScan {
  std::shared_ptr<const Graph> graph;
  ScanStats stats;
};

/// Scans `target` with the silent observer.
Result<Scan> discover(const std::filesystem::path& target, Keep keep = Keep::for_rescan);
/// Scans `target`, reporting to and asking `observer`. Fails on a missing or non-folder target and
/// on cancellation (an error whose `is_cancelled()` is true); never returns a partial graph. An
/// unchanged target is not scanned again: the map the last kept scan made is copied.
Result<Scan> discover_observed(const std::filesystem::path& target, const Observer& observer,
                               Keep keep = Keep::for_rescan);

/// Scans `target` as `discover_observed` does with `Keep::for_rescan`, for a caller that never
/// changes the map (the local server): the kept map is the one handed over, not a copy of it,
/// and an unchanged target gives back that very map.
Result<SharedScan> discover_shared(const std::filesystem::path& target, const Observer& observer);

/// Drops what the process keeps for rescans (the last map and the parse results), so that the
/// next scan starts cold.
void forget_rescans();

/// The compact view of a graph that a progress record carries (at most 60 groups).
Progress snapshot(const Graph& graph, uint64_t step, uint64_t files, uint64_t bytes);

}  // namespace tiravelon::discover
