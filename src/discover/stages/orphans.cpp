// Source files that nothing in their unit refers to, and declared packages that no file of the
// declaring unit imports. Both stages only add attributes to nodes and edges already made.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/ids.hpp"
#include "core/text.hpp"
#include "discover/code/mentions.hpp"
#include "discover/code/output.hpp"
#include "discover/code/paths.hpp"
#include "discover/languages.hpp"
#include "discover/memo.hpp"
#include "discover/state.hpp"
#include "platform/parallel.hpp"

namespace tiravelon::discover {

/// The last segment of `path` cut before its first '.'; empty when the segment begins with '.'.
std::string_view stem_of(std::string_view path) {
  std::string_view name = file_name(path);
  return name.substr(0, name.find('.'));
}

/// Whether `path`, of language `lang`, is a configuration, markup, script or build file whose
/// text may name a source file by its stem.
bool is_config(std::string_view path, std::optional<std::string_view> lang) {
  static constexpr std::string_view LANGUAGES[] = {"xml", "json", "yaml", "toml", "html", "shell", "dockerfile"};
  if (lang) {
    for (std::string_view l : LANGUAGES) {
      if (*lang == l) return true;
    }
  }
  std::string_view name = file_name(path);
  if (name == "Procfile" || name == "Makefile" || name == "makefile" || name == "justfile") return true;
  if (name == ".env" || name == ".ini" || name == ".cfg") return true;
  return name.size() >= 5 && (name.ends_with(".ini") || name.ends_with(".cfg") || name.ends_with(".conf") ||
                              name.ends_with(".env"));
}

bool is_config(std::string_view path) { return is_config(path, languages::language_of(path)); }

namespace {

using Texts = std::vector<std::pair<uint64_t, std::string_view>>;

// Texts searched on the calling thread alone when they are shorter than this in all.
constexpr size_t SMALL_TEXTS = size_t{1} << 20;

nlohmann::json marker(std::string_view confidence, std::string_view rule) {
  return nlohmann::json{{"confidence", std::string(confidence)}, {"rule", std::string(rule)}};
}

}  // namespace

// The texts of each unit's files (lock files left out), and the same restricted to configuration.
struct UnitTexts {
  std::map<std::string_view, Texts> all;
  std::map<std::string_view, Texts> config;
};

namespace {

UnitTexts make_unit_texts(const ScanState& s, const std::vector<const std::string*>& units) {
  UnitTexts out;
  // Files of one unit mostly come one after another: the lists of the last unit seen are kept
  // at hand instead of being looked up for every file.
  const std::string* last = nullptr;
  Texts* all = nullptr;
  Texts* config = nullptr;
  for (size_t i = 0; i < s.files.size(); ++i) {
    const FileRecord& f = s.files[i];
    if (!units[i] || !f.text || code::is_lockfile(f.path)) continue;
    if (units[i] != last) {
      last = units[i];
      all = &out.all[*last];
      config = &out.config[*last];
    }
    const std::string_view text = *f.text;
    all->emplace_back(i, text);
    if (is_config(f.path, s.languages[i])) config->emplace_back(i, text);
  }
  return out;
}

// The unit texts of the scan, made on first need.
const UnitTexts& unit_texts(ScanState& s, const std::vector<const std::string*>& units) {
  if (!s.unit_texts) s.unit_texts = std::make_shared<const UnitTexts>(make_unit_texts(s, units));
  return *s.unit_texts;
}

// The files of `texts` as a search reads them: where each is in the scan, its path (whether it is
// configuration) and its content.
void digest_texts(KeyBuilder& key, const ScanState& s, const Texts& texts) {
  key.number(texts.size());
  for (const auto& [file, text] : texts) key.number(file).field(s.files[file].path).field(s.files[file].hash);
}

const Texts& texts_of(const std::map<std::string_view, Texts>& map, std::string_view unit) {
  static const Texts NONE;
  auto it = map.find(unit);
  return it == map.end() ? NONE : it->second;
}

// Every dotted module name of a Python file: the suffixes of two segments or more of its path
// without ".py" (app/models/user.py gives app.models.user and models.user).
std::vector<std::string> dotted_modules(std::string_view path) {
  std::vector<std::string> out;
  if (!path.ends_with(".py")) return out;
  std::vector<std::string_view> segs = split(path.substr(0, path.size() - 3), '/');
  for (size_t k = 0; k + 2 <= segs.size(); ++k) {
    std::string name;
    for (size_t j = k; j < segs.size(); ++j) {
      if (j > k) name += '.';
      name += segs[j];
    }
    out.push_back(std::move(name));
  }
  return out;
}

// The candidate files of one unit and the names they may be referred to by.
struct UnitNames {
  std::string_view unit;
  const std::vector<size_t>* files;
  std::vector<std::string_view> names;  // file names, then dotted module names
  std::vector<std::string_view> stems;
  std::vector<std::vector<std::string>> modules;  // per file
  code::Mentions by_name;
  code::Mentions by_stem;
};

UnitNames unit_names(const ScanState& s, std::string_view unit, const std::vector<size_t>& files) {
  UnitNames u{.unit = unit, .files = &files};
  for (size_t file : files) {
    std::string_view path = s.files[file].path;
    u.names.push_back(file_name(path));
    if (std::string_view stem = stem_of(path); stem.size() >= 3) u.stems.push_back(stem);
    u.modules.push_back(dotted_modules(path));
  }
  // File names and module names are looked for in the same texts: one search finds both, a
  // name's texts being the same whatever other names are searched with it.
  for (const auto& list : u.modules) u.names.insert(u.names.end(), list.begin(), list.end());
  return u;
}

// The ids of the unit's candidate files that no other file of the unit names: by file name, by
// stem in a configuration file, or by dotted module name.
std::vector<std::string> unit_orphans(const ScanState& s, const UnitNames& u) {
  std::vector<std::string> orphans;
  for (size_t c = 0; c < u.files->size(); ++c) {
    size_t file = (*u.files)[c];
    std::string_view path = s.files[file].path;
    bool referenced = u.by_name.by_other_than(file_name(path), file);
    std::string_view stem = stem_of(path);
    if (!referenced && stem.size() >= 3) referenced = u.by_stem.contains(stem);
    for (size_t m = 0; !referenced && m < u.modules[c].size(); ++m) {
      referenced = u.by_name.by_other_than(u.modules[c][m], file);
    }
    if (!referenced) orphans.push_back(file_id(s.repos[s.files[file].repo].name, path));
  }
  return orphans;
}

/// Marks the JavaScript, TypeScript and Python files that no import reaches, that no entry-point
/// rule covers and that no other file of their unit names; returns how many were marked.
uint64_t mark_orphans(ScanState& s, const code::Output& out) {
  std::vector<const std::string*> units = s.unit_of_files();
  std::vector<bool> imported(s.files.size(), false);
  for (const code::Import& i : out.imports) {
    if (i.to < imported.size()) imported[i.to] = true;
  }
  const UnitTexts& texts = unit_texts(s, units);

  std::map<std::string_view, std::vector<size_t>> candidates;
  // Files of one unit mostly come one after another: the list of the last unit seen is kept at
  // hand instead of being looked up for every file.
  const std::string* last = nullptr;
  std::vector<size_t>* last_list = nullptr;
  for (const auto& [file, lang] : out.langs) {
    if (file >= s.files.size() || !units[file]) continue;
    if (lang != code::Lang::typescript && lang != code::Lang::tsx && lang != code::Lang::javascript &&
        lang != code::Lang::python) {
      continue;
    }
    if (imported[file]) continue;
    const FileRecord& f = s.files[file];
    if (out.imported_names.contains({f.repo, std::string(stem_of(f.path))})) continue;
    if (code::is_entrypoint_name(f.path, f.text ? std::string_view(*f.text) : std::string_view())) continue;
    if (code::is_served_or_generated(ascii_lower(f.path))) continue;
    if (units[file] != last) {
      last = units[file];
      last_list = &candidates[*last];
    }
    last_list->push_back(file);
  }

  // A unit's orphans are made of its candidates and its texts alone: a scan that keeps its map
  // takes back those of the units whose candidates and texts are the ones the last scan read.
  using Found = std::vector<std::string>;
  // The units of the last scan only, so that a day of edits keeps no more than one scan's worth.
  static MemoTable<Found> memo;
  const bool reuse = s.keep == Keep::for_rescan;
  std::vector<std::pair<std::string_view, const std::vector<size_t>*>> list;
  for (const auto& [unit, files] : candidates) list.emplace_back(unit, &files);
  std::vector<std::string> keys(reuse ? list.size() : 0);
  std::vector<std::shared_ptr<const Found>> found(list.size());
  if (reuse) {
    parallel_for(list.size(), [&](size_t k) {
      KeyBuilder key;
      key.field(list[k].first).number(list[k].second->size());
      for (size_t file : *list[k].second) key.number(file).field(s.repos[s.files[file].repo].name).field(s.files[file].path);
      digest_texts(key, s, texts_of(texts.all, list[k].first));
      keys[k] = key.finish();
    }, platform::default_parallelism());
    for (size_t k = 0; k < list.size(); ++k) found[k] = memo.find(keys[k]);
  }

  // The searches, two per unit, run on every processor (building a search over many names costs
  // as much as running it); each result is kept at its own place.
  std::vector<UnitNames> judged;
  std::vector<size_t> judged_at;
  size_t bytes = 0;
  for (size_t k = 0; k < list.size(); ++k) {
    if (found[k]) continue;
    judged.push_back(unit_names(s, list[k].first, *list[k].second));
    judged_at.push_back(k);
    for (const auto& text : texts_of(texts.all, list[k].first)) bytes += text.second.size();
  }
  const unsigned threads = bytes < SMALL_TEXTS ? 1 : platform::default_parallelism();
  parallel_for(2 * judged.size(), [&](size_t k) {
    UnitNames& u = judged[k / 2];
    if (k % 2 == 0) {
      u.by_name = code::Mentions::find(u.names, texts_of(texts.all, u.unit));
    } else {
      u.by_stem = code::Mentions::find(u.stems, texts_of(texts.config, u.unit));
    }
  }, threads);
  for (size_t j = 0; j < judged.size(); ++j) found[judged_at[j]] = std::make_shared<const Found>(unit_orphans(s, judged[j]));
  if (reuse) memo.replace(entries_of(std::move(keys), found));

  // Only file nodes are ever marked: the others are not even looked up.
  std::unordered_set<std::string_view> orphans;
  for (const std::shared_ptr<const Found>& ids : found) orphans.insert(ids->begin(), ids->end());
  if (!orphans.empty()) {
    for (Node& n : s.graph.nodes) {
      if (n.type == NodeType::file && orphans.contains(n.id)) n.attrs["orphan"] = marker("basse", "code.unreferenced@1");
    }
  }
  return orphans.size();
}

std::string_view ecosystem_of(code::Lang lang) {
  switch (lang) {
    case code::Lang::typescript:
    case code::Lang::tsx:
    case code::Lang::javascript:
    case code::Lang::markup:
      return "npm";
    case code::Lang::python:
      return "pypi";
    case code::Lang::go:
      return "go";
    default:
      return {};
  }
}

std::string import_key(std::string_view ecosystem, std::string_view name) {
  if (ecosystem == "pypi") return "pypi:" + code::pep503(name);
  return std::string(ecosystem) + ":" + std::string(name);
}

// Number of delimited occurrences of `name` in `text`, overlapping ones included, stopping at two.
int occurrences(std::string_view text, std::string_view name) {
  if (name.empty()) return 0;
  int n = 0;
  for (size_t at = text.find(name); at != std::string_view::npos && n < 2; at = text.find(name, at + 1)) {
    if (code::delimited(text, at, at + name.size())) ++n;
  }
  return n;
}

struct Target {
  std::string_view ecosystem;  // empty for a unit
  std::string_view name;
};

// What the judging of one unit's declared packages reads: its source files and its dependency
// edges on units and packages.
struct UnitPackages {
  std::vector<std::pair<size_t, std::string_view>> sources;  ///< (file, ecosystem), in file order
  std::vector<std::pair<size_t, Target>> edges;  ///< (edge index, its target), in map order
};

// The verdict on one dependency edge of a unit: "imported_by" `count`, or unused.
struct Mark {
  size_t nth;  ///< its place among the unit's edges
  uint64_t count;
  bool unused;
};

bool is_prod(const Edge& e) {
  auto scope = e.attrs.find("scope");
  return scope != e.attrs.end() && scope->second.is_string() && scope->second.get_ref<const std::string&>() == "prod";
}

std::vector<Mark> judge_unit(const ScanState& s, const code::Output& out, const UnitPackages& u, const Texts& all) {
  std::set<std::string_view> ecosystems;
  std::map<std::string, uint64_t> counts;
  for (const auto& [file, eco] : u.sources) {
    if (!code::is_test_like(ascii_lower(s.files[file].path))) ecosystems.insert(eco);
    if (auto it = out.externals.find(file); it != out.externals.end()) {
      for (const std::string& name : it->second) ++counts[import_key(eco, name)];
    }
  }
  if (ecosystems.empty()) return {};

  std::vector<std::string_view> go_deps;
  for (const auto& [edge, target] : u.edges) {
    const Edge& e = s.graph.edges[edge];
    bool go = target.ecosystem == "go" ||
              (target.ecosystem.empty() && !e.evidence.empty() && e.evidence.front().path.ends_with("go.mod"));
    if (go) go_deps.push_back(target.name);
  }

  std::vector<Mark> marks;
  std::vector<std::pair<size_t, std::string_view>> candidates;  // (place, name)
  for (size_t nth = 0; nth < u.edges.size(); ++nth) {
    const Edge& e = s.graph.edges[u.edges[nth].first];
    std::string_view eco = u.edges[nth].second.ecosystem;
    std::string_view name = u.edges[nth].second.name;
    if (eco.empty()) {
      if (e.evidence.empty()) continue;
      std::string_view file = file_name(e.evidence.front().path);
      if (file == "go.mod") {
        eco = "go";
      } else if (file == "package.json") {
        eco = "npm";
      } else if (file == "setup.py" || file == "setup.cfg" || file == "pyproject.toml" || file.ends_with(".txt")) {
        eco = "pypi";
      } else {
        continue;
      }
    }
    if (!ecosystems.contains(eco)) continue;

    uint64_t n = 0;
    if (eco == "go") {
      // An import path counts for the most specific declared module that contains it.
      for (const auto& [key, count] : counts) {
        if (key.size() <= 2 || !key.starts_with("go:")) continue;
        std::string_view path = std::string_view(key).substr(3);
        std::string_view best;
        bool found = false;
        for (std::string_view m : go_deps) {
          bool contains = path == m || (path.starts_with(m) && path.size() > m.size() && path[m.size()] == '/');
          if (contains && (!found || m.size() > best.size())) {
            best = m;
            found = true;
          }
        }
        if (found && best == name) n += count;
      }
    } else {
      auto k = counts.find(import_key(eco, name));
      n = k == counts.end() ? 0 : k->second;
    }

    if (is_prod(e) && n == 0) {
      if ((eco == "npm" || eco == "go") && !name.starts_with("@types/")) candidates.emplace_back(nth, name);
    } else if (n > 0) {
      marks.push_back(Mark{nth, n, false});
    }
  }
  if (candidates.empty()) return marks;

  // A candidate named in the unit's texts is kept: in its own manifest, only when named there
  // twice (the declaration itself is once).
  std::vector<std::string_view> names;
  for (const auto& [nth, name] : candidates) names.push_back(name);
  const code::Mentions found = code::Mentions::find(names, all);
  for (const auto& [nth, name] : candidates) {
    const Edge& e = s.graph.edges[u.edges[nth].first];
    const std::pair<uint64_t, std::string_view>* manifest = nullptr;
    for (const auto& t : all) {
      for (const Evidence& ev : e.evidence) {
        if (s.files[t.first].path == ev.path) {
          manifest = &t;
          break;
        }
      }
      if (manifest) break;
    }
    bool is_mentioned = manifest ? found.by_other_than(name, manifest->first) || occurrences(manifest->second, name) >= 2
                                 : found.contains(name);
    if (!is_mentioned) marks.push_back(Mark{nth, 0, true});
  }
  return marks;
}

// Everything `judge_unit` reads of unit `unit`.
std::string unit_packages_key(const ScanState& s, const code::Output& out, std::string_view unit,
                              const UnitPackages& u, const Texts& all) {
  KeyBuilder key;
  key.field(unit).number(u.sources.size());
  for (const auto& [file, eco] : u.sources) {
    key.field(s.files[file].path).field(eco);
    auto it = out.externals.find(file);
    key.number(it == out.externals.end() ? 0 : it->second.size());
    if (it != out.externals.end()) {
      for (const std::string& name : it->second) key.field(name);
    }
  }
  key.number(u.edges.size());
  for (const auto& [edge, target] : u.edges) {
    const Edge& e = s.graph.edges[edge];
    key.field(target.ecosystem).field(target.name).number(is_prod(e)).number(e.evidence.size());
    for (const Evidence& ev : e.evidence) key.field(ev.path);
  }
  digest_texts(key, s, all);
  return key.finish();
}

/// Judges every dependency edge against the imports of its declaring unit: "imported_by" on those
/// imported, and "unused" on production npm and Go dependencies that no file imports or names;
/// returns how many were marked unused.
uint64_t mark_unused_packages(ScanState& s, const code::Output& out) {
  std::vector<const std::string*> units = s.unit_of_files();

  std::map<std::string_view, UnitPackages> judged;
  // As for the orphans: the unit of the last file seen is kept at hand.
  const std::string* last = nullptr;
  UnitPackages* last_unit = nullptr;
  for (const auto& [file, lang] : out.langs) {
    if (file >= s.files.size() || !units[file]) continue;
    std::string_view eco = ecosystem_of(lang);
    if (eco.empty()) continue;
    if (units[file] != last) {
      last = units[file];
      last_unit = &judged[*last];
    }
    last_unit->sources.emplace_back(file, eco);
  }

  std::unordered_map<std::string_view, Target> targets;
  for (const Node& n : s.graph.nodes) {
    if (n.type == NodeType::unit) {
      targets.insert_or_assign(n.id, Target{{}, n.name});
    } else if (n.type == NodeType::package) {
      auto it = n.attrs.find("ecosystem");
      if (it != n.attrs.end() && it->second.is_string()) {
        targets.insert_or_assign(n.id, Target{it->second.get_ref<const std::string&>(), n.name});
      }
    }
  }
  std::unordered_map<std::string_view, UnitPackages*> by_id;
  by_id.reserve(judged.size());
  for (auto& [unit, u] : judged) by_id.emplace(unit, &u);
  for (size_t i = 0; i < s.graph.edges.size(); ++i) {
    const Edge& e = s.graph.edges[i];
    if (e.type != EdgeType::depends_on) continue;
    auto t = targets.find(e.target);
    if (t == targets.end()) continue;
    if (auto u = by_id.find(e.source); u != by_id.end()) u->second->edges.emplace_back(i, t->second);
  }
  std::vector<std::pair<std::string_view, const UnitPackages*>> list;
  for (const auto& [unit, u] : judged) {
    if (!u.edges.empty()) list.emplace_back(unit, &u);
  }

  // A unit's verdicts are made of what `judge_unit` reads of it alone: a scan that keeps its map
  // takes back those of the units that read the same as in the last scan. Each unit is judged on
  // its own processor: building a search costs as much as running it.
  const UnitTexts& texts = unit_texts(s, units);
  using Found = std::vector<Mark>;
  static MemoTable<Found> memo;
  const bool reuse = s.keep == Keep::for_rescan;
  std::vector<std::string> keys(reuse ? list.size() : 0);
  std::vector<std::shared_ptr<const Found>> found(list.size());
  // The keys are made on every processor and looked up on this thread: the table's lock, taken
  // by every thread at once, would cost more than the lookups.
  if (reuse) {
    parallel_for(list.size(), [&](size_t k) {
      keys[k] = unit_packages_key(s, out, list[k].first, *list[k].second, texts_of(texts.all, list[k].first));
    }, platform::default_parallelism());
    for (size_t k = 0; k < list.size(); ++k) found[k] = memo.find(keys[k]);
  }
  std::vector<size_t> missing;
  for (size_t k = 0; k < list.size(); ++k) {
    if (!found[k]) missing.push_back(k);
  }
  parallel_for(missing.size(), [&](size_t m) {
    const auto& [unit, u] = list[missing[m]];
    found[missing[m]] = std::make_shared<const Found>(judge_unit(s, out, *u, texts_of(texts.all, unit)));
  }, platform::default_parallelism());
  if (reuse) memo.replace(entries_of(std::move(keys), found));

  uint64_t unused = 0;
  for (size_t k = 0; k < list.size(); ++k) {
    for (const Mark& mark : *found[k]) {
      Edge& e = s.graph.edges[list[k].second->edges[mark.nth].first];
      if (!mark.unused) {
        e.attrs["imported_by"] = mark.count;
      } else {
        e.attrs["imported_by"] = uint64_t{0};
        e.attrs["unused"] = marker("moyenne", "code.unimported-package@1");
        ++unused;
      }
    }
  }
  return unused;
}

}  // namespace

Result<void> stage_orphans(ScanState& s) {
  s.stats.orphans = mark_orphans(s, s.parsed);
  return s.stage_report("orphelins", 6);
}

Result<void> stage_unused_packages(ScanState& s) {
  s.stats.unused = mark_unused_packages(s, s.parsed);
  return s.stage_report("paquets non importés", 7);
}

}  // namespace tiravelon::discover
