/*
 * Resolves a Python import by splitting its module name into segments, choosing the folders to
 * search from and probing each with `lookup`. Leading dots give a single folder, relative to the
 * importing file; an absolute import takes its folders from `absolute_roots`. The first folder
 * that yields any file settles the whole import. The hits are then recorded once each, in index
 * order.
 */
#include "discover/code/resolve_python.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discover/code/relpath.hpp"

namespace tiravelon::code {

namespace {

constexpr std::string_view MODULE_RULE = "python.module-path@1";

// The file that `segments` name below `root`: a module file, else a package's "__init__.py".
std::optional<size_t> lookup(const Context& ctx, uint64_t repo,
                             const std::vector<std::string_view>& segments, std::string_view root) {
  // No segments means the import names the folder itself, as `from . import x` does when x is not
  // a module.
  if (segments.empty()) return ctx.paths.find(repo, join(root, "__init__.py"));
  std::string base(root);
  for (std::string_view s : segments) {
    // An empty root is the top of the repository and must not produce a leading slash.
    if (!base.empty()) base += '/';
    base += s;
  }
  // The module file wins over the package: "a.b" below "src" tries src/a/b.py, then
  // src/a/b/__init__.py.
  if (auto hit = ctx.paths.find(repo, base + ".py")) return hit;
  return ctx.paths.find(repo, base + "/__init__.py");
}

// Folders an absolute import resolves from: the nearest project root and its "src", or else the
// folder just above the topmost package holding the file.
std::vector<std::string> absolute_roots(const Context& ctx, uint64_t repo, std::string_view folder) {
  // The test for a project root comes before the test for an empty folder, so the top of the
  // repository is checked too.
  for (std::string_view d = folder;; d = folder_of(d)) {
    if (ctx.is_python_root(repo, d)) return {std::string(d), join(d, "src")};
    if (d.empty()) break;
  }
  // With `__init__.py` in both pkg and pkg/sub, a file in pkg/sub climbs to the folder above pkg,
  // from where "pkg.sub" can be found.
  std::string_view d = folder;
  while (!d.empty() && ctx.paths.find(repo, join(d, "__init__.py"))) d = folder_of(d);
  return {std::string(d)};
}

}  // namespace

void resolve_py(Context& ctx, size_t file, const PyImport& fact) {
  const Input& in = ctx.inputs[file];
  std::vector<std::string_view> segments;
  for (size_t pos = 0; pos <= fact.module.size();) {
    size_t dot = fact.module.find('.', pos);
    if (dot == std::string::npos) dot = fact.module.size();
    // Empty parts are dropped, so an empty module name gives no segments.
    if (dot > pos) segments.emplace_back(std::string_view(fact.module).substr(pos, dot - pos));
    pos = dot + 1;
  }

  std::string_view folder = folder_of(in.path);
  std::vector<std::string> roots;
  if (fact.level == 0) {
    roots = absolute_roots(ctx, in.repo, folder);
  } else {
    std::string_view d = folder;
    bool climbed_out = false;
    // One dot is the file's own folder, so counting starts at 1. From a/b/m.py, three dots reach
    // the top of the repository; a fourth climbs out, and the import is dropped without a record.
    for (uint32_t up = 1; up < fact.level; ++up) {
      if (d.empty()) {
        climbed_out = true;
        break;
      }
      d = folder_of(d);
    }
    if (climbed_out) return;
    roots.emplace_back(d);
  }

  std::vector<size_t> targets;
  for (const std::string& root : roots) {
    if (fact.names.empty()) {
      if (auto hit = lookup(ctx, in.repo, segments, root)) targets.push_back(*hit);
    } else {
      // A name that is no submodule may be defined in the module itself, so one miss adds the
      // module's own file. `from a import b, c` with a/b.py but no file for c links to a/b.py and
      // to the file of a.
      bool missed = false;
      for (const std::string& name : fact.names) {
        std::vector<std::string_view> with = segments;
        with.emplace_back(name);
        if (auto hit = lookup(ctx, in.repo, with, root)) {
          targets.push_back(*hit);
        } else {
          missed = true;
        }
      }
      if (missed) {
        if (auto hit = lookup(ctx, in.repo, segments, root)) targets.push_back(*hit);
      }
    }
    if (!targets.empty()) break;
  }

  if (targets.empty()) {
    // Keeps only the top-level name: "numpy.linalg" is noted as "numpy". An unresolved relative
    // import is not noted.
    if (fact.level == 0) ctx.add_external(file, fact.module.substr(0, fact.module.find('.')));
    return;
  }
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  std::optional<std::string_view> rule;
  if (fact.level == 0) rule = MODULE_RULE;
  for (size_t to : targets) ctx.add_import(file, to, rule, fact.offset);
}

}  // namespace tiravelon::code
