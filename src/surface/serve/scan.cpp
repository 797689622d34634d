#include "surface/serve/scan.hpp"

#include <fmt/format.h>

#include "report/insight/insights.hpp"
#include "surface/serve/session.hpp"
#include "core/i18n.hpp"

namespace tiravelon::serve {

std::string summary(const discover::ScanStats& stats) {
  return fmt::format("{}, {}, {}", labelled(stats.units, "unité", "unités"),
                     labelled(stats.dependency_links, "lien de dépendance", "liens de dépendance"),
                     labelled(stats.runtime_links, "lien d'exécution", "liens d'exécution"));
}

Result<Rescanned> rescan_observed(const std::filesystem::path& folder, const discover::Observer& observer) {
  // The server never changes a map: it shares the one the pipeline keeps for the next rescan.
  auto scanned = discover::discover_shared(folder, observer);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  std::string line = summary(scanned->stats);
  Text json = text(scanned->graph->to_compact_json());
  auto loaded = scan_of(folder, std::move(scanned->graph), std::move(json), std::move(line));
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return Rescanned{std::move(*loaded), scanned->stats};
}

Result<Text> analysis_of(const Graph& map, const std::string& today) {
  auto json = insight::to_compact_json(insight::insights(map, today));
  if (!json) return std::unexpected(std::move(json.error()).context("sérialisation de l'analyse"));
  return text(std::move(*json));
}

std::shared_ptr<Analysis> analysis_soon(std::shared_ptr<const Graph> map) {
  // The guide's "today" is the day its map was made, whenever it is asked for.
  return std::make_shared<Analysis>([map = std::move(map), today = insight::today()] { return analysis_of(*map, today); });
}

Result<LoadedMap> scan_of(const std::filesystem::path& folder, std::shared_ptr<const Graph> map, Text graph_json,
                          std::string summary) {
  LoadedMap loaded;
  loaded.summary = std::move(summary);
  loaded.graph_json = std::move(graph_json);
  for (auto& [id, path] : repo_paths(*map, folder)) loaded.repos.emplace(std::move(id), std::move(path));
  loaded.map = std::move(map);
  loaded.analysis = analysis_soon(loaded.map);
  return loaded;
}

Result<LoadedMap> scan_of(const std::filesystem::path& folder, Graph map, Text graph_json, std::string summary) {
  return scan_of(folder, std::make_shared<const Graph>(std::move(map)), std::move(graph_json), std::move(summary));
}

void install(State& state, LoadedMap loaded) {
  state.repos = std::move(loaded.repos);
  state.graph_json = std::move(loaded.graph_json);
  state.analysis = std::move(loaded.analysis);
  state.map = std::move(loaded.map);
  state.answers.clear();
  make_analysis_soon(state);
}

}  // namespace tiravelon::serve
