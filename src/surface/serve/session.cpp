/*
 * Renders the shared state as the session document and supplies the program's texts: version,
 * revision and product name. `session_json` copies what it needs out of the `State` it is given
 * and takes no lock itself; the window flag and the recent folders come from outside that state.
 * The version and name are built on first use and kept in static strings, so the views handed out
 * stay valid. `repo_paths` stands apart and reads just the graph and root passed to it.
 */
#include "surface/serve/session.hpp"

#include <nlohmann/json.hpp>

#include "surface/app/data.hpp"
#include "surface/app/folders.hpp"
#include "core/i18n.hpp"
#include "core/map_file.hpp"
#include "core/unicode.hpp"

#ifndef TIRAVELON_REVISION
#define TIRAVELON_REVISION "0000000"
#endif
#ifndef TIRAVELON_PRODUCT_NAME
#define TIRAVELON_PRODUCT_NAME ""
#endif

namespace tiravelon::serve {

std::string_view version_text() {
  // Keeps what follows the last space of `GENERATOR`. Without a space, `rfind` gives `npos`, and
  // adding 1 wraps to 0, so the whole text is kept.
  static const std::string VERSION = std::string(GENERATOR.substr(GENERATOR.rfind(' ') + 1)) + "-beta.1";
  return VERSION;
}

std::string_view build_revision() { return TIRAVELON_REVISION; }

std::string_view product_name() {
  static const std::string NAME = [] {
    std::string trimmed(unicode::trim(TIRAVELON_PRODUCT_NAME));
    return trimmed.empty() ? std::string("Tiravelon") : trimmed;
  }();
  return NAME;
}

std::string session_json(const State& state) {
  using nlohmann::json;
  json view = json::object();
  view["app"] = APP_MODE.load();
  view["ready"] = state.ready;
  view["generation"] = state.generation;
  if (state.ready) {
    view["root"] = app::plain(state.target);
    view["name"] = app::display_name(state.target);
  } else {
    view["root"] = nullptr;
    view["name"] = nullptr;
  }
  if (state.scanning) {
    const Pending& p = *state.scanning;
    json scanning = {{"name", app::display_name(p.folder)}, {"path", app::plain(p.folder)}};
    scanning["expected_files"] = p.expected_files ? json(*p.expected_files) : json(nullptr);
    view["scanning"] = std::move(scanning);
  } else {
    view["scanning"] = nullptr;
  }
  // Exceptions are off in this parse: malformed text gives a discarded value, which the next line
  // turns into null. A throw here would unwind through the caller's guard and end the process.
  view["progress"] = state.progress ? json::parse(*state.progress, nullptr, false) : json(nullptr);
  if (view["progress"].is_discarded()) view["progress"] = nullptr;
  view["error"] = state.last_error ? json(*state.last_error) : json(nullptr);
  // The recent folders belong to the window mode's data folder; outside it the list is empty.
  json recents = json::array();
  if (APP_MODE.load()) {
    for (const app::Recent& r : app::recents()) {
      recents.push_back({{"at", r.at}, {"files", r.files}, {"name", r.name}, {"path", app::plain(r.path)},
                         {"repos", r.repos}});
    }
  }
  view["recents"] = std::move(recents);
  // With the initial values the pair is [1, 0]: a first number above the latest means that there
  // is no frame yet.
  view["previews"] = json::array({state.first_preview, state.latest_preview});
  json steps = json::array();
  for (std::string_view label : STEP_LABELS) steps.push_back(std::string(tr(label)));
  view["steps"] = std::move(steps);
  view["version"] = std::string(version_text());
  view["revision"] = std::string(build_revision());
  return json_text(view, JsonLayout::compact);
}

std::vector<std::pair<std::string, std::filesystem::path>> repo_paths(const Graph& graph,
                                                                      const std::filesystem::path& root) {
  std::vector<std::pair<std::string, std::filesystem::path>> out;
  for (const Node& n : graph.nodes) {
    if (n.type != NodeType::repo) continue;
    auto it = n.attrs.find("path");
    if (it == n.attrs.end() || !it->second.is_string()) continue;
    out.emplace_back(n.id, root / it->second.get<std::string>());
  }
  return out;
}

}  // namespace tiravelon::serve
