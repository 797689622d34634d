// The skeleton of the map: unit nodes, file nodes under their unit or repository, package nodes,
// and the dependency edges that manifests declare.
#include <cassert>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <unordered_map>

#include "core/ids.hpp"
#include "discover/code/paths.hpp"
#include "discover/languages.hpp"
#include "discover/memo.hpp"
#include "discover/normalize.hpp"
#include "core/text.hpp"
#include "discover/state.hpp"
#include "platform/parallel.hpp"
#include "platform/system.hpp"

namespace tiravelon::discover {

std::pair<Attrs, std::string> unit_attributes(const ScanState& s, const Unit& u, std::span<const size_t> direct);

namespace {

using Providers = std::map<std::pair<std::string, std::string>, std::vector<std::pair<uint64_t, std::string>>>;

// The one unit that provides a package: in the manifest's own repository first, else the only
// provider anywhere; an ambiguous name gives none.
std::optional<std::string> provider(const Providers& index, std::string_view eco, std::string_view name, uint64_t repo) {
  auto it = index.find({std::string(eco), std::string(name)});
  if (it == index.end()) return std::nullopt;
  const std::string* found = nullptr;
  int same = 0;
  for (const auto& [r, id] : it->second) {
    if (r == repo) {
      ++same;
      found = &id;
    }
  }
  if (same == 1) return *found;
  if (same > 1) return std::nullopt;
  if (it->second.size() == 1) return it->second.front().second;
  return std::nullopt;
}

// What the manifests add to the map once the unit and file nodes are made.
struct Dependencies {
  std::vector<Node> nodes;  ///< package nodes
  std::vector<Edge> edges;
  std::vector<Unresolved> unresolved;
  std::set<std::string> packages;  ///< the package node ids
};

// Everything the dependency edges are made from: the repositories (their evidence), the units
// (their folders, node ids and the packages they provide), the manifests (by file, whose content
// hash fixes what its reader made of it) and the edges made before.
std::string dependencies_key(const ScanState& s) {
  KeyBuilder key;
  key.number(s.graph.edges.size());
  key.number(s.repos.size());
  for (const Repo& r : s.repos) key.field(r.path).field(r.name).field(r.commit.value_or("\n")).number(r.git);
  key.number(s.units.size());
  for (const auto& [dir, unit] : s.units) {
    key.number(unit.repo).field(unit.dir).field(s.graph.nodes[unit.node].id).number(unit.packages.size());
    for (const auto& [eco, name] : unit.packages) key.field(eco).field(name);
  }
  key.number(s.manifests.size());
  for (const ManifestRecord& m : s.manifests) {
    const FileRecord& f = s.files[m.file];
    key.number(f.repo).field(f.path).field(f.hash);
  }
  return key.finish();
}

}  // namespace

void stage_nodes(ScanState& s) {
  std::vector<Unit*> units;
  units.reserve(s.units.size());
  for (auto& [key, unit] : s.units) units.push_back(&unit);
  // The file records lying directly in each unit's folder, in file order: those whose owning
  // unit has the file's own folder, found in one pass instead of one per unit.
  std::unordered_map<const Unit*, size_t> unit_index;
  unit_index.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) unit_index.emplace(units[i], i);
  std::vector<std::vector<size_t>> direct(units.size());
  for (size_t i = 0; i < s.files.size(); ++i) {
    const Unit* unit = s.file_units[i];
    if (unit && unit->dir == parent_dir(s.files[i].path)) direct[unit_index.at(unit)].push_back(i);
  }
  // The unit nodes, then the file nodes, made on every processor in their places (each unit
  // reads its own files, some parse a manifest again; each file counts the lines of its text).
  const size_t first_unit_node = s.graph.nodes.size();
  for (size_t i = 0; i < units.size(); ++i) units[i]->node = first_unit_node + i;
  s.stats.units = s.units.size();
  const size_t first_file_node = first_unit_node + units.size();
  platform::prefault_room(s.graph.nodes, first_file_node + s.files.size());
  s.graph.nodes.resize(first_file_node + s.files.size());
  // A unit node's id, made again where a file node names its parent: the unit node may still be
  // in the making on another thread.
  auto unit_node_id = [&](const Unit& unit) { return unit_id(s.repos[unit.repo].name, unit.dir.empty() ? "." : unit.dir); };
  parallel_slices<2>({units.size(), s.files.size()}, 64, [&](size_t list, size_t i) {
    if (list == 0) {
      const Unit& unit = *units[i];
      auto [attrs, name] = unit_attributes(s, unit, direct[i]);
      s.graph.nodes[first_unit_node + i] = Node{.id = unit_node_id(unit),
                                                .type = NodeType::unit,
                                                .name = std::move(name),
                                                .parent = repo_id(s.repos[unit.repo].name),
                                                .attrs = std::move(attrs)};
      return;
    }
    const FileRecord& f = s.files[i];
    const Repo& r = s.repos[f.repo];
    std::optional<std::string> parent;
    if (const Unit* unit = s.file_units[i]) {
      parent = unit_node_id(*unit);
    } else {
      parent = repo_id(r.name);
    }
    size_t slash = f.path.rfind('/');
    Node n{.id = file_id(r.name, f.path),
           .type = NodeType::file,
           .name = slash == std::string::npos ? f.path : f.path.substr(slash + 1),
           .parent = std::move(parent),
           .attrs = {}};
    n.attrs["bytes"] = f.size;
    n.attrs["hash"] = f.hash;
    // A bundled library is none of the unit's code: it must weigh nothing in the unit's
    // languages and line counts, which are read from these two attributes.
    if (!code::is_bundled_library(ascii_lower(f.path))) {
      if (auto lang = s.languages[i]) n.attrs["language"] = std::string(*lang);
      if (f.text) n.attrs["lines"] = line_count(*f.text);
    }
    s.graph.nodes[first_file_node + i] = std::move(n);
  }, platform::default_parallelism());

