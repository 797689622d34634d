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
  auto scanned = discover::discover_observed(folder, observer);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  std::string line = summary(scanned->stats);
  Text json = text(scanned->graph.to_compact_json());
  auto loaded = scan_of(folder, std::move(scanned->graph), std::move(json), std::move(line));
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return Rescanned{std::move(*loaded), scanned->stats};
}

Result<Text> analysis_of(const Graph& map) {
  auto json = insight::to_compact_json(insight::insights(map, insight::today()));
  if (!json) return std::unexpected(std::move(json.error()).context("sérialisation de l'analyse"));
  return text(std::move(*json));
}

Result<LoadedMap> scan_of(const std::filesystem::path& folder, Graph map, Text graph_json, std::string summary) {
  auto analysis = analysis_of(map);
  if (!analysis) return std::unexpected(std::move(analysis.error()));
  LoadedMap loaded;
  loaded.summary = std::move(summary);
  loaded.graph_json = std::move(graph_json);
  loaded.analysis_json = std::move(*analysis);
  for (auto& [id, path] : repo_paths(map, folder)) loaded.repos.emplace(std::move(id), std::move(path));
  loaded.map = std::make_shared<const Graph>(std::move(map));
  return loaded;
}

void install(State& state, LoadedMap loaded) {
  state.repos = std::move(loaded.repos);
  state.graph_json = std::move(loaded.graph_json);
  state.analysis_json = std::move(loaded.analysis_json);
  state.map = std::move(loaded.map);
  state.answers.clear();
}

}  // namespace tiravelon::serve
