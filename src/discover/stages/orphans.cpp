// Source files that nothing in their unit refers to, and declared packages that no file of the
// declaring unit imports. Both stages only add attributes to nodes and edges already made.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/ids.hpp"
#include "core/text.hpp"
#include "discover/code/mentions.hpp"
#include "discover/code/output.hpp"
#include "discover/code/paths.hpp"
#include "discover/languages.hpp"
#include "discover/state.hpp"
#include "platform/parallel.hpp"

namespace tiravelon::discover {

/// The last segment of `path` cut before its first '.'; empty when the segment begins with '.'.
std::string_view stem_of(std::string_view path) {
  std::string_view name = file_name(path);
  return name.substr(0, name.find('.'));
}

/// Whether `path` is a configuration, markup, script or build file whose text may name a source
/// file by its stem.
bool is_config(std::string_view path) {
  static constexpr std::string_view LANGUAGES[] = {"xml", "json", "yaml", "toml", "html", "shell", "dockerfile"};
  if (auto lang = languages::language_of(path)) {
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

namespace {

using Texts = std::vector<std::pair<uint64_t, std::string_view>>;

// Files handed to one task at a time when each file's test is cheap.
constexpr size_t CHUNK = 512;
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
  // What each file is, decided on every processor; the lists are then made in file order.
  enum : uint8_t { SKIPPED, TEXT, CONFIG };
  std::vector<uint8_t> kind(s.files.size(), SKIPPED);
  parallel_chunks(s.files.size(), CHUNK, [&](size_t i) {
    const FileRecord& f = s.files[i];
    if (units[i] && f.text && !code::is_lockfile(f.path)) kind[i] = is_config(f.path) ? CONFIG : TEXT;
  }, platform::default_parallelism());
  UnitTexts out;
  // Files of one unit mostly come one after another: the lists of the last unit seen are kept
  // at hand instead of being looked up for every file.
  const std::string* last = nullptr;
  Texts* all = nullptr;
  Texts* config = nullptr;
  for (size_t i = 0; i < s.files.size(); ++i) {
    if (kind[i] == SKIPPED) continue;
    if (units[i] != last) {
      last = units[i];
      all = &out.all[*last];
      config = &out.config[*last];
    }
    const std::string_view text = *s.files[i].text;
    all->emplace_back(i, text);
    if (kind[i] == CONFIG) config->emplace_back(i, text);
  }
  return out;
}

// The unit texts of the scan, made on first need.
const UnitTexts& unit_texts(ScanState& s, const std::vector<const std::string*>& units) {
  if (!s.unit_texts) s.unit_texts = std::make_shared<const UnitTexts>(make_unit_texts(s, units));
  return *s.unit_texts;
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
    candidates[*units[file]].push_back(file);
  }

  // The searches, two per unit, run on every processor (building a search over many names costs
  // as much as running it); each result is kept at its own place.
  std::vector<UnitNames> judged;
  size_t bytes = 0;
  for (const auto& [unit, files] : candidates) {
    judged.push_back(unit_names(s, unit, files));
    for (const auto& text : texts_of(texts.all, unit)) bytes += text.second.size();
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
  std::set<std::string> orphans;
  for (const UnitNames& u : judged) {
    for (std::string& id : unit_orphans(s, u)) orphans.insert(std::move(id));
  }

  for (Node& n : s.graph.nodes) {
    if (orphans.contains(n.id)) n.attrs["orphan"] = marker("basse", "code.unreferenced@1");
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

struct Judged {
  size_t edge;
  uint64_t count;
  bool candidate;
};

/// Judges every dependency edge against the imports of its declaring unit: "imported_by" on those
/// imported, and "unused" on production npm and Go dependencies that no file imports or names;
/// returns how many were marked unused.
uint64_t mark_unused_packages(ScanState& s, const code::Output& out) {
  std::vector<const std::string*> units = s.unit_of_files();

  std::map<std::string_view, std::set<std::string_view>> ecosystems;
  std::map<std::string_view, std::map<std::string, uint64_t>> counts;
  // Which files are tests, decided on every processor.
  std::vector<std::pair<size_t, std::string_view>> source_files;
  for (const auto& [file, lang] : out.langs) {
    if (file >= s.files.size() || !units[file]) continue;
    std::string_view eco = ecosystem_of(lang);
    if (!eco.empty()) source_files.emplace_back(file, eco);
  }
  std::vector<char> tests(source_files.size(), 0);
  parallel_chunks(source_files.size(), CHUNK, [&](size_t k) {
    tests[k] = code::is_test_like(ascii_lower(s.files[source_files[k].first].path)) ? 1 : 0;
  }, platform::default_parallelism());
  for (size_t k = 0; k < source_files.size(); ++k) {
    const auto& [file, eco] = source_files[k];
    std::string_view unit = *units[file];
    if (!tests[k]) ecosystems[unit].insert(eco);
    if (auto it = out.externals.find(file); it != out.externals.end()) {
      for (const std::string& name : it->second) ++counts[unit][import_key(eco, name)];
    }
  }

  std::map<std::string_view, Target> targets;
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

  std::map<std::string_view, std::vector<std::string_view>> go_deps;
  for (const Edge& e : s.graph.edges) {
    if (e.type != EdgeType::depends_on) continue;
    auto t = targets.find(e.target);
    if (t == targets.end()) continue;
    bool go = t->second.ecosystem == "go" ||
              (t->second.ecosystem.empty() && !e.evidence.empty() && e.evidence.front().path.ends_with("go.mod"));
    if (go) go_deps[e.source].push_back(t->second.name);
  }

  static const std::map<std::string, uint64_t> NO_COUNTS;
  std::vector<Judged> judged;
  std::map<std::string_view, std::vector<std::pair<size_t, std::string_view>>> candidates;
  for (size_t i = 0; i < s.graph.edges.size(); ++i) {
    const Edge& e = s.graph.edges[i];
    if (e.type != EdgeType::depends_on) continue;
    auto t = targets.find(e.target);
    if (t == targets.end()) continue;
    auto have = ecosystems.find(e.source);
    if (have == ecosystems.end()) continue;
    std::string_view eco = t->second.ecosystem;
    std::string_view name = t->second.name;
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
    if (!have->second.contains(eco)) continue;

    auto c = counts.find(e.source);
    const std::map<std::string, uint64_t>& unit_counts = c == counts.end() ? NO_COUNTS : c->second;
    uint64_t n = 0;
    if (eco == "go") {
      // An import path counts for the most specific declared module that contains it.
      auto d = go_deps.find(e.source);
      for (const auto& [key, count] : unit_counts) {
        if (key.size() <= 2 || !key.starts_with("go:") || d == go_deps.end()) continue;
        std::string_view path = std::string_view(key).substr(3);
        std::string_view best;
        bool found = false;
        for (std::string_view m : d->second) {
          bool contains = path == m || (path.starts_with(m) && path.size() > m.size() && path[m.size()] == '/');
          if (contains && (!found || m.size() > best.size())) {
            best = m;
            found = true;
          }
        }
        if (found && best == name) n += count;
      }
    } else {
      auto k = unit_counts.find(import_key(eco, name));
      n = k == unit_counts.end() ? 0 : k->second;
    }

    auto scope = e.attrs.find("scope");
    bool prod = scope != e.attrs.end() && scope->second.is_string() && scope->second.get_ref<const std::string&>() == "prod";
    if (prod && n == 0) {
      if ((eco == "npm" || eco == "go") && !name.starts_with("@types/")) {
        judged.push_back(Judged{i, 0, true});
        candidates[e.source].emplace_back(i, name);
      }
    } else if (n > 0) {
      judged.push_back(Judged{i, n, false});
    }
  }

  const UnitTexts& texts = unit_texts(s, units);
  // One search per unit, on every processor: building a search costs as much as running it.
  std::vector<std::pair<std::string_view, const std::vector<std::pair<size_t, std::string_view>>*>> searched;
  for (const auto& [unit, list] : candidates) searched.emplace_back(unit, &list);
  std::vector<code::Mentions> mentions(searched.size());
  parallel_for(searched.size(), [&](size_t k) {
    std::vector<std::string_view> names;
    for (const auto& [edge, name] : *searched[k].second) names.push_back(name);
    mentions[k] = code::Mentions::find(names, texts_of(texts.all, searched[k].first));
  }, platform::default_parallelism());
  std::set<size_t> mentioned;
  for (size_t k = 0; k < searched.size(); ++k) {
    const auto& [unit, list] = searched[k];
    const Texts& all = texts_of(texts.all, unit);
    const code::Mentions& found = mentions[k];
    for (const auto& [edge, name] : *list) {
      const Edge& e = s.graph.edges[edge];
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
      if (is_mentioned) mentioned.insert(edge);
    }
  }

  uint64_t unused = 0;
  for (const Judged& j : judged) {
    Edge& e = s.graph.edges[j.edge];
    if (!j.candidate) {
      e.attrs["imported_by"] = j.count;
    } else if (!mentioned.contains(j.edge)) {
      e.attrs["imported_by"] = uint64_t{0};
      e.attrs["unused"] = marker("moyenne", "code.unimported-package@1");
      ++unused;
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
