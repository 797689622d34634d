/*
 * Resolves an import of a workspace package in stages: choose picks the workspace, its manifest is
 * read, and then either the "exports" value or the older entry fields lead to a file. Once a
 * workspace is chosen the result is marked as named, and each later failure returns it without a
 * file. The applying configuration matters twice: legacy mode bypasses "exports", and its
 * conditions take part in choosing the target.
 */
#include "discover/code/workspaces.hpp"

#include "discover/code/relpath.hpp"
#include "discover/code/resolve_js.hpp"

namespace tiravelon::code {

namespace {

std::string replace_stars(std::string_view target, std::string_view captured) {
  std::string out;
  for (char c : target) {
    if (c == '*') {
      out += captured;
    } else {
      out += c;
    }
  }
  return out;
}

// The workspace named `package`: the importer's repository first, then the shortest folder, then
// list order.
const Workspace* choose(std::span<const Workspace> workspaces, std::string_view package, uint64_t repo) {
  const Workspace* best = nullptr;
  for (const Workspace& w : workspaces) {
    if (w.name != package) continue;
    if (!best) {
      best = &w;
      continue;
    }
    bool local = w.repo == repo;
    bool best_local = best->repo == repo;
    if (local != best_local) {
      if (local) best = &w;
      continue;
    }
    // The strict comparison keeps the earlier workspace when the folders are equally long.
    if (w.dir.size() < best->dir.size()) best = &w;
  }
  return best;
}

}  // namespace

std::optional<std::pair<const Exports*, std::string>> subpath_target(
    const std::vector<std::pair<std::string, Exports>>& entries, std::string_view key) {
  for (const auto& [k, value] : entries) {
    if (k == key) return std::pair{&value, std::string()};
  }
  const Exports* best = nullptr;
  size_t best_prefix = 0;
  std::string captured;
  for (const auto& [k, value] : entries) {
    size_t star = k.find('*');
    if (star == std::string::npos) continue;
    std::string_view prefix = std::string_view(k).substr(0, star);
    std::string_view suffix = std::string_view(k).substr(star + 1);
    // The length test stops prefix and suffix from sharing characters: "./a" both starts with
    // "./a" and ends with "a", yet does not match "./a*a". It also keeps the subtraction below
    // from wrapping around.
    if (key.size() < prefix.size() + suffix.size() || !key.starts_with(prefix) || !key.ends_with(suffix)) {
      continue;
    }
    if (best && prefix.size() < best_prefix) continue;
    best = &value;
    best_prefix = prefix.size();
    captured = std::string(key.substr(prefix.size(), key.size() - prefix.size() - suffix.size()));
  }
  if (!best) return std::nullopt;
  return std::pair{best, std::move(captured)};
}

WorkspaceResult workspace_package(const Context& ctx, std::string_view spec, std::string_view package,
                                  size_t file, const TsConfig* config) {
  const Input& in = ctx.inputs[file];
  // A package name that the cut specifier does not begin with (a name holding '?' or '#') names
  // no workspace.
  if (!spec.starts_with(package)) return {};
  const Workspace* ws = choose(ctx.workspaces, package, in.repo);
  if (!ws) return {};
  WorkspaceResult result{.named = true, .file = std::nullopt};

  auto manifest = ctx.paths.find(ws->repo, join(ws->dir, "package.json"));
  if (!manifest) return result;
  const PackageJson* pkg = ctx.package_json(*manifest);
  if (!pkg) return result;

  // For package "ui", the specifier "ui/button" gives "./button" and "ui" alone gives ".".
  std::string key = "." + std::string(spec.substr(package.size()));
  bool legacy = config && config->legacy;
  std::span<const std::string> conditions;
  if (config) conditions = config->conditions;

  if (pkg->exports && !legacy) {
    const Exports& exports = *pkg->exports;
    const Exports* selected = nullptr;
    std::string captured;
    bool subpaths = false;
    if (exports.kind == Exports::Kind::map) {
      // One key that starts with '.' makes this a map of subpaths. Otherwise the keys are
      // conditions, and the whole value serves the package root only.
      for (const auto& entry : exports.map) subpaths = subpaths || entry.first.starts_with('.');
    }
    if (subpaths) {
      auto hit = subpath_target(exports.map, key);
      if (!hit) return result;
      selected = hit->first;
      captured = std::move(hit->second);
    } else {
      if (key != ".") return result;
      selected = &exports;
    }
    auto target = pick_condition(*selected, conditions);
    if (!target) return result;
    auto path = normalize(ws->dir, replace_stars(*target, captured));
    if (!path) return result;
    result.file = find_js(ctx.paths, ws->repo, *path);
    return result;
  }

  if (key == ".") {
    // A field that is absent or leads to no file passes the turn to the next, and "index" in the
    // package folder comes last.
    for (const auto* field : {&pkg->types, &pkg->typings, &pkg->main}) {
      if (!*field) continue;
      if (auto path = normalize(ws->dir, **field)) {
        if (auto hit = find_js(ctx.paths, ws->repo, *path)) {
          result.file = hit;
          return result;
        }
      }
    }
    result.file = find_js(ctx.paths, ws->repo, join(ws->dir, "index"));
    return result;
  }
  // Without "exports", or in legacy mode, a subpath is a plain path inside the package folder.
  if (auto path = normalize(ws->dir, key)) result.file = find_js(ctx.paths, ws->repo, *path);
  return result;
}

}  // namespace tiravelon::code
