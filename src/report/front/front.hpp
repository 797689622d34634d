#pragma once
// The front view of one front-end unit, as the people who use the application see it: its
// screens (client-side routes), the server calls each screen makes and the addresses they reach,
// the calls no screen reaches, and what the front end costs. Computed on demand from a map in
// memory and the unit's files on disk; the map is only read and no file is written.
//
// Typical use (the `front` command, and the local server's front route with its own folders):
//
//   auto dirs = front::repo_dirs(target, graph);
//   auto view = front::front_view(graph, dirs, "unit:shop:web");
//   if (view) print(front::to_json(*view, JsonLayout::pretty));

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "report/cost/cost.hpp"
#include "report/front/records.hpp"
#include "core/error.hpp"
#include "core/graph.hpp"
#include "core/map_file.hpp"
#include "discover/front/front.hpp"

namespace tiravelon::front {

/// The front view of one unit.
struct FrontView {
  std::string unit;                ///< the unit id the view was asked for
  std::string name;                ///< the unit's name
  std::string repo;                ///< the unit's repository id; empty when it has none
  std::vector<std::string> kinds;  ///< distinct rule ids of the screens, sorted
  std::vector<Screen> screens;
  std::vector<Group> groups;        ///< by ascending key
  std::vector<SiteOut> sites;
  std::vector<Address> addresses;   ///< most called first
  std::vector<uint64_t> unattributed;  ///< sites no screen makes, ascending
  uint64_t files_read = 0;          ///< front files actually read
  cost::Cost cost;
  /// The lines to print on standard error, one per router file left out because its parse ran
  /// past its work budget, worded as a scan words them; not part of the document.
  std::vector<std::string> notes;
  friend bool operator==(const FrontView&, const FrontView&) = default;
};

/// Repository node id to its folder on disk.
using RepoDirs = std::map<std::string, std::filesystem::path>;

/// The folder of every repository node of `graph` whose "path" attribute is a text, joined to
/// `target` (an absolute path stands for itself). Reads no file.
RepoDirs repo_dirs(const std::filesystem::path& target, const Graph& graph);

/// Largest recorded size of a front file that the view reads; a larger one is never opened.
inline constexpr uint64_t MAX_FRONT_FILE = 2'000'000;

/// The front view of the unit whose node id is `unit`, reading its files from the folder that
/// `dirs` gives for its repository. Fails with "unité inconnue : {unit}" or "dossier du repo
/// introuvable : {repo}" (French in every language). Runs on the caller's thread, but for the
/// parses of the router files (`routes`).
Result<FrontView> front_view(const Graph& graph, const RepoDirs& dirs, std::string_view unit);

/// The front views of several units of one map, each the same as `front_view` gives: what they
/// share is gathered once (the unit nodes, each unit's file nodes, the import links of each
/// file) and each repository's history is read at the first view that needs it, so that a view
/// costs what its own unit holds. Borrows `graph` and `dirs`, which must outlive it; for one
/// state of the map and the repositories, one view at a time.
class Views {
 public:
  Views(const Graph& graph, const RepoDirs& dirs);
  Result<FrontView> view(std::string_view unit);

 private:
  const RepoDirs& dirs_;
  std::unordered_map<std::string_view, const Node*> units_;  ///< the first unit node of each id
  std::unordered_map<std::string_view, std::vector<const Node*>> unit_files_;  ///< file nodes by unit, in map order
  std::unordered_map<std::string_view, std::vector<const Edge*>> imports_from_;  ///< import links by source, in map order
  cost::Histories histories_;
};

/// The JSON document of a view: every key, in declaration order, null for an absent text.
std::string to_json(const FrontView& view, JsonLayout layout);
/// `front_view` written as its JSON document in `layout` (the local server sends it compact).
Result<std::string> front_json(const Graph& graph, const RepoDirs& dirs, std::string_view unit, JsonLayout layout);
/// The French Markdown summary of a view: screens by group, then the cost block.
std::string summary_markdown(const FrontView& view);

// ---- Stages of the view, for the view itself and its tests ----

/// A set of file indices.
using IndexSet = std::set<size_t>;

/// What the view knows of the imports between the unit's front files.
struct ImportIndex {
  std::span<const SourceFile> files;
  std::span<const IndexSet> importers;        ///< per file, the files importing it
  std::span<const ImportBindings> bindings;   ///< per file, its import bindings (empty for non-sources)
  const std::map<std::pair<size_t, uint64_t>, size_t>* resolved = nullptr;  ///< (file, import line) → file
  /// The file the import at `line` of `file` leads to.
  std::optional<size_t> resolve(size_t file, uint64_t line) const;
};

/// The files that use the declaration `name` of `file` (none: the file itself), following
/// exported names through importers and logic modules up to three levels below `depth` 0.
IndexSet users_of(const ImportIndex& index, size_t file, std::optional<std::string_view> name, uint8_t depth);
/// Whether a path names a logic module (plain script, hook, utility) rather than a view.
bool is_logic(std::string_view path);

/// The screens of a unit with what the later stages need of them.
struct Screens {
  std::vector<Screen> screens;                   ///< with empty `sites`
  std::vector<std::vector<size_t>> screen_roots; ///< per screen, its root files
  std::vector<IndexSet> reach;                   ///< per screen, the files it reaches
  IndexSet entry_files;                          ///< files that declare routes in code
};

/// Turns the routes found in `files` into screens: full paths, roots, names, groups and reach.
Screens build_screens(std::span<const Route> routes, std::span<const SourceFile> files,
                      std::span<const IndexSet> imports, const Resolve& resolve);
/// The screen groups, by ascending key, each with its screens in order.
std::vector<Group> group_screens(std::span<const Screen> screens);
/// The readable name a root file's path gives a screen ("Accueil" when it says nothing).
std::string name_from_path(std::string_view path);
/// The group key of a client path: its first plain segment, "accueil" when none.
std::string group_key(std::string_view path);

/// The call sites with the screens that make them.
struct Attributed {
  std::vector<SiteOut> sites;
  std::vector<uint64_t> unattributed;
  std::vector<Address> addresses;
};

/// Decides which screens make each call site (filling each screen's `sites`), marks shared and
/// common calls and gathers the calls by server address.
Attributed attribute_sites(std::span<const Site> sites, std::span<Screen> screens,
                           std::span<const std::vector<size_t>> screen_roots, std::span<const IndexSet> reach,
                           const ImportIndex& index);

}  // namespace tiravelon::front
