/*
 * Opens the interface in a browser window and turns the user's gestures into folder paths. A
 * drop's body passes through read_dropped into a Dropped, which locate looks for on disk:
 * search_roots lists the places, and same_entries confirms a candidate by its listing. pick_folder
 * instead runs an external dialog and takes the path from its output. Nothing is kept in memory
 * between calls, but results depend on the environment, and the search also on the stored recent
 * folders.
 */
#include "surface/app/window.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "surface/app/data.hpp"
#include "surface/serve/lang.hpp"
#include "surface/serve/session.hpp"
#include "surface/serve/state.hpp"
#include "core/i18n.hpp"
#include "core/json_read.hpp"
#include "platform/browser.hpp"
#include "platform/process.hpp"
#include "platform/known_folders.hpp"
#include "platform/system.hpp"

namespace tiravelon::app {

namespace {

using json = nlohmann::json;
using serve::error_text;

/// Most listing entries one search reads, all places together.
constexpr size_t LISTING_BUDGET = 4000;
/// Most folders one search answers.
constexpr size_t MOST_FOUND = 4;

constexpr std::string_view HOME_PLACES[] = {
    "source/repos", "source", "repos", "Repos", "dev", "Dev", "code", "Code", "src", "projects", "Projects",
    "projets", "Projets", "work", "git", "Git", "GitHub", "Documents", "Documents/GitHub",
    "Documents/Visual Studio 2022/Projects", "Documents/Visual Studio 2019/Projects", "Desktop", "Bureau",
    "Downloads", "Téléchargements"};

constexpr std::string_view ROOT_PLACES[] = {"dev",      "Dev", "src",  "source", "repos", "Repos",  "projects",
                                            "Projets", "git", "code", "work",   "TFS",   "Sources"};

// The error-code overload makes a missing or unreadable path answer false instead of throwing;
// links are followed.
bool is_dir(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

// The order is a ranking: locate spends its budget from the front and keeps the earliest finds, so
// home comes first, then the surroundings of recent folders, then the file-system root. Places may
// be absent or repeated here; locate filters them.
std::vector<std::filesystem::path> search_roots() {
  std::vector<std::filesystem::path> roots;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    std::filesystem::path h(home);
    roots.push_back(h);
    for (std::string_view rel : HOME_PLACES) roots.push_back(h / std::string(rel));
  }
  for (const Recent& r : recents()) {
    // A recent "/home/u/dev/app" adds "/home/u/dev" and "/home/u", so its siblings and the folders
    // beside its parent are reached. The test below stops at "/", which has no parent of its own
    // to add.
    std::filesystem::path parent = r.path.parent_path();
    roots.push_back(parent);
    if (parent.has_relative_path()) roots.push_back(parent.parent_path());
  }
  // The file-system root stands where a system with drives lists its drive roots.
  std::filesystem::path top("/");
  roots.push_back(top);
  for (std::string_view name : ROOT_PLACES) roots.push_back(top / std::string(name));
  return roots;
}

}  // namespace

std::vector<std::string> window_arguments(std::string_view address, const std::filesystem::path& profile) {
  const std::string name(serve::product_name());
  return {fmt::format("--app={}", address),
          fmt::format("--user-data-dir={}", platform::to_utf8(profile)),
          "--window-size=1440,900",
          "--no-first-run",
          "--no-default-browser-check",
          "--disable-sync",
          fmt::format("--class={}", name),
          fmt::format("--window-name={}", name)};
}

Result<void> open_window(std::string_view address) {
  std::string program;
  if (const char* chosen = std::getenv("TIRAVELON_BROWSER"); chosen != nullptr && *chosen != '\0') {
    // The whole value becomes the program name; it is not split at spaces, so it cannot carry
    // extra arguments.
    program = chosen;
  } else {
    for (std::string_view candidate : WINDOW_BROWSERS) {
      if (auto found = platform::find_program(candidate)) {
        program = found->native();
        break;
      }
    }
  }
  if (program.empty()) {
    serve::open_browser(address);
    return {};
  }
  std::filesystem::path profile;
  if (auto dir = data_dir()) {
    profile = *dir / "fenetre";
    platform::create_private_dirs(profile);  // the browser makes it itself when this fails
  }
  std::vector<std::string> argv{program};
  for (std::string& a : window_arguments(address, profile)) argv.push_back(std::move(a));
  if (auto started = platform::spawn_detached(argv); !started) {
    // The cause alone: the launcher's own context would repeat the program's name.
    return std::unexpected(Error(started.error().chain().back()).context(fmt::format("lancement de {}", program)));
  }
  return {};
}

std::optional<Dropped> read_dropped(std::string_view body) {
  auto value = read_json(body, RepeatedKeys::refused);
  if (!value) return std::nullopt;
  const json *name, *entries;
  if (value->is_object()) {
    // Presence is tested first because operator[] on a mutable object would insert a null for a
    // missing key.
    if (!value->contains("name") || !value->contains("entries")) return std::nullopt;
    name = &(*value)["name"], entries = &(*value)["entries"];
  } else if (value->is_array() && value->size() == 2) {
    name = &(*value)[0], entries = &(*value)[1];
  } else {
    return std::nullopt;
  }
  if (!name->is_string() || !entries->is_array()) return std::nullopt;
  Dropped d{name->get<std::string>(), {}};
  for (const json& e : *entries) {
    // One entry that is not a string refuses the whole drop: skipping it would leave a shorter
    // list that could match a different folder.
    if (!e.is_string()) return std::nullopt;
    d.entries.push_back(e.get<std::string>());
  }
  return d;
}

bool same_entries(const std::filesystem::path& folder, const std::vector<std::string>& names) {
  std::vector<std::string> found;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return false;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    found.push_back(platform::to_utf8(it->path().filename()));
    // Stops at the first entry too many, so a huge folder costs at most names.size() + 1 reads.
    if (found.size() > names.size()) return false;
  }
  // A failed increment also ends the loop; without this test a partial listing could pass for the
  // complete one.
  if (ec) return false;
  std::vector<std::string> wanted = names;
  // Sorting both sides makes the order irrelevant while repeated names still count.
  std::sort(found.begin(), found.end());
  std::sort(wanted.begin(), wanted.end());
  return found == wanted;
}

