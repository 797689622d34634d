// What each unit is: the code no unit encloses, the ecosystems of each unit folder, how each
// unit's program starts, and the attributes and display name of its node.
#include <algorithm>
#include <span>

#include "core/i18n.hpp"
#include "core/unicode.hpp"
#include "discover/languages.hpp"
#include "discover/memo.hpp"
#include "core/text.hpp"
#include "discover/state.hpp"
#include "platform/parallel.hpp"

namespace tiravelon::discover {

namespace {




uint64_t line_at(std::string_view text, size_t offset) { return LineIndex(text).line(offset); }

// The entry-point kind of a file's text, with the offset of the text that marks it.
std::optional<std::pair<std::string_view, size_t>> entry_kind(std::string_view language, std::string_view text) {
  if (language == "go") {
    size_t main = text.find("func main()");
    if (text.find("package main") != std::string_view::npos && main != std::string_view::npos) {
      return std::pair{std::string_view("go-main"), main};
    }
  } else if (language == "java") {
    size_t boot = text.find("@SpringBootApplication");
    if (boot != std::string_view::npos) return std::pair{std::string_view("spring-boot"), boot};
    size_t main = text.find("public static void main(");
    if (main != std::string_view::npos) return std::pair{std::string_view("java-main"), main};
  } else if (language == "python") {
    size_t at = text.find("__name__ == \"__main__\"");
    if (at == std::string_view::npos) at = text.find("__name__ == '__main__'");
    if (at != std::string_view::npos) return std::pair{std::string_view("python-main"), at};
  } else if (language == "swift") {
    // The attribute must open a line, but the line cited is that of the first "@main" anywhere,
    // as for the other kinds' markers.
    if (text.starts_with("@main") || text.find("\n@main") != std::string_view::npos) {
      return std::pair{std::string_view("swift-main"), text.find("@main")};
    }
  }
  return std::nullopt;
}

// Whether a file of `language` may mark an entry point (see `entry_kind`).
bool may_mark_entry(std::string_view language) {
  return language == "go" || language == "java" || language == "python" || language == "swift";
}

// The one key the last scan's entry-point verdicts are kept under: each tells itself whether it
// still fits its file.
const std::string ENTRY_KINDS = "entry-kinds";

bool ecosystem_allows(std::string_view kind, const std::set<std::string>& ecos) {
  if (kind == "go-main") return ecos.contains("go");
  if (kind == "spring-boot" || kind == "java-main") return ecos.contains("maven");
  if (kind == "python-main") return ecos.contains("pypi");
  return ecos.contains("swiftpm") || ecos.contains("xcodegen");
}

// The text of the first <tag> element up to the next '<', trimmed; no value when empty or when it
// holds an MSBuild property reference.
std::optional<std::string_view> element_text(std::string_view text, std::string_view tag, size_t* at = nullptr) {
  std::string open = "<" + std::string(tag) + ">";
  size_t start = text.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  size_t from = start + open.size();
  size_t end = text.find('<', from);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view v = unicode::trim(text.substr(from, end - from));
  if (v.empty() || v.find("$(") != std::string_view::npos) return std::nullopt;
  if (at) *at = start;
  return v;
}

bool has_workspaces(const nlohmann::json& doc) {
  return !doc.is_discarded() && doc.is_object() && doc.contains("workspaces");
}

}  // namespace

void stage_units(ScanState& s) {
  for (const ManifestRecord& m : s.manifests) {
    if (!m.manifest.is_project) continue;
    const FileRecord& f = s.files[m.file];
    s.ecosystems_by_dir[{f.repo, std::string(parent_dir(f.path))}].insert(std::string(m.manifest.ecosystem));
  }

  // The files whose text may mark an entry point, each with its entry-point kind and line if it
  // is one. The test reads the whole text: it runs on every processor, and a scan that keeps its
  // map takes back the verdicts of the last one on the files whose place, path and content are
  // unchanged.
  struct Verdict {
    size_t file = 0;
    std::string path;
    std::string hash;
    std::optional<std::pair<std::string_view, uint64_t>> kind;  ///< (kind, line)
  };
  using Verdicts = std::vector<Verdict>;
  static Memo<Verdicts> memo;
  const bool keeps = s.keep == Keep::for_rescan;
  const std::shared_ptr<const Verdicts> last = keeps ? memo.find(ENTRY_KINDS) : nullptr;
  std::vector<std::optional<std::string_view>> uncovered_language(s.files.size());
  Verdicts verdicts;
  std::vector<size_t> fresh;  // places in `verdicts` still to judge
  size_t at = 0;  // the next verdict of the last scan that may fit
  for (size_t i = 0; i < s.files.size(); ++i) {
    const FileRecord& f = s.files[i];
    const std::optional<std::string_view> lang = s.languages[i];
    if (!lang) continue;
    if (!s.file_units[i] && languages::is_code_language(*lang)) uncovered_language[i] = lang;
    if (!f.text || !may_mark_entry(*lang)) continue;
    Verdict& v = verdicts.emplace_back(Verdict{.file = i});
    if (last) {
      while (at < last->size() && (*last)[at].file < i) ++at;
      if (at < last->size() && (*last)[at].file == i && (*last)[at].path == f.path && (*last)[at].hash == f.hash) {
        v = (*last)[at];
        continue;
      }
    }
    if (keeps) {
      v.path = f.path;
      v.hash = f.hash;
    }
    fresh.push_back(verdicts.size() - 1);
  }
  parallel_chunks(fresh.size(), 64, [&](size_t k) {
    Verdict& v = verdicts[fresh[k]];
    const std::string_view text = *s.files[v.file].text;
    if (auto kind = entry_kind(*s.languages[v.file], text)) v.kind.emplace(kind->first, line_at(text, kind->second));
  }, platform::default_parallelism());

  // The unit's entry point is then chosen in file order.
  std::vector<std::optional<std::pair<DirKey, EntryPoint>>> found;
  for (const Verdict& v : verdicts) {
    if (!v.kind) continue;
    const FileRecord& f = s.files[v.file];
    std::string folded = ascii_lower(f.path);
    if (folded.find("/test/") != std::string::npos || folded.find("/tests/") != std::string::npos ||
        folded.find("_test.") != std::string::npos) {
      continue;
    }
    const Unit* unit = s.file_units[v.file];
    if (!unit) continue;
    DirKey key{f.repo, unit->dir};
    auto ecos = s.ecosystems_by_dir.find(key);
    if (ecos == s.ecosystems_by_dir.end() || !ecosystem_allows(v.kind->first, ecos->second)) continue;
    found.emplace_back(std::pair{std::move(key), EntryPoint{v.kind->first, f.path, v.kind->second}});
  }
  if (keeps && (!last || !fresh.empty() || verdicts.size() != last->size())) {
    memo.keep(ENTRY_KINDS, std::make_shared<const Verdicts>(std::move(verdicts)));
  }

  // Code that no unit encloses is missing from the map: say so once per repository.
  struct Uncovered {
    std::vector<size_t> files;
    std::map<std::string_view, uint64_t> counts;
  };
  std::map<uint64_t, Uncovered> uncovered;
  for (size_t i = 0; i < s.files.size(); ++i) {
    if (!uncovered_language[i]) continue;
    Uncovered& u = uncovered[s.files[i].repo];
    u.files.push_back(i);
    ++u.counts[*uncovered_language[i]];
  }
  for (const auto& [repo, u] : uncovered) {
    size_t cited = *std::min_element(u.files.begin(), u.files.end(),
                                     [&](size_t a, size_t b) { return s.files[a].path < s.files[b].path; });
    std::vector<std::pair<std::string_view, uint64_t>> pairs(u.counts.begin(), u.counts.end());
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string summary;
    for (const auto& [lang, n] : pairs) {
      if (!summary.empty()) summary += ", ";
      summary += fmt::format("{} {}", lang, n);
    }
    uint64_t n = u.files.size();
    std::string detail =
        n == 1 ? trf("{} fichier de code hors de toute unité ({}) : aucun manifeste reconnu, absent de la carte", n, summary)
               : trf("{} fichiers de code hors de toute unité ({}) : aucun manifeste reconnu, absents de la carte", n, summary);
    s.graph.unresolved.push_back({"uncovered-code", std::move(detail), s.evidence(cited, 1, 1)});
  }

  for (auto& judged : found) {
    if (!judged) continue;
    auto& [key, ep] = *judged;
    auto [it, fresh] = s.entry_points.try_emplace(key, ep);
    if (!fresh) {
      auto depth = [](const std::string& p) { return std::count(p.begin(), p.end(), '/'); };
      auto dn = depth(ep.path), dold = depth(it->second.path);
      if (dn < dold || (dn == dold && ep.path < it->second.path)) it->second = ep;
    }
  }
}

/// The attributes and name of unit `u`, whose folder holds the file records `direct` directly.
std::pair<Attrs, std::string> unit_attributes(const ScanState& s, const Unit& u, std::span<const size_t> direct) {
  Attrs a;

  // The ecosystems of the project manifests in the unit's own folder.
  static const std::set<std::string> NONE;
  auto in_dir = s.ecosystems_by_dir.find({u.repo, u.dir});
  const std::set<std::string>& ecos = in_dir == s.ecosystems_by_dir.end() ? NONE : in_dir->second;
  a["ecosystems"] = nlohmann::json(std::vector<std::string>(ecos.begin(), ecos.end()));
  a["path"] = u.dir.empty() ? "." : u.dir;
  if (s.dockerfile_dirs.contains({u.repo, u.dir})) a["containerized"] = true;

  for (size_t i : direct) {
    const FileRecord& f = s.files[i];
    if (!ascii_lower(f.path).ends_with(".csproj")) continue;
    if (f.text) {
      std::string_view p = *f.text;
      size_t at = 0;
      if (auto v = element_text(p, "TargetFramework", &at)) {
        a["framework"] = std::string(*v);
        a["framework_line"] = line_at(p, at);
      } else if (auto v2 = element_text(p, "TargetFrameworks", &at)) {
        a["framework"] = std::string(*v2);
        a["framework_line"] = line_at(p, at);
      } else if (auto v3 = element_text(p, "TargetFrameworkVersion", &at)) {
        std::string_view ver = *v3;
        while (ver.starts_with('v')) ver.remove_prefix(1);
        a["framework"] = ".NET Framework " + std::string(ver);
        a["framework_line"] = line_at(p, at);
      }
      if (auto out = element_text(p, "OutputType")) {
        a["output"] = std::string(*out);
      } else if (p.find("Sdk=\"Microsoft.NET.Sdk.Web\"") != std::string_view::npos) {
        a["output"] = "Web";
      } else if (p.find("Sdk=\"Microsoft.NET.Sdk.Worker\"") != std::string_view::npos) {
        a["output"] = "Exe";
      }
      if (p.find("Aspire.AppHost.Sdk") != std::string_view::npos ||
          p.find("<IsAspireHost>true") != std::string_view::npos) {
        a["orchestrator"] = "aspire";
      }
      const std::pair<std::string_view, std::string_view> UI[] = {
          {"UseMaui", "maui"}, {"UseWPF", "wpf"}, {"UseWindowsForms", "winforms"}};
      for (auto [tag, ui] : UI) {
        auto v = element_text(p, tag);
        if (v && ascii_lower(*v) == "true") {
          a["ui"] = std::string(ui);
          break;
        }
      }
      if (p.find("{349c5851-65df-11da-9384-00065b846f21}") != std::string_view::npos ||
          p.find("{349C5851-65DF-11DA-9384-00065B846F21}") != std::string_view::npos) {
        a["output"] = "Web";
      }
    }
    break;
  }

  for (size_t i : direct) {
    const FileRecord& f = s.files[i];
    if (!f.path.ends_with("pom.xml")) continue;
    if (f.text && f.text->find("<packaging>pom</packaging>") != std::string::npos) a["packaging"] = "pom";
    break;
  }

  if (!a.contains("packaging")) {
    if (auto ep = s.entry_points.find({u.repo, u.dir}); ep != s.entry_points.end()) {
      a["host"] = std::string(ep->second.kind);
      a["host_file"] = ep->second.path;
      a["host_line"] = ep->second.line;
    }
  }

  // A folder holds one package.json at most: both tests below read the same document, parsed
  // once on first need.
  std::optional<nlohmann::json> package_json;
  auto package_doc = [&](const FileRecord& f) -> const nlohmann::json& {
    if (!package_json) package_json = nlohmann::json::parse(*f.text, nullptr, false);
    return *package_json;
  };
  for (size_t i : direct) {
    const FileRecord& f = s.files[i];
    std::string_view name = file_name(f.path);
    if (name == "lerna.json" || name == "pnpm-workspace.yaml" ||
        (name == "package.json" && f.text && has_workspaces(package_doc(f)))) {
      a["workspace_root"] = true;
      break;
    }
  }

  if (!a.contains("host")) {
    for (size_t i : direct) {
      const FileRecord& f = s.files[i];
      if (file_name(f.path) != "package.json" || !f.text) continue;
      const nlohmann::json& doc = package_doc(f);
      if (doc.is_discarded() || !doc.is_object()) continue;
      auto scripts = doc.find("scripts");
      bool start = scripts != doc.end() && scripts->is_object() && scripts->contains("start") &&
                   (*scripts)["start"].is_string();
      if (start && !doc.contains("workspaces")) {
        a["host"] = "npm-start";
        break;
      }
    }
  }

  std::string name;
  if (u.name) {
    name = *u.name;
  } else if (!u.packages.empty()) {
    name = u.packages.begin()->second;
  } else if (!u.dir.empty()) {
    name = std::string(file_name(u.dir));
  } else {
    name = s.repos[u.repo].name;
  }
  return {std::move(a), std::move(name)};
}

}  // namespace tiravelon::discover
