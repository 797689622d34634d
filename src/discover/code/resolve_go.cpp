/*
 * Turns the import paths of Go files into edges between files. It first builds two tables, module
 * paths with the folders that declare them and package folders with their files, and then looks up
 * each import in both. An import that lands on a known folder gives an edge to every file of that
 * folder's chosen package; any other is recorded as external. Both tables must be complete before
 * `ctx.each` starts, since its callbacks only read them. Their views point into the inputs and
 * facts, which must stay in place meanwhile.
 */
#include "discover/code/resolve_go.hpp"

#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/text.hpp"
#include "core/unicode.hpp"

namespace tiravelon::code {

namespace {

constexpr std::string_view MODULE_RULE = "go.module-path@1";

using Location = std::pair<uint64_t, std::string_view>;  // (repository, "go.mod" folder)
// The non-test files of a package folder with their package names, and the package they make.
struct PackageDir {
  std::vector<std::pair<size_t, std::string_view>> files;
  // Empty until all files have been collected, because the choice depends on the counts of the
  // whole folder.
  std::string_view package;
};
using PackageDirs = std::map<std::pair<uint64_t, std::string_view>, PackageDir>;

// The longest module path that `path` is or lies below.
const std::vector<Location>* module_of(const std::map<std::string, std::vector<Location>>& modules,
                                       std::string_view path, size_t& length) {
  const std::vector<Location>* best = nullptr;
  for (const auto& [m, locations] : modules) {
    // The '/' check keeps the match on segment borders: module "shop/app" covers "shop/app/db" but
    // not "shop/apple".
    bool matches = path == m || (path.size() > m.size() && path.starts_with(m) && path[m.size()] == '/');
    // With nested modules the inner one wins: "shop/app/tools/x" goes to "shop/app/tools" rather
    // than "shop/app". `length` is written only on a match.
    if (matches && (!best || m.size() > length)) {
      best = &locations;
      length = m.size();
    }
  }
  return best;
}

// The package of a folder: the one with most files other than "main" (ties to the name that
// sorts last), "main" only when every file is of it.
std::string_view chosen_package(const std::vector<std::pair<size_t, std::string_view>>& files) {
  std::map<std::string_view, size_t> counts;
  for (const auto& [file, name] : files) ++counts[name];
  std::string_view best;
  size_t most = 0;
  for (const auto& [name, count] : counts) {
    if (name == "main") continue;
    // The map runs in name order, so `>=` hands a tie to the later name: two files of "a" and two
    // of "b" give "b". One "util" file beats three of "main", because "main" is never a candidate
    // here.
    if (count >= most) {
      best = name;
      most = count;
    }
  }
  return most ? best : std::string_view("main");
}

}  // namespace

std::optional<std::string> go_module_path(std::string_view text) {
  for (std::string_view raw : split(text, '\n')) {
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    std::string_view line = unicode::trim(raw);
    // The size test comes first because it makes `line[6]` valid; the blank required there rejects
    // longer words that merely start with "module".
    if (line.size() <= 6 || !line.starts_with("module") || (line[6] != ' ' && line[6] != '\t')) continue;
    std::string_view path = unicode::trim(line.substr(6));
    while (!path.empty() && path.front() == '"') path.remove_prefix(1);
    while (!path.empty() && path.back() == '"') path.remove_suffix(1);
    // A line whose path is empty once unquoted does not end the search; a later line may still
    // supply it.
    if (!path.empty()) return std::string(path);
  }
  return std::nullopt;
}

void resolve_go(Context& ctx) {
  // 1. Module paths and where they are declared.
  std::map<std::string, std::vector<Location>> modules;
  for (const Input& in : ctx.inputs) {
    if (file_name(in.path) != "go.mod") continue;
    // Several "go.mod" files may declare the same path, so locations gather in input order; the
    // import step picks among them.
    if (auto path = go_module_path(in.text)) modules[*path].emplace_back(in.repo, parent_dir(in.path));
  }

  // 2. The non-test files of each package folder.
  PackageDirs dirs;
  std::vector<size_t> go_entries;
  for (size_t e = 0; e < ctx.parsed.langs.size(); ++e) {
    const auto& [file, lang] = ctx.parsed.langs[e];
    if (lang != Lang::go) continue;
    go_entries.push_back(e);
    const Input& in = ctx.inputs[file];
    std::string_view name = file_name(in.path);
    // Test files are never import targets, and their package names, such as "db_test", get no vote
    // in `chosen_package`. They are already in `go_entries`, so their own imports are still
    // resolved.
    if (name.size() >= 8 && name.ends_with("_test.go")) continue;
    for (const Spec& s : *ctx.parsed.facts[e]) {
      if (const auto* p = std::get_if<GoPackage>(&s)) {
        // The repository is part of the key, so equal folder names in two repositories stay apart.
        dirs[{in.repo, parent_dir(in.path)}].files.emplace_back(file, p->name);
        break;
      }
    }
  }

  for (auto& [key, dir] : dirs) dir.package = chosen_package(dir.files);

  // 3. Each import path of each Go file, test files included (each file reads the tables only).
  ctx.each(go_entries.size(), [&](Context& view, size_t n) {
    size_t e = go_entries[n];
    size_t file = ctx.parsed.langs[e].first;
    const Input& in = ctx.inputs[file];
    for (const Spec& s : *ctx.parsed.facts[e]) {
      const auto* fact = std::get_if<Module>(&s);
      if (!fact) continue;
      std::string_view path = fact->text;
      size_t length = 0;
      const std::vector<Location>* locations = module_of(modules, path, length);
      const Location* at = nullptr;
      if (locations) {
        // A module declared once is used even from another repository. If it is declared several
        // times, only the importing repository's first declaration counts; without one, `at` stays
        // null and the import becomes external.
        if (locations->size() == 1) {
          at = &locations->front();
        } else {
          for (const Location& l : *locations) {
            if (l.first == in.repo) {
              at = &l;
              break;
            }
          }
        }
      }
      auto it = dirs.end();
      std::string target;
      if (at) {
        std::string_view rest = path.substr(length);
        while (rest.starts_with('/')) rest.remove_prefix(1);
        // Maps the module-relative rest to a repository folder. For "shop/app/db" with module
        // "shop/app", `rest` is "db": the target is "db" when "go.mod" is at the top and
        // "backend/db" when it is in "backend". Importing the module itself targets the folder of
        // its "go.mod".
        if (at->second.empty()) {
          target = rest;
        } else if (rest.empty()) {
          target = at->second;
        } else {
          target = std::string(at->second) + "/" + std::string(rest);
        }
        it = dirs.find({at->first, target});
      }
      // Reached by standard library and third-party paths, and also by paths inside a known module
      // whose folder has no entry in `dirs`.
      if (it == dirs.end()) {
        view.add_external(file, std::string(path));
        continue;
      }
      for (const auto& [to, name] : it->second.files) {
        // A Go import names a package, not a file, so all its files are linked; files of another
        // package in the same folder are left out.
        if (name == it->second.package) view.add_import(file, to, MODULE_RULE, fact->offset);
      }
    }
  });
}

}  // namespace tiravelon::code