  // The dependency edges, package nodes and unresolved references come from the manifests and
  // the units alone: a rescan whose manifests and units did not change takes them as they were.
  static Memo<Dependencies> memo;
  const bool keeps = s.keep == Keep::for_rescan;
  const std::string key = keeps ? dependencies_key(s) : std::string();
  if (const std::shared_ptr<const Dependencies> kept = keeps ? memo.find(key) : nullptr) {
    // The room the map reserved is fresh memory: made present on every processor first.
    platform::prefault_room(s.graph.nodes, s.graph.nodes.size() + kept->nodes.size());
    append_copies(s.graph.nodes, kept->nodes, platform::default_parallelism());
    platform::prefault_room(s.graph.edges, s.graph.edges.size() + kept->edges.size());
    append_copies(s.graph.edges, kept->edges, platform::default_parallelism());
    s.graph.unresolved.insert(s.graph.unresolved.end(), kept->unresolved.begin(), kept->unresolved.end());
    s.created_packages = kept->packages;
    s.stats.packages = s.created_packages.size();
    return;
  }
  const size_t nodes_before = s.graph.nodes.size();
  const size_t edges_before = s.graph.edges.size();
  const size_t unresolved_before = s.graph.unresolved.size();

  Providers providers;
  for (const auto& [key, unit] : s.units) {
    for (const auto& pkg : unit.packages) {
      providers[pkg].emplace_back(unit.repo, s.graph.nodes[unit.node].id);
    }
  }

  auto add_package = [&](std::string_view eco, const std::string& name) {
    std::string id = package_id(eco, name);
    if (s.created_packages.insert(id).second) {
      Node n{.id = id, .type = NodeType::package, .name = name, .parent = std::nullopt, .attrs = {}};
      n.attrs["ecosystem"] = std::string(eco);
      s.graph.nodes.push_back(std::move(n));
    }
    return id;
  };

  // The (source, target) of every dependency edge so far: an assembly reference that another
  // dependency of its unit already links to the same node adds nothing.
  std::set<std::pair<std::string, std::string>> depends;
  for (const Edge& e : s.graph.edges) {
    if (e.type == EdgeType::depends_on) depends.emplace(e.source, e.target);
  }
  auto push = [&](Edge e) {
    depends.emplace(e.source, e.target);
    s.graph.edges.push_back(std::move(e));
  };

