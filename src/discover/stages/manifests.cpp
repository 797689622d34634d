// Repository nodes, then the manifests that bring units into being.
#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "core/ids.hpp"
#include "discover/languages.hpp"
#include "discover/memo.hpp"
#include "core/text.hpp"
#include "discover/state.hpp"
#include "platform/large_stack_thread.hpp"
#include "platform/parallel.hpp"

namespace tiravelon::discover {

namespace {



// A requirements list that pip-compile or uv compiled from a sibling: parsing it would repeat
// every pinned transitive package as a direct dependency.
// Whether the scan holds file `path` of repository `repo`: the records are in (repository, path)
// order.
bool has_file(const ScanState& s, uint64_t repo, std::string_view path) {
  auto it = std::lower_bound(s.files.begin(), s.files.end(), std::pair{repo, path},
                             [](const FileRecord& f, const std::pair<uint64_t, std::string_view>& k) {
                               return f.repo != k.first ? f.repo < k.first : std::string_view(f.path) < k.second;
                             });
  return it != s.files.end() && it->repo == repo && it->path == path;
}

bool is_generated_requirements(const ScanState& s, const FileRecord& f) {
  std::string_view path = f.path;
  if (path.size() < 4 || !path.ends_with(".txt")) return false;
  std::string_view stem = path.substr(0, path.size() - 4);
  std::string last(file_name(stem));
  for (char& c : last) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  if (!last.starts_with("requirements")) return false;
  if (has_file(s, f.repo, std::string(stem) + ".in")) return true;
  std::string head;
  std::string_view text = *f.text;
  size_t pos = 0;
  for (int line = 0; line < 5 && pos <= text.size(); ++line) {
    size_t nl = text.find('\n', pos);
    std::string_view piece = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (piece.ends_with('\r')) piece.remove_suffix(1);
    if (line > 0) head += '\n';
    head += piece;
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return head.find("pip-compile") != std::string::npos || head.find("uv pip compile") != std::string::npos;
}

// The key of what a manifest reader made of a file: a reader's result depends on the file's name
// and content alone, and a rescan after an edit finds nearly every manifest unchanged.
std::string read_key(std::string_view name, std::string_view hash) {
  std::string key(hash);
  key += '/';
  key += name;
  return key;
}

// What the stage made of the file list of the last scan that keeps its map, by place: a rescan
// after an edit finds the same paths in the same places, whose languages and manifest names are
// the same, and reads again only the manifests whose content changed.
struct Layout {
  static constexpr uint32_t NO_UNIT = UINT32_MAX;
  /// A manifest-named file and what its reader made of it: null when it has no text or is a
  /// compiled requirements list.
  struct Read {
    size_t file = 0;
    std::string hash;
    bool text = false;
    std::shared_ptr<const std::optional<manifests::Manifest>> manifest;
  };
  std::vector<std::pair<uint64_t, std::string>> paths;  ///< (repository, path) of every file record
  std::vector<std::optional<std::string_view>> languages;
  std::vector<Read> reads;  ///< in file order
  std::vector<uint32_t> file_units;  ///< the place of each file's unit in unit order, or NO_UNIT
};

// The one key the last layout is kept under: whether it still fits is told by `same_files`.
const std::string LAYOUT = "layout";

bool same_files(const Layout& l, const std::vector<FileRecord>& files) {
  if (l.paths.size() != files.size()) return false;
  for (size_t i = 0; i < files.size(); ++i) {
    if (l.paths[i].first != files[i].repo || l.paths[i].second != files[i].path) return false;
  }
  return true;
}

}  // namespace

void stage_manifests(ScanState& s) {
  std::vector<bool> has_files(s.repos.size(), false);
  for (const FileRecord& f : s.files) has_files[f.repo] = true;
  for (size_t i = 0; i < s.repos.size(); ++i) {
    const Repo& r = s.repos[i];
    // A target folder that only holds repositories is no repository of its own.
    if (s.repos.size() >= 2 && !r.git && r.path.empty() && !has_files[i]) continue;
    Node n{.id = repo_id(r.name), .type = NodeType::repo, .name = r.name, .parent = std::nullopt, .attrs = {}};
    n.attrs["path"] = r.path.empty() ? "." : r.path;
    n.attrs["vcs"] = r.git ? "git" : "none";
    if (r.commit) n.attrs["commit"] = *r.commit;
    s.graph.nodes.push_back(std::move(n));
    ++s.stats.repos;
  }
  if (s.files.empty()) return;

  const bool keeps = s.keep == Keep::for_rescan;
  // What the readers made of the files of the last scan that keeps its map, those only.
  static MemoTable<std::optional<manifests::Manifest>> memo;
  // The last such scan's file list and what this stage made of it, by place.
  static Memo<Layout> layouts;
  const std::shared_ptr<const Layout> last = keeps ? layouts.find(LAYOUT) : nullptr;
  const bool same_paths = last && same_files(*last, s.files);

  // The language of each file depends on its path alone.
  if (same_paths) {
    s.languages = last->languages;
  } else {
    s.languages.resize(s.files.size());
    for (size_t i = 0; i < s.files.size(); ++i) s.languages[i] = languages::language_of(s.files[i].path);
  }

  // The manifest-named files, each with its reading: in a scan that keeps its map, that of the
  // same file of the last scan when its content is unchanged, else that of any file of the last
  // scan with its name and content. A null reading: a requirements list compiled from a sibling.
  std::vector<Layout::Read> reads;
  if (same_paths) {
    reads = last->reads;
  } else {
    for (size_t i = 0; i < s.files.size(); ++i) {
      if (manifests::is_manifest_name(file_name(s.files[i].path))) reads.push_back(Layout::Read{.file = i});
    }
  }
  // A rescan reads again the manifests whose content changed, those only; most edits change none.
  std::vector<size_t> changed;
  for (size_t k = 0; k < reads.size(); ++k) {
    const FileRecord& f = s.files[reads[k].file];
    if (!same_paths || reads[k].hash != f.hash || reads[k].text != f.text.has_value()) changed.push_back(k);
  }
  const bool all_kept = same_paths && changed.empty();
  std::vector<std::optional<manifests::Manifest>> parsed(keeps ? 0 : reads.size());
  // The readers lean on libraries that recurse as deep as a text nests (the TOML reader's
  // levels are bounded before it runs, yet still cost stack): they run on a thread whose stack
  // has room for any text the walk loads.
  if (!changed.empty()) platform::run_on_large_stack([&] {
    for (size_t k : changed) {
      Layout::Read& r = reads[k];
      const FileRecord& f = s.files[r.file];
      if (keeps) {
        r.hash = f.hash;
        r.text = f.text.has_value();
        r.manifest = nullptr;
      }
      if (!f.text || is_generated_requirements(s, f)) continue;
      if (!keeps) {
        parsed[k] = manifests::parse(file_name(f.path), *f.text);
        continue;
      }
      std::string key = read_key(file_name(f.path), f.hash);
      r.manifest = memo.find(key);
      if (!r.manifest) r.manifest = std::make_shared<const std::optional<manifests::Manifest>>(manifests::parse(file_name(f.path), *f.text));
    }
  });
  MemoTable<std::optional<manifests::Manifest>>::Entries read;
  for (size_t k = 0; k < reads.size(); ++k) {
    const Layout::Read& r = reads[k];
    const FileRecord& f = s.files[r.file];
    if (keeps && !all_kept && r.manifest) read.insert_or_assign(read_key(file_name(f.path), f.hash), r.manifest);
    std::optional<manifests::Manifest> manifest = keeps ? (r.manifest ? *r.manifest : std::nullopt) : std::move(parsed[k]);
    if (!manifest) continue;
    if (manifest->is_project) {
      DirKey key{f.repo, std::string(parent_dir(f.path))};
      auto [it, fresh] = s.units.try_emplace(key);
      Unit& u = it->second;
      if (fresh) {
        u.dir = key.second;
        u.repo = f.repo;
      }
      std::string eco(manifest->ecosystem);
      if (manifest->name) {
        u.packages.emplace(eco, *manifest->name);
        if (!u.name) u.name = manifest->name;
      }
      for (const std::string& alias : manifest->aliases) u.packages.emplace(eco, alias);
    }
    s.manifests.push_back({r.file, std::move(*manifest)});
  }
  // Only what this scan read is kept, so that the table follows the folder through a day of edits.
  if (keeps && !all_kept) memo.replace(std::move(read));

  for (size_t i = 0; i < s.files.size(); ++i) {
    if (s.languages[i] == "dockerfile") s.dockerfile_dirs.emplace(s.files[i].repo, std::string(parent_dir(s.files[i].path)));
  }
  for (const auto& [key, unit] : s.units) s.unit_dirs.insert(key);

  // The unit owning each file depends on the paths and the unit folders alone, which are the last
  // scan's when every manifest reads as before.
  std::vector<const Unit*> units;
  if (keeps) {
    units.reserve(s.units.size());
    for (const auto& [key, unit] : s.units) units.push_back(&unit);
  }
  s.file_units.assign(s.files.size(), nullptr);
  if (all_kept) {
    for (size_t i = 0; i < s.files.size(); ++i) {
      if (last->file_units[i] != Layout::NO_UNIT) s.file_units[i] = units[last->file_units[i]];
    }
  } else {
    parallel_chunks(
        s.files.size(), 1024,
        [&](size_t i) {
          const FileRecord& f = s.files[i];
          if (auto dir = s.owning_unit_dir(f.repo, f.path)) s.file_units[i] = &s.units.at({f.repo, *dir});
        },
        platform::default_parallelism());
  }

  // When every manifest reads as before, what is kept is the last scan's as it stands.
  if (!keeps || all_kept) return;
  auto made = std::make_shared<Layout>();
  if (same_paths) {
    made->paths = last->paths;
  } else {
    made->paths.reserve(s.files.size());
    for (const FileRecord& f : s.files) made->paths.emplace_back(f.repo, f.path);
  }
  made->languages = s.languages;
  made->reads = std::move(reads);
  std::unordered_map<const Unit*, uint32_t> place;
  place.reserve(units.size());
  for (size_t k = 0; k < units.size(); ++k) place.emplace(units[k], static_cast<uint32_t>(k));
  made->file_units.resize(s.files.size(), Layout::NO_UNIT);
  for (size_t i = 0; i < s.files.size(); ++i) {
    if (s.file_units[i]) made->file_units[i] = place.at(s.file_units[i]);
  }
  layouts.keep(LAYOUT, std::move(made));
}

}  // namespace tiravelon::discover
