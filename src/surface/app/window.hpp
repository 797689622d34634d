#pragma once
// The desktop window and the ways the user names a folder to map in it: the browser window of
// its own, the system's folder picker, and the search for a folder dropped onto the page (the
// page knows only the folder's name and the names of its entries).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace tiravelon::app {

/// The browser programs tried for the window, in order, when TIRAVELON_BROWSER is not set.
inline constexpr std::string_view WINDOW_BROWSERS[] = {"chromium", "google-chrome", "microsoft-edge"};

/// The arguments that open `address` in an application window with the profile `profile`.
std::vector<std::string> window_arguments(std::string_view address, const std::filesystem::path& profile);

/// Opens `address` in a window of its own: the program named by TIRAVELON_BROWSER, else the
/// first of WINDOW_BROWSERS on PATH, started with `window_arguments` and a profile in the data
/// folder; with neither, the default browser. A program that cannot be started is the error
/// "lancement de {program}" above the system's error, and no other is tried.
Result<void> open_window(std::string_view address);

/// A folder dropped onto the page: its name and the names of its entries.
struct Dropped {
  std::string name;
  std::vector<std::string> entries;
};

/// The body of a drop: an object with "name" and "entries" (once each; others ignored), or the
/// array of the two; white space around it allowed.
std::optional<Dropped> read_dropped(std::string_view body);

/// Whether the entry names of `folder` are exactly `names` (any order, repeats counted, byte
/// for byte); false when it cannot be listed.
bool same_entries(const std::filesystem::path& folder, const std::vector<std::string>& names);

/// The folders named `dropped.name` whose entries are exactly `dropped.entries`, found directly
/// in or one folder below the likely places (the home and its usual project folders, the
/// parents of recent folders, the usual project folders of the file-system root), reading at
/// most 4000 listing entries; at most 4, canonical, in the order found.
std::vector<std::filesystem::path> locate(const Dropped& dropped);

/// What the folder picker gave.
struct Picked {
  enum class Outcome { chosen, cancelled, unavailable } outcome = Outcome::cancelled;
  std::filesystem::path folder;  ///< when chosen
  std::string message;           ///< why, when unavailable
};

/// Shows the system's folder picker titled "Dossier à cartographier", opened in `start` when
/// given; blocks until it closes.
Picked pick_folder(const std::optional<std::filesystem::path>& start);

}  // namespace tiravelon::app
