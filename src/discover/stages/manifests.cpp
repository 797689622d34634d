// Repository nodes, then the manifests that bring units into being.
#include <algorithm>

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


  // The readers lean on libraries that recurse as deep as a text nests (the TOML reader's
  // levels are bounded before it runs, yet still cost stack): they run on a thread whose stack
  // has room for any text the walk loads.
  // What the readers made of the files of the last scan that keeps its map, those only.
  static MemoTable<std::optional<manifests::Manifest>> memo;
  const bool keeps = s.keep == Keep::for_rescan;
  MemoTable<std::optional<manifests::Manifest>>::Entries read;
  platform::run_on_large_stack([&] {
    for (size_t i = 0; i < s.files.size(); ++i) {
      const FileRecord& f = s.files[i];
      if (!f.text) continue;
      if (is_generated_requirements(s, f)) continue;
      std::optional<manifests::Manifest> manifest;
      if (!keeps || !manifests::is_manifest_name(file_name(f.path))) {
        manifest = manifests::parse(file_name(f.path), *f.text);
      } else {
        std::string key = read_key(file_name(f.path), f.hash);
        auto kept = memo.find(key);
        if (!kept) kept = std::make_shared<const std::optional<manifests::Manifest>>(manifests::parse(file_name(f.path), *f.text));
        manifest = *kept;
        read.insert_or_assign(std::move(key), std::move(kept));
      }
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
      s.manifests.push_back({i, std::move(*manifest)});
    }
  });
  // Only what this scan read is kept, so that the table follows the folder through a day of edits.
  if (keeps) memo.replace(std::move(read));

  for (const FileRecord& f : s.files) {
    if (languages::language_of(f.path) == "dockerfile") {
      s.dockerfile_dirs.emplace(f.repo, std::string(parent_dir(f.path)));
    }
  }
  for (const auto& [key, unit] : s.units) s.unit_dirs.insert(key);
  s.file_units.assign(s.files.size(), nullptr);
  parallel_chunks(
      s.files.size(), 1024,
      [&](size_t i) {
        const FileRecord& f = s.files[i];
        if (auto dir = s.owning_unit_dir(f.repo, f.path)) s.file_units[i] = &s.units.at({f.repo, *dir});
      },
      platform::default_parallelism());
}

}  // namespace tiravelon::discover
