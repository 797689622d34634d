#pragma once
// One scan as the server runs it: the discovery pipeline, then the texts the server keeps for a
// map (its compact JSON, its reading guide, where its repositories lie).

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "surface/serve/state.hpp"
#include "core/error.hpp"
#include "core/graph.hpp"
#include "discover/scan.hpp"

namespace tiravelon::serve {

/// What the server keeps of one map.
struct LoadedMap {
  std::string summary;  ///< one line in the interface language; empty for a reopened map
  Text graph_json;
  std::shared_ptr<Analysis> analysis;  ///< made when first asked for
  std::map<std::string, std::filesystem::path> repos;
  std::shared_ptr<const Graph> map;
};

/// A finished server scan: the map's texts and the pipeline's counts.
struct Rescanned {
  LoadedMap loaded;
  discover::ScanStats stats;
};

/// "{units}, {dependency links}, {execution links}", each count with its word in the interface
/// language's singular or plural.
std::string summary(const discover::ScanStats& stats);

/// Scans `folder` with `observer` and builds its texts; a cancelled scan returns the pipeline's
/// cancellation error. Changes no shared state.
Result<Rescanned> rescan_observed(const std::filesystem::path& folder, const discover::Observer& observer);

/// The texts of a finished map: the repository folders, and the reading guide of today's UTC
/// date, made when first asked for.
Result<LoadedMap> scan_of(const std::filesystem::path& folder, Graph map, Text graph_json, std::string summary);
/// The same for a map shared read-only.
Result<LoadedMap> scan_of(const std::filesystem::path& folder, std::shared_ptr<const Graph> map, Text graph_json,
                          std::string summary);

/// The reading guide of `map` on `today` as compact JSON.
Result<Text> analysis_of(const Graph& map, const std::string& today);

/// The reading guide of `map` on today's UTC date, made when first asked for.
std::shared_ptr<Analysis> analysis_soon(std::shared_ptr<const Graph> map);

/// Makes `loaded` the state's current map (repository folders, graph JSON, reading guide, map)
/// and starts making its guide in the background; answers computed from an earlier map no
/// longer count. The caller holds the lock.
void install(State& state, LoadedMap loaded);

}  // namespace tiravelon::serve
