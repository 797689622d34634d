#include "surface/serve/scan.hpp"

#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "core/i18n.hpp"
#include "core/map_file.hpp"
#include "report/insight/insights.hpp"
#include "surface/serve/session.hpp"

namespace tiravelon::serve {

std::string summary(const discover::ScanStats& stats) {
  return fmt::format("{}, {}, {}", labelled(stats.units, "unité", "unités"),
                     labelled(stats.dependency_links, "lien de dépendance", "liens de dépendance"),
                     labelled(stats.runtime_links, "lien d'exécution", "liens d'exécution"));
}

namespace {

// The last map the server wrote as text, with where its nodes and edges lie in it, so that the
// text of the next, rescanned after an edit, copies what did not change. Held weakly: once the
// server has let a map and its text go, they are not kept for this.
struct LastText {
  std::mutex mutex;
  std::weak_ptr<const Graph> map;
  std::weak_ptr<const std::string> json;
  std::shared_ptr<const CompactSpans> spans;
};

// Never destroyed, like the map the pipeline keeps.
LastText& last_text() {
  static LastText* const LAST = new LastText;
  return *LAST;
}

Text text_of(const std::shared_ptr<const Graph>& map) {
  LastText& last = last_text();
  std::shared_ptr<const Graph> last_map;
  Text last_json;
  std::shared_ptr<const CompactSpans> last_spans;
  {
    std::lock_guard lock(last.mutex);
    last_map = last.map.lock();
    last_json = last.json.lock();
    last_spans = last.spans;
  }
  if (last_map && last_json && last_map == map) return last_json;  // the very map: nothing changed
  auto spans = std::make_shared<CompactSpans>();
  Text json = last_map && last_json
                  ? text(compact_json_reusing(*map, *spans, last_map.get(), *last_json, last_spans.get()))
                  : text(compact_json_reusing(*map, *spans));
  std::lock_guard lock(last.mutex);
  last.map = map;
  last.json = json;
  last.spans = std::move(spans);
  return json;
}

}  // namespace

Result<Rescanned> rescan_observed(const std::filesystem::path& folder, const discover::Observer& observer) {
  // The server never changes a map: it shares the one the pipeline keeps for the next rescan.
  auto scanned = discover::discover_shared(folder, observer);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  std::string line = summary(scanned->stats);
  Text json = text_of(scanned->graph);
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
