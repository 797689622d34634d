// The driver of the front view: the unit and its folder, the unit's files read once, the import
// index from the map's links, then routes, screens, call sites, groups and cost in that order.
// What the views of one map share (the nodes and links by unit and file, each repository's
// history) is gathered once for all of them.
#include <fmt/format.h>

#include "report/front/front.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/code/budget.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "platform/filesystem.hpp"

namespace tiravelon::front {

namespace {

/// Largest resource file (message bundle, page, project file) that the view reads: far beyond
/// any real one, so that a planted giant cannot exhaust memory.
constexpr uint64_t MAX_RESOURCE_FILE = 64u << 20;

/// The path part of a file node id: everything after its second ":".
std::string_view path_of_id(std::string_view id) {
  size_t first = id.find(':');
  if (first == std::string_view::npos) return {};
  size_t second = id.find(':', first + 1);
  if (second == std::string_view::npos) return {};
  return id.substr(second + 1);
}

/// Whether a relative path is made of plain names only, so that joining it to the repository
/// folder stays inside that folder.
bool plain_relative(std::string_view path) {
  if (path.empty()) return false;
  for (std::string_view piece : split(path, '/')) {
    if (piece.empty() || piece == "." || piece == ".." || piece.find('\\') != std::string_view::npos ||
        piece.find('\0') != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool is_front_file(std::string_view path, std::string_view name) {
  return is_front_source(path) || name == "package.json" || name.starts_with("svelte.config.");
}

bool is_resource_file(std::string_view name) {
  if (name == "index.html" || name == "angular.json" || name == "project.json") return true;
  if (name.starts_with("tsconfig") && name.ends_with(".json")) return true;
  if (!name.ends_with(".properties")) return false;
  // The default bundle and the French ones; other locales carry no label we show.
  const std::string_view stem = name.substr(0, name.size() - std::string_view(".properties").size());
  return stem.empty() || stem.find('_') == std::string_view::npos || stem.ends_with("_fr") || stem.ends_with("_fr_FR");
}

/// The recorded size of a file node, when it is a non-negative integer.
std::optional<uint64_t> recorded_bytes(const Node& n) {
  auto it = n.attrs.find("bytes");
  if (it == n.attrs.end()) return std::nullopt;
  if (it->second.is_number_unsigned()) return it->second.get<uint64_t>();
  if (it->second.is_number_integer() && it->second.get<int64_t>() >= 0) return it->second.get<uint64_t>();
  return std::nullopt;
}

/// The text of a file, or nothing when it cannot be read, is larger than `cap` or is not UTF-8.
std::optional<std::string> read_text(const std::filesystem::path& dir, std::string_view path, uint64_t cap) {
  auto bytes = platform::real_file_system().read(dir / std::filesystem::path(std::string(path)), false, cap);
  if (!bytes || !unicode::is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

Views::Views(const Graph& graph, const RepoDirs& dirs) : dirs_(dirs) {
  for (const Node& n : graph.nodes) {
    if (n.type == NodeType::unit) {
      units_.try_emplace(n.id, &n);
    } else if (n.type == NodeType::file && n.parent) {
      unit_files_[*n.parent].push_back(&n);
    }
  }
  for (const Edge& e : graph.edges) {
    if (e.type == EdgeType::imports) imports_from_[e.source].push_back(&e);
  }
}

Result<FrontView> Views::view(std::string_view unit) {
  auto unit_it = units_.find(unit);
  if (unit_it == units_.end()) return fail("unité inconnue : {}", unit);
  const Node* unit_node = unit_it->second;
  const std::string repo = unit_node->parent.value_or("");
  auto dir_it = dirs_.find(repo);
  if (dir_it == dirs_.end()) return fail("dossier du repo introuvable : {}", repo);
  const std::filesystem::path& dir = dir_it->second;

  static const std::vector<const Node*> NO_FILES;
  auto files_it = unit_files_.find(unit);
  std::vector<SourceFile> files;
  std::vector<const std::string*> node_ids;
  std::vector<SourceFile> resources;
  for (const Node* node : files_it == unit_files_.end() ? NO_FILES : files_it->second) {
    const Node& n = *node;
    const std::string_view path = path_of_id(n.id);
    if (!plain_relative(path)) continue;
    const std::string_view name = file_name(path);
    if (is_front_file(path, name)) {
      if (auto size = recorded_bytes(n); size && *size > MAX_FRONT_FILE) continue;
      if (auto text = read_text(dir, path, MAX_FRONT_FILE)) {
        files.emplace_back(std::string(path), std::move(*text));
        node_ids.push_back(&n.id);
      }
    } else if (is_resource_file(name)) {
      if (auto text = read_text(dir, path, MAX_RESOURCE_FILE)) resources.emplace_back(std::string(path), std::move(*text));
    }
  }

  const size_t count = files.size();
  std::map<std::string_view, size_t> file_index;
  for (size_t i = 0; i < count; ++i) file_index.emplace(*node_ids[i], i);
  std::vector<IndexSet> imports(count), importers(count);
  std::map<std::pair<size_t, uint64_t>, size_t> resolved;
  // The links of each importing file in map order: a later link's line overrides an earlier one.
  for (const auto& [id, s] : file_index) {
    auto from = imports_from_.find(id);
    if (from == imports_from_.end()) continue;
    for (const Edge* e : from->second) {
      auto t = file_index.find(e->target);
      if (t == file_index.end()) continue;
      imports[s].insert(t->second);
      importers[t->second].insert(s);
      for (const Evidence& ev : e->evidence) resolved[{s, ev.line}] = t->second;
    }
  }
  const Resolve resolve = [&resolved](size_t file, uint32_t line) -> std::optional<size_t> {
    auto it = resolved.find({file, line});
    if (it == resolved.end()) return std::nullopt;
    return it->second;
  };

  std::vector<endpoints::Input> inputs;
  inputs.reserve(count);
  for (const SourceFile& f : files) inputs.push_back(endpoints::Input{f.first, f.second});
  std::vector<size_t> given_up;
  const std::vector<Route> found_routes = routes(inputs, &given_up);
  const std::vector<Site> found_sites = sites(inputs, resolve);

  Screens screens = build_screens(found_routes, files, imports, resolve);

  std::vector<ImportBindings> bindings(count);
  for (size_t i = 0; i < count; ++i) {
    if (is_front_source(files[i].first)) bindings[i] = import_bindings(script_view(files[i].first, files[i].second));
  }
  const ImportIndex index{files, importers, bindings, &resolved};
  Attributed attributed = attribute_sites(found_sites, screens.screens, screens.screen_roots, screens.reach, index);

  FrontView view;
  view.groups = group_screens(screens.screens);
  cost::CostInput input;
  input.dir = dir.string();
  input.histories = &histories_;
  input.files = files;
  input.imports = imports;
  input.importers = importers;
  input.reach = screens.reach;
  input.screen_roots = screens.screen_roots;
  input.entry_files = &screens.entry_files;
  input.screens = screens.screens;
  input.sites = attributed.sites;
  input.resources = resources;
  view.cost = cost::compute(input);

  std::set<std::string> kinds;
  for (const Screen& s : screens.screens) kinds.insert(s.rule);
  view.kinds.assign(kinds.begin(), kinds.end());
  view.unit = std::string(unit);
  view.name = unit_node->name;
  view.repo = repo;
  view.screens = std::move(screens.screens);
  view.sites = std::move(attributed.sites);
  view.addresses = std::move(attributed.addresses);
  view.unattributed = std::move(attributed.unattributed);
  view.files_read = count;
  for (size_t i : given_up) {
    // Named as the scan names it: from the root, without "." steps.
    std::error_code ec;
    std::filesystem::path at = dir / std::filesystem::path(files[i].first);
    if (std::filesystem::path whole = std::filesystem::absolute(at, ec); !ec) at = std::move(whole);
    view.notes.push_back(code::over_budget_note(unicode::lossy(at.lexically_normal().native())));
  }
  return view;
}

Result<FrontView> front_view(const Graph& graph, const RepoDirs& dirs, std::string_view unit) {
  return Views(graph, dirs).view(unit);
}

}  // namespace tiravelon::front
