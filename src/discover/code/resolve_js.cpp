/*
 * Turns one module specifier into at most one file of the target. The form of the specifier picks
 * a single branch: relative, rooted, `$lib`, webpack alias, or workspace package followed by
 * tsconfig paths. All branches leave their result in `found`, and a common tail records the
 * external package, then either the import or the unresolved name. Relative and rooted specifiers
 * go through `find_js`, which probes possible file names in a fixed order and stops at the first
 * hit.
 */
#include "discover/code/resolve_js.hpp"

#include <memory>

#include "core/text.hpp"
#include "discover/code/aliases.hpp"
#include "discover/code/relpath.hpp"
#include "discover/code/workspaces.hpp"

namespace tiravelon::code {

namespace {

// The order is the priority: where both x.ts and x.js exist, an import of "x" means x.ts.
constexpr std::string_view EXTENSIONS[] = {"ts",  "tsx", "d.ts", "js",   "jsx",  "mts",
                                           "cts", "mjs", "cjs",  "json", "vue", "svelte"};
constexpr std::string_view SCRIPT_EXTENSIONS[] = {"js", "jsx", "mjs", "cjs"};
constexpr std::string_view TYPESCRIPT_EXTENSIONS[] = {"ts", "tsx", "mts", "cts"};
constexpr std::string_view INDEX_EXTENSIONS[] = {"ts", "tsx", "mts", "cts", "js", "jsx", "mjs", "cjs"};

constexpr std::string_view LIB_RULE = "sveltekit.lib-alias@1";
constexpr std::string_view WEBPACK_RULE = "webpack.alias@1";
constexpr std::string_view WORKSPACE_RULE = "npm.workspace-exports@1";
constexpr std::string_view PATHS_RULE = "ts.paths@1";

bool is_relative(std::string_view s) {
  return s == "." || s == ".." || s.starts_with("./") || s.starts_with("../");
}

// `rule` stays empty for relative and rooted paths. It may be set while `file` is empty, in which
// case no import is recorded.
struct Resolved {
  std::optional<size_t> file;
  std::optional<std::string_view> rule;
};

}  // namespace

std::optional<size_t> find_js(const PathIndex& paths, uint64_t repo, std::string_view path) {
  if (auto hit = paths.find(repo, path)) return hit;
  std::string candidate;
  for (std::string_view ext : EXTENSIONS) {
    // The extension is added, never swapped, so "a.config" is probed as "a.config.ts".
    candidate.assign(path).append(".").append(ext);
    if (auto hit = paths.find(repo, candidate)) return hit;
  }
  // An import of "util.js" may mean a source util.ts, so a script extension is replaced by each
  // TypeScript one. The exact name was tried first and wins when it exists. A dot in a folder name
  // does no harm: "a.b/c" yields "b/c", which matches no extension.
  size_t dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    std::string_view ext = path.substr(dot + 1);
    for (std::string_view script : SCRIPT_EXTENSIONS) {
      if (ext != script) continue;
      for (std::string_view ts : TYPESCRIPT_EXTENSIONS) {
        candidate.assign(path.substr(0, dot)).append(".").append(ts);
        if (auto hit = paths.find(repo, candidate)) return hit;
      }
      break;
    }
  }
  for (std::string_view ext : INDEX_EXTENSIONS) {
    candidate = join(path, std::string("index.").append(ext));
    if (auto hit = paths.find(repo, candidate)) return hit;
  }
  return std::nullopt;
}

std::optional<std::string> npm_package(std::string_view text) {
  // The colon test rejects specifiers with a scheme, such as "node:fs".
  if (text.empty() || text.front() == '.' || text.front() == '/' || text.front() == '#' ||
      text.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  size_t slash = text.find('/');
  std::string_view first = text.substr(0, slash);
  // An unscoped name ends at the first slash: "lodash/fp" gives "lodash". A scoped one needs two
  // parts: "@a/b/c" gives "@a/b", while "@a", "@/x" and "@a/" give nothing.
  if (!first.starts_with('@')) return std::string(first);
  if (slash == std::string_view::npos || first == "@") return std::nullopt;
  std::string_view rest = text.substr(slash + 1);
  std::string_view second = rest.substr(0, rest.find('/'));
  if (second.empty()) return std::nullopt;
  return std::string(first) + "/" + std::string(second);
}

void resolve_module(Context& ctx, TsConfigs& tsconfigs, size_t file, const Module& fact) {
  const Input& in = ctx.inputs[file];
  std::string_view full = fact.text;
  // Files are looked up without a query or fragment: "./logo.svg?raw" is searched as "./logo.svg".
  std::string_view spec = full.substr(0, full.find_first_of("?#"));
  std::string_view folder = parent_dir(in.path);
  std::optional<std::string> package = npm_package(full);

  Resolved found;
  if (is_relative(spec)) {
    if (auto path = normalize(folder, spec)) found.file = find_js(ctx.paths, in.repo, *path);
  } else if (spec.starts_with('/')) {
    found.file = find_js(ctx.paths, in.repo, join(folder, spec.substr(1)));
  } else if (spec == "$lib" || spec.starts_with("$lib/")) {
    // This branch is final: a `$lib` specifier that finds no file is not tried against the webpack
    // aliases, workspaces or tsconfig paths.
    found = {sveltekit_lib(ctx, spec, file), LIB_RULE};
  } else if (auto hit = webpack_alias(ctx, spec, file)) {
    found = {hit, WEBPACK_RULE};
  } else {
    const TsConfig* config = tsconfigs.for_file(in.repo, folder, ctx.paths, ctx.inputs);
    WorkspaceResult ws;
    if (package) ws = workspace_package(ctx, spec, *package, file, config);
    if (ws.named && ws.file) {
      found = {ws.file, WORKSPACE_RULE};
    } else {
      // A workspace package whose exports name built files (absent from a checkout) does not
      // end the search: the tsconfig paths usually map the same name to its sources.
      found = {tsconfig_paths(ctx.paths, spec, config, in.repo), PATHS_RULE};
    }
  }

  // A specifier that leads back to the importing file leaves no record at all. An empty result
  // compares unequal to every index and goes on.
  if (found.file == file) return;
  // Noted whether or not a file was found, so a workspace package can give both an import and an
  // external name.
  if (package) ctx.add_external(file, *package);
  if (found.file) {
    ctx.add_import(file, *found.file, found.rule, fact.offset);
    return;
  }
  // Keeps the last path part up to its first dot: "./lib/util.test" is noted as "util".
  std::string_view last = file_name(full);
  ctx.add_imported_name(in.repo, std::string(last.substr(0, last.find('.'))));
}

void resolve_module(Context& ctx, size_t file, const Module& fact) {
  if (!ctx.tsconfigs) ctx.tsconfigs = std::make_shared<TsConfigs>();
  resolve_module(ctx, *ctx.tsconfigs, file, fact);
}

}  // namespace tiravelon::code
