#include "surface/serve/lang.hpp"

#include <cstdio>
#include <system_error>
#include <thread>

#include "surface/app/data.hpp"
#include "surface/serve/refresh.hpp"
#include "surface/serve/scan.hpp"
#include "platform/browser.hpp"

namespace tiravelon::serve {

void set_lang(const Handle& state, Lang lang) {
  if (lang == tiravelon::lang()) return;
  tiravelon::set_lang(lang);
  if (APP_MODE.load()) app::save_lang(lang == Lang::en);
  auto guard = state->lock();
  guard->answers.clear();
  if (!guard->ready) return;
  // The guide is replaced under the lock, so that no request sees the new version with the old
  // guide; the new one is made in the new language when first asked for.
  guard->analysis = analysis_soon(guard->map);
  make_analysis_soon(*guard);
  ++guard->graph_version;
  guard.notify_all();
  std::filesystem::path folder = guard->target;
  uint64_t generation = guard->generation;
  guard.unlock();
  std::vector<std::string> exclusions = APP_MODE.load() ? app::scope(folder) : std::vector<std::string>{};
  try {
    std::thread([state, folder = std::move(folder), exclusions = std::move(exclusions), generation] {
      refresh(state, folder, exclusions, generation, tr_text("Langue changée"));
    }).detach();
  } catch (const std::system_error&) {
    // No thread for the rescan: the guide is already in the new language, the map's own texts
    // follow at the next rescan.
  }
}

void open_browser(std::string_view url) {
  if (auto ok = platform::open_browser(url); !ok) {
    std::fprintf(stderr, "tiravelon: navigateur non ouvert : %s\n", ok.error().display().c_str());
  }
}

}  // namespace tiravelon::serve
