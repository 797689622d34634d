/*
 * Links Java files in two stages: a first loop over the facts of all Java files builds the set of
 * packages and an index from package and type name to the declaring files, then `ctx.each` looks
 * up the imports and used names of one file at a time. Both tables hold views into the fact lists
 * and input paths, so those must stay in place until the function returns. For a used name the
 * first stage that knows it decides: declared locally or imported by name, then the file's own
 * package, then the on-demand packages. `choose` settles which of several declaring files is
 * meant.
 */
#include "discover/code/resolve_java.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/text.hpp"

namespace tiravelon::code {

namespace {

constexpr std::string_view PACKAGE_TYPE = "java.package-type@1";
constexpr std::string_view SAME_PACKAGE = "java.same-package@1";
constexpr std::string_view ON_DEMAND = "java.on-demand-import@1";

// (package, type name) to the files declaring it. Keys borrow the fact lists and paths, so no
// lookup makes a string.
using TypeIndex = std::map<std::pair<std::string_view, std::string_view>, std::vector<size_t>>;

struct JavaFile {
  size_t index = 0;
  const std::vector<Spec>* facts = nullptr;
  // Stays empty for a file without a package declaration, so such files share one key in the
  // index.
  std::string_view package;
};

// The one file of `candidates` that a reference from `file` means: the only candidate, else the
// only one of the file's repository; nothing when ambiguous.
std::optional<size_t> choose(const Context& ctx, const std::vector<size_t>& candidates, size_t file) {
  // A lone candidate is accepted even from another repository; the repository only breaks ties.
  if (candidates.size() == 1) return candidates.front();
  std::optional<size_t> chosen;
  for (size_t c : candidates) {
    if (ctx.inputs[c].repo != ctx.inputs[file].repo) continue;
    // A second candidate in the same repository makes the reference ambiguous, so candidates from
    // repositories 1, 1 and 2 give nothing to a file of repository 1, but one to a file of
    // repository 2.
    if (chosen) return std::nullopt;
    chosen = c;
  }
  return chosen;
}

std::vector<std::string_view> dotted(std::string_view name) { return split(name, '.'); }

std::string joined(const std::vector<std::string_view>& segments, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += '.';
    out += segments[i];
  }
  return out;
}

}  // namespace

void resolve_java(Context& ctx) {
  std::vector<JavaFile> files;
  // `langs` and `facts` run in parallel: entry `e` of both describes the same file, whose index
  // into `ctx.inputs` is `langs[e].first`.
  for (size_t e = 0; e < ctx.parsed.langs.size(); ++e) {
    if (ctx.parsed.langs[e].second != Lang::java) continue;
    JavaFile f{ctx.parsed.langs[e].first, ctx.parsed.facts[e].get(), {}};
    for (const Spec& s : *f.facts) {
      if (const auto* p = std::get_if<JavaPackage>(&s)) {
        f.package = p->name;
        break;
      }
    }
    files.push_back(std::move(f));
  }

  // 1. Known packages and the type index.
  std::set<std::string_view> packages;
  TypeIndex types;
  std::vector<std::string_view> names;
  for (const JavaFile& f : files) {
    packages.insert(f.package);
    names.clear();
    std::string_view name = file_name(ctx.inputs[f.index].path);
    // The file name without its extension counts as a declared type, so Foo.java is found as Foo
    // even when its facts list no such type.
    if (name.size() >= 5 && name.ends_with(".java")) name.remove_suffix(5);
    names.push_back(name);
    for (const Spec& s : *f.facts) {
      if (const auto* n = std::get_if<JavaNames>(&s)) names.insert(names.end(), n->top.begin(), n->top.end());
    }
    // The file name often repeats a declared type. Left in twice, it would put the same file twice
    // among the candidates, and `choose` would take that for an ambiguity.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (std::string_view n : names) types[{f.package, n}].push_back(f.index);
  }

  // 2. Imports, then used names, file by file (each file reads the indexes only).
  ctx.each(files.size(), [&](Context& view, size_t n) {
    const JavaFile& f = files[n];
    std::set<std::string_view> explicit_names;
    std::vector<std::string_view> wildcards;
    for (const Spec& s : *f.facts) {
      if (const auto* imp = std::get_if<JavaImport>(&s)) {
        std::vector<std::string_view> segments = dotted(imp->name);
        // Recorded even when the import finds no file, so a use of this name is not looked up in
        // the file's package or the on-demand ones.
        explicit_names.emplace(segments.back());
        bool found = false;
        // Tries the longest package first. For "a.b.C.D" that is type D in "a.b.C", then type C in
        // "a.b", which is how a nested type or static member leads to the file of its outer type.
        // A name without a dot skips the loop.
        for (size_t k = segments.size() - 1; k >= 1; --k) {
          std::string package = joined(segments, k);
          if (!packages.contains(package)) continue;
          auto it = types.find({package, segments[k]});
          if (it == types.end()) continue;
          // Set before the choice: an ambiguous type is still one of the target's own and must not
          // be reported as external.
          found = true;
          if (auto to = choose(view, it->second, f.index)) {
            view.add_import(f.index, *to, PACKAGE_TYPE, imp->offset);
          }
          break;
        }
        // Keeps at most two segments: "org.junit.Test" is noted as "org.junit".
        if (!found) view.add_external(f.index, joined(segments, std::min<size_t>(2, segments.size())));
      } else if (const auto* w = std::get_if<JavaWildcard>(&s)) {
        wildcards.push_back(w->name);
      }
    }
    // Needs a second pass, because `explicit_names` and `wildcards` must be complete before any
    // used name is judged.
    for (const Spec& s : *f.facts) {
      const auto* names = std::get_if<JavaNames>(&s);
      if (!names) continue;
      for (const auto& [name, offset] : names->used) {
        if (names->local.contains(name) || explicit_names.contains(name)) continue;
        if (auto it = types.find({f.package, name}); it != types.end()) {
          if (auto to = choose(view, it->second, f.index)) view.add_import(f.index, *to, SAME_PACKAGE, offset);
          // A name known to the file's own package ends here even when ambiguous; the on-demand
          // imports are not asked.
          continue;
        }
        // Exactly one package imported on demand may declare the name (a repeated import of one
        // package counts once).
        const std::vector<size_t>* entry = nullptr;
        std::set<std::string_view> declaring;
        for (std::string_view p : wildcards) {
          auto it = types.find({p, name});
          if (it == types.end()) continue;
          declaring.insert(p);
          entry = &it->second;
        }
        // `entry` points at the candidates of the last package that matched, so it is only
        // meaningful when exactly one did.
        if (declaring.size() != 1) continue;
        if (auto to = choose(view, *entry, f.index)) view.add_import(f.index, *to, ON_DEMAND, offset);
      }
    }
  });
}

}  // namespace tiravelon::code