  for (const ManifestRecord& m : s.manifests) {
    const FileRecord& f = s.files[m.file];
    uint64_t r = f.repo;
    auto dir = s.owning_unit_dir(r, f.path);
    if (!dir) continue;
    // A copy: package nodes appended below may move the node list.
    const std::string from = s.graph.nodes[s.units.at({r, *dir}).node].id;
    std::string eco(m.manifest.ecosystem);

    for (const manifests::Dep& d : m.manifest.deps) {
      Attrs attrs;
      attrs["scope"] = std::string(d.scope);
      if (d.spec) attrs["spec"] = *d.spec;
      Evidence ev = s.evidence(m.file, d.line, d.column);
      auto to = provider(providers, eco, d.name, r);
      if (to && *to == from) continue;
      Edge e{.type = EdgeType::depends_on, .source = from, .attrs = std::move(attrs), .evidence = {std::move(ev)}};
      if (to) {
        e.target = *to;
        e.rule = "manifest.package-name@1";
        e.provenance = Provenance::resolu;
        e.confidence = Confidence::haute;
      } else {
        e.target = add_package(eco, d.name);
      }
      e.id = edge_id(e.source, e.target, e.type, e.rule);
      push(std::move(e));
    }

    std::string_view mdir = parent_dir(f.path);
    for (const manifests::Dep& p : m.manifest.references) {
      Attrs attrs;
      attrs["scope"] = std::string(p.scope);
      Evidence ev = s.evidence(m.file, p.line, p.column);
      std::optional<std::string> to;
      if (auto c = normalize(mdir, p.name)) {
        if (auto it = s.units.find({r, std::string(parent_dir(*c))}); it != s.units.end()) {
          to = s.graph.nodes[it->second.node].id;
        }
      }
      if (!to) {
        // The reference may climb out of its repository into a sibling one.
        std::string base = s.repos[r].path;
        if (!mdir.empty()) base = base.empty() ? std::string(mdir) : base + "/" + std::string(mdir);
        if (auto c2 = normalize(base, p.name)) {
          std::optional<size_t> chosen;
          for (size_t i = 0; i < s.repos.size(); ++i) {
            const std::string& rp = s.repos[i].path;
            bool qualifies = rp.empty() || (c2->size() > rp.size() && c2->starts_with(rp) && (*c2)[rp.size()] == '/');
            if (qualifies && (!chosen || rp.size() >= s.repos[*chosen].path.size())) chosen = i;
          }
          if (chosen) {
            const std::string& rp = s.repos[*chosen].path;
            std::string rest = rp.empty() ? *c2 : c2->substr(rp.size() + 1);
            if (auto it = s.units.find({*chosen, std::string(parent_dir(rest))}); it != s.units.end()) {
              to = s.graph.nodes[it->second.node].id;
            }
          }
        }
      }
      if (!to) {
        s.graph.unresolved.push_back({"project-reference", p.name, std::move(ev)});
        continue;
      }
      if (*to == from) continue;
      Edge e{.type = EdgeType::depends_on, .source = from, .target = *to, .attrs = std::move(attrs), .evidence = {std::move(ev)}};
      e.id = edge_id(e.source, e.target, e.type, std::nullopt);
      push(std::move(e));
    }

    for (const manifests::Dep& a : m.manifest.assemblies) {
      Attrs attrs;
      attrs["scope"] = std::string(a.scope);
      if (a.spec) attrs["hint_path"] = *a.spec;
      Evidence ev = s.evidence(m.file, a.line, a.column);
      auto to = provider(providers, eco, a.name, r);
      if (to && *to == from) continue;
      Edge e{.type = EdgeType::depends_on, .source = from, .attrs = std::move(attrs), .evidence = {std::move(ev)}};
      if (to) {
        e.target = *to;
        e.rule = "dotnet.assembly-reference@1";
        e.provenance = Provenance::resolu;
        e.confidence = a.spec ? Confidence::haute : Confidence::moyenne;
      } else {
        if (!a.spec) continue;
        // Assemblies restored from a packages folder are NuGet packages already listed elsewhere.
        std::string lower = *a.spec;
        for (char& c : lower) {
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        bool from_packages = false;
        size_t pos = 0;
        while (true) {
          size_t slash = lower.find('/', pos);
          if (lower.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos) == "packages") from_packages = true;
          if (slash == std::string::npos) break;
          pos = slash + 1;
        }
        if (from_packages) continue;
        e.target = add_package("assembly", a.name);
      }
      if (depends.contains({e.source, e.target})) continue;
      e.id = edge_id(e.source, e.target, e.type, e.rule);
      push(std::move(e));
    }
  }
  s.stats.packages = s.created_packages.size();
  if (keeps) {
    auto made = std::make_shared<Dependencies>();
    made->nodes.assign(s.graph.nodes.begin() + static_cast<std::ptrdiff_t>(nodes_before), s.graph.nodes.end());
    made->edges.assign(s.graph.edges.begin() + static_cast<std::ptrdiff_t>(edges_before), s.graph.edges.end());
    made->unresolved.assign(s.graph.unresolved.begin() + static_cast<std::ptrdiff_t>(unresolved_before),
                            s.graph.unresolved.end());
    made->packages = s.created_packages;
    memo.keep(key, std::move(made));
  }
}

}  // namespace tiravelon::discover
