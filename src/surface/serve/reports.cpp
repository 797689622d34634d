// The report routes: change impact, paths between two elements, the audit report, the front
// view of a front-end unit, the history of one repository, the references common to every
// repository and the comparison of two states of the target. Each takes what it needs of the
// state under the lock and computes without it.

#include <cstdio>
#include <memory>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "surface/app/data.hpp"
#include "report/explore/explore.hpp"
#include "report/front/front.hpp"
#include "report/insight/insights.hpp"
#include "surface/serve/answers.hpp"
#include "surface/serve/http.hpp"
#include "core/i18n.hpp"
#include "core/map_file.hpp"
#include "core/text.hpp"
#include "platform/interrupt.hpp"
#include "platform/system.hpp"

namespace tiravelon::serve {

namespace {

// The guard is a temporary that lives until the shared pointer has been copied, so the lock is
// given back as the function returns. The caller's copy keeps its map alive even if install() puts
// another in its place meanwhile.
std::shared_ptr<const Graph> loaded_map(const Handle& state) { return state->lock()->map; }

}  // namespace

Result<void> get_impact(Call& c) {
  auto map = loaded_map(c.state);
  auto impact = explore::impact_of(*map, c.request.param("target"));
  // A target that gives no impact is answered to the client without a log line; the log gets a
  // line once there is a result to count.
  if (!impact) return answer_error(c.connection, error_text(impact.error()));
  std::string json = explore::to_json(*impact, JsonLayout::compact);
  emit(c.state, "info",
       trf("Impact de {} : {}", impact->name,
           labelled(impact->hits.size(), "unité touchée", "unités touchées")));
  return answer_json(c.connection, json);
}

Result<void> get_path(Call& c) {
  auto map = loaded_map(c.state);
  const std::string_view from = c.request.param("from"), to = c.request.param("to");
  // The mode "flux" selects flows() and ignores `code`; every other value, an absent one included,
  // selects paths(). There `code` counts as set for "1" alone, so `code=true` is the same as
  // leaving it out.
  auto found = c.request.param("mode") == "flux" ? explore::flows(*map, from, to)
                                                 : explore::paths(*map, from, to, c.request.param("code") == "1");
  if (!found) return answer_error(c.connection, error_text(found.error()));
  std::string json = explore::to_json(*found, JsonLayout::compact);
  emit(c.state, "info",
       trf("Parcours {} → {} : {}", found->from_name, found->to_name,
           labelled(found->routes.size(), "chemin", "chemins")));
  return answer_json(c.connection, json);
}

Result<void> get_front(Call& c) {
  const std::string unit(c.request.param("unit"));
  // The prefix keeps these entries apart from other answers that may share the cache.
  const std::string key = "front:" + unit;
  std::shared_ptr<const Graph> map;
  front::RepoDirs dirs;
  uint64_t version;
  {
    // Map, folders and version are copied under one lock so that they describe the same moment.
    // Read separately, a rescan could slip between them and pair one map with the version of
    // another.
    auto guard = c.state->lock();
    if (Text cached = cached_answer(*guard, key)) {
      // Given back before the write, since a slow client can hold a write up for as long as the
      // write timeout. `cached` shares ownership of the text, which therefore outlives its removal
      // from the cache.
      guard.unlock();
      return answer_json(c.connection, *cached);
    }
    map = guard->map;
    dirs = guard->repos;
    version = guard->graph_version;
  }
  platform::Stopwatch clock;
  auto view = front::front_view(*map, dirs, unit);
  if (!view) return answer_error(c.connection, error_message(view.error()));
  for (const std::string& note : view->notes) std::fputs(note.c_str(), stderr);
  Text json = text(front::to_json(*view, JsonLayout::compact));
  // A unit without screens is answered and cached like the others, but leaves no log line.
  if (!view->screens.empty()) {
    emit(c.state, "info",
         trf("Écrans de {} : {}, {}, {} ms", view->name, labelled(view->screens.size(), "écran", "écrans"),
             labelled(view->sites.size(), "appel au serveur", "appels au serveur"), clock.elapsed_ms()));
  }
  {
    auto guard = c.state->lock();
    // Stored only for the map it was made from: an answer of a map replaced meanwhile is sent
    // to its requester and forgotten.
    if (guard->graph_version == version && guard->map == map) {
      // Drops what other maps left behind before adding this answer, so the cache holds entries of
      // the current map and version alone.
      std::erase_if(guard->answers, [&](const auto& entry) {
        return entry.second.graph_version != version || entry.second.map != map;
      });
      guard->answers[key] = CachedAnswer{version, map, json};
    }
  }
  return answer_json(c.connection, *json);
}

Result<void> get_history(Call& c) {
  std::shared_ptr<const Graph> map;
  std::filesystem::path target;
  {
    auto guard = c.state->lock();
    // Taken together, so that the repository is looked up in the map that belongs to this target.
    map = guard->map;
    target = guard->target;
  }
  auto folder = explore::repo_folder(*map, target, c.request.param("repo"));
  if (!folder) return answer_error(c.connection, error_text(folder.error()));
  // Looked up in the query itself rather than through param(), so that history_limit() can tell an
  // absent limit (nullopt) from one given as an empty text.
  auto limit_param = c.request.query.find("limit");
  const uint64_t limit = explore::history_limit(
      limit_param == c.request.query.end() ? std::nullopt : std::optional<std::string_view>(limit_param->second));
  auto history = explore::history(*folder, limit);
  if (!history) return answer_error(c.connection, error_text(history.error()));
  return answer_json(c.connection, explore::to_json(*history, JsonLayout::compact));
}

Result<void> get_refs(Call& c) {
  std::vector<std::filesystem::path> folders;
  {
    // The folders are copied out so that the lock is free while common_refs() works on them.
    auto guard = c.state->lock();
    for (const auto& [id, folder] : guard->repos) folders.push_back(folder);
  }
  nlohmann::json names = explore::common_refs(folders);
  return answer_json(c.connection, json_text(names, JsonLayout::compact));
}

Result<void> get_diff(Call& c) {
  // One comparison runs at a time. The slot is taken first and held until this function returns,
  // so it also covers the writing of the answer; a second request is told at once that one is
  // running instead of waiting.
  Slot diffs(DIFFS, 1);
  if (!diffs.held()) return answer_busy(c.connection, tr("une comparaison est déjà en cours"));
  std::shared_ptr<const Graph> map;
  std::filesystem::path target;
  {
    auto guard = c.state->lock();
    if (!guard->ready) {
      guard.unlock();
      return answer_error(c.connection, tr("aucune carte chargée"));
    }
    map = guard->map;
    target = guard->target;
  }
  const std::string base(c.request.param("base"));
  const std::string head_param(c.request.param("head"));
  // A revision is never read as an option of the version-control tool.
  for (const std::string& rev : {base, head_param}) {
    // With `head=--all` the request ends here, before any comparison starts. An empty head passes
    // this test and gets its meaning below.
    if (rev.starts_with('-')) return answer_error(c.connection, "révision invalide : " + rev);
  }
  std::optional<std::string_view> head;
  // An empty head stays nullopt and stands for the working tree, as the log line below names it.
  // The view points into `head_param`, which must therefore outlive the comparison.
  if (!head_param.empty()) head = head_param;
  explore::DiffScope scope;
  if (std::string_view repos = c.request.param("repos"); !repos.empty()) {
    std::set<std::string> names;
    // `repos=api,web` selects the set {api, web}, and a name given twice counts once. Without the
    // parameter the selection is left as DiffScope sets it.
    for (std::string_view name : split(repos, ',')) names.emplace(name);
    scope.selection = std::move(names);
  }
  if (APP_MODE.load()) scope.excluded = app::scope(target);
  // The client that left no longer waits for the answer, and a server asked to stop ends once
  // its comparisons are gone: either stops the comparison.
  platform::Connection& connection = c.connection;
  // This callback and the log one below capture references to this call's connection and state, so
  // neither may be kept after the call has returned.
  scope.cancel = [&connection] { return platform::interrupted() || connection.peer_closed(); };
  const Handle& state = c.state;
  scope.log = [&state](std::string_view message) { emit(state, "busy", message); };

  platform::Stopwatch clock;
  emit(state, "busy", trf("Comparaison {} → {} lancée", base, head ? head_param : tr_text("arbre de travail")));
  auto diff = explore::diff_from(target, *map, base, head, scope);
  if (!diff) {
    // The same text goes to the log and to the client, so both show one cause.
    const std::string chain = error_text(diff.error());
    emit(state, "error", trf("Comparaison interrompue : {}", chain));
    return answer_error(c.connection, chain);
  }
  std::string json = explore::to_json(*diff, JsonLayout::compact);
  emit(state, "done",
       trf("Comparaison terminée en {} s", fmt::format("{:.1f}", static_cast<float>(clock.elapsed_ms()) / 1000.0f)));
  return answer_json(c.connection, json);
}

Result<void> get_report(Call& c) {
  auto map = loaded_map(c.state);
  // The date is that of the request, unlike the reading guide's, which stays the day its map was
  // made. Two reports of one map may thus carry different dates.
  return respond(c.connection, "200 OK", "text/markdown; charset=utf-8", explore::report(*map, insight::today()));
}

}  // namespace tiravelon::serve