std::vector<std::filesystem::path> locate(const Dropped& dropped) {
  const std::string& name = dropped.name;
  // The name is appended to each root, so a separator or ".." would lead out of the searched
  // places. An empty entry list would match every empty folder of that name.
  if (name.empty() || name == ".." || name.find_first_of("/\\") != std::string::npos || dropped.entries.empty()) {
    return {};
  }
  std::vector<std::filesystem::path> roots;
  for (auto& r : search_roots()) {
    if (!is_dir(r)) continue;
    // Compares with the last kept root only; a repeat further on is searched again and its finds
    // are merged below.
    if (!roots.empty() && same_path(roots.back(), r)) continue;
    roots.push_back(std::move(r));
  }
  // One budget serves all roots in turn. Once it is spent, the remaining roots still get the
  // direct check of root / name, but their subfolders are no longer listed.
  size_t budget = LISTING_BUDGET;
  std::vector<std::filesystem::path> finds;
  auto consider = [&](const std::filesystem::path& candidate) {
    if (is_dir(candidate) && same_entries(candidate, dropped.entries)) finds.push_back(candidate);
  };
  for (const auto& root : roots) {
    consider(root / name);
    std::error_code ec;
    std::filesystem::directory_iterator it(root, ec);
    for (; !ec && budget > 0 && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      --budget;
      std::error_code kind_ec;
      // Linked subfolders are not entered; an entry whose kind cannot be read is passed over too.
      if (it->is_symlink(kind_ec) || !it->is_directory(kind_ec)) continue;
      consider(it->path() / name);
    }
  }
  std::vector<std::filesystem::path> out;
  for (auto& f : finds) {
    std::error_code ec;
    // Resolving links gives a folder reached by two routes one spelling, so it is answered once.
    // When that fails the path is kept as found.
    std::filesystem::path c = std::filesystem::canonical(f, ec);
    if (ec) c = f;
    if (std::none_of(out.begin(), out.end(), [&](const auto& kept) { return same_path(kept, c); })) {
      out.push_back(std::move(c));
    }
  }
  // Cut after the merge, so that duplicates do not take up any of the four places.
  if (out.size() > MOST_FOUND) out.resize(MOST_FOUND);
  return out;
}

Picked pick_folder(const std::optional<std::filesystem::path>& start) {
  auto unavailable = [](std::string message) { return Picked{Picked::Outcome::unavailable, {}, std::move(message)}; };
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  // Tested before looking for a dialog, since neither could show without a display; a variable set
  // to nothing counts as unset.
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return unavailable(tr_text("aucun affichage pour le sélecteur de dossier"));
  // The title stays French: it is the dialog's own text, not a translated message.
  const std::string title = "Dossier à cartographier";
  const bool from = start && !start->empty();
  std::vector<std::string> argv;
  if (platform::find_program("zenity")) {
    argv = {"zenity", "--file-selection", "--directory", "--title=" + title};
    // Appending "" adds a trailing separator: "/home/u/dev" becomes "/home/u/dev/", which makes
    // zenity open inside the folder rather than in its parent.
    if (from) argv.push_back("--filename=" + (*start / "").native());
  } else if (platform::find_program("kdialog")) {
    argv = {"kdialog", "--title", title, "--getexistingdirectory"};
    // The start folder is the value of --getexistingdirectory, so it must come right after it, at
    // the end.
    if (from) argv.push_back(start->native());
  } else {
    return unavailable(tr_text("ni zenity ni kdialog n'est installé"));
  }
  auto ran = platform::run_capture(argv);
  if (!ran) return unavailable(error_text(ran.error()));
  std::string out = std::move(ran->out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // Status 0 with no path left after trimming falls through to the next test and counts as a
  // cancel, the default outcome of Picked.
  if (ran->status == 0 && !out.empty()) return Picked{Picked::Outcome::chosen, std::filesystem::path(out), {}};
  // Both dialogs close with status 1 when the user cancels; anything else is a failure.
  if (ran->status == 0 || ran->status == 1) return Picked{};
  return unavailable(trf("le sélecteur de dossier a échoué (code {})", ran->status));
}

}  // namespace tiravelon::app
