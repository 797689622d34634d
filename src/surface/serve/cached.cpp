/*
 * Shows a stored analysis at once, then has it checked in the background. `open_cached` does
 * everything that can make the entry unusable before it takes the state's lock, so a false return
 * leaves the session untouched. Under the lock it cancels the running scan and installs the map
 * with its watcher as one step. The events and the delayed `refresh` come after the lock is
 * released.
 */
#include "surface/serve/cached.hpp"

#include <system_error>
#include <thread>

#include "surface/app/cache.hpp"
#include "surface/app/data.hpp"
#include "surface/app/folders.hpp"
#include "surface/serve/driven.hpp"
#include "surface/serve/refresh.hpp"
#include "surface/serve/scan.hpp"
#include "surface/serve/watch.hpp"
#include "core/i18n.hpp"
#include "core/map_file.hpp"

namespace tiravelon::serve {

std::string age_phrase(uint64_t age_ms) {
  constexpr uint64_t MINUTE = 60'000, HOUR = 3'600'000, DAY = 86'400'000;
  if (age_ms < MINUTE) return tr_text("il y a moins d'une minute");
  if (age_ms < HOUR) return trf("il y a {} min", age_ms / MINUTE);
  // Hours run up to 47; 172,800,000 ms is exactly two days and reads "2 jours", so "1 jours"
  // cannot appear.
  if (age_ms < 2 * DAY) return trf("il y a {} h", age_ms / HOUR);
  return trf("il y a {} jours", age_ms / DAY);
}

bool open_cached(const Handle& state, const std::filesystem::path& folder, const std::vector<std::string>& exclusions) {
  auto entry = app::cached_analysis(folder, exclusions);
  if (!entry) return false;
  auto map = read_graph(entry->second);
  if (!map) return false;
  uint64_t files = 0, repos = 0;
  for (const Node& n : map->nodes) {
    files += n.type == NodeType::file;
    repos += n.type == NodeType::repo;
  }
  auto loaded = scan_of(folder, std::move(*map), text(std::move(entry->second)), "");
  if (!loaded) return false;

  uint64_t generation;
  std::optional<Error> watch_failure;
  {
    auto guard = state->lock();
    if (guard->scanning) guard->scanning->cancel->store(true);
    guard->scanning.reset();
    // The watcher and the delayed check get this same number, tying both to the map installed
    // here.
    generation = guard->generation + 1;
    std::shared_ptr<void> watcher;
    if (auto watched = watch(folder, exclusions, state, generation)) {
      watcher = std::move(*watched);
    } else {
      watch_failure = std::move(watched.error());
    }
    install_map(*guard, folder, std::move(*loaded), generation, std::move(watcher));
    guard->progress = nullptr;
    guard->last_error.reset();
    restart_previews(*guard);
    ++guard->session_version;
    guard.notify_all();
  }
  app::remember(folder, files, repos);
  // A stored time later than the clock counts as age 0 instead of wrapping the unsigned
  // difference.
  const uint64_t now = app::now_ms();
  emit(state, "busy",
       trf("{} : carte reprise de l'analyse d'{}, vérification des changements…", app::display_name(folder),
           age_phrase(now > entry->first ? now - entry->first : 0)));
  if (watch_failure) report_watch_failure(state, *watch_failure);
  try {
    std::thread([state, folder, exclusions, generation] {
      std::this_thread::sleep_for(CHECK_DELAY);
      refresh(state, folder, exclusions, generation, tr_text("Vérification terminée"));
    }).detach();
  } catch (const std::system_error&) {
    // No check this time: the watcher still refreshes the map at the next change.
  }
  return true;
}

}  // namespace tiravelon::serve
