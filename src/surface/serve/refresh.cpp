#include "surface/serve/refresh.hpp"

#include <cstdio>

#include "surface/serve/scan.hpp"
#include "core/i18n.hpp"

namespace tiravelon::serve {

void refresh(const Handle& state, const std::filesystem::path& folder, const std::vector<std::string>& exclusions,
             uint64_t generation, const std::string& reason) {
  // No progress function: a silent refresh makes no progress views of the map.
  discover::Observer observer;
  observer.cancelled = [&state, generation] { return state->lock()->generation != generation; };
  observer.exclude = exclusions;
  observer.live = false;

  auto rescanned = rescan_observed(folder, observer);
  if (!rescanned) {
    if (rescanned.error().is_cancelled()) return;
    const std::string chain = error_text(rescanned.error());
    std::fprintf(stderr, "tiravelon: nouveau scan impossible : %s\n", chain.c_str());
    emit(state, "error", "Nouvelle analyse impossible : " + chain);
    return;
  }
  LoadedMap& loaded = rescanned->loaded;
  {
    auto guard = state->lock();
    if (guard->generation != generation) return;
    if (*guard->graph_json == *loaded.graph_json) {
      guard.unlock();
      emit(state, "done", trf("{}, carte inchangée ({})", reason, loaded.summary));
      return;
    }
    std::string line = loaded.summary;
    // The map it replaces goes once the new one is served: freeing a large map takes long
    // enough to be felt, and nobody waits for it. So do its guide and cached answers, whose
    // freeing under the lock took a large tree's edit several milliseconds.
    const std::shared_ptr<const Graph> replaced = std::move(guard->map);
    const Text replaced_json = std::move(guard->graph_json);
    const std::shared_ptr<Analysis> replaced_analysis = std::move(guard->analysis);
    const auto replaced_answers = std::move(guard->answers);
    // The target, readiness, generation and any running scan stay as they are.
    install(*guard, std::move(loaded));
    ++guard->graph_version;
    guard.notify_all();
    guard.unlock();
    std::fprintf(stderr, "tiravelon: carte mise à jour, %s\n", line.c_str());
    emit(state, "done", trf("Carte mise à jour : {}", line));
  }
}

}  // namespace tiravelon::serve
