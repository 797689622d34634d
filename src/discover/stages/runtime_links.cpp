// What each unit runs and whom it talks to at run time: the service extraction reads the loaded
// files and the units, and its records become edges, nodes and unresolved items one for one. A
// scan that keeps its map for a rescan keeps the edges of each group of the extraction's stages
// too, under the digest of what the group read, and gives them back while that stays the same.
#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "core/ids.hpp"
#include "core/text.hpp"
#include "core/parallel.hpp"
#include "discover/memo.hpp"
#include "discover/services/services.hpp"
#include "discover/state.hpp"
#include "platform/parallel.hpp"
#include "platform/system.hpp"

namespace tiravelon::discover {

namespace {

// The artifact that makes a Spring application a configuration server for the others.
constexpr std::string_view CONFIG_SERVER = "spring-cloud-config-server";

// The graph records of one group's share.
struct Converted {
  std::vector<Edge> edges;
  std::vector<Unresolved> unresolved;
};

Converted convert(const ScanState& s, const std::vector<uint64_t>& file_of, std::vector<services::Link> links,
                  std::vector<services::UnresolvedRecord> unresolved) {
  auto evidence_of = [&](const services::Place& p) { return s.evidence(file_of[p.source], p.line, p.column); };
  Converted out;
  out.edges.reserve(links.size());
  for (services::Link& l : links) {
    Edge e{.id = edge_id(l.from, l.to, l.kind, l.rule),
           .type = l.kind,
           .source = std::move(l.from),
           .target = std::move(l.to),
           .provenance = Provenance::resolu,
           .rule = std::string(l.rule),
           .confidence = l.confidence,
           .attrs = std::move(l.attrs),
           .evidence = {}};
    for (const services::Place& p : l.evidence) e.evidence.push_back(evidence_of(p));
    out.edges.push_back(std::move(e));
  }
  for (services::UnresolvedRecord& u : unresolved) {
    out.unresolved.push_back(
        Unresolved{.kind = std::move(u.kind), .detail = std::move(u.detail), .evidence = evidence_of(u.evidence)});
  }
  return out;
}

// What the evidence cites of the repositories besides the files: names and commits.
std::string repos_key(const ScanState& s) {
  KeyBuilder k;
  k.number(s.repos.size());
  for (const Repo& r : s.repos) k.field(r.name).field(r.commit ? "c" + *r.commit : "-");
  return k.finish();
}

}  // namespace

Result<void> stage_runtime_links(ScanState& s) {
  std::vector<services::Source> sources;
  std::vector<uint64_t> file_of;  // source index → file record index
  for (uint64_t i = 0; i < s.files.size(); ++i) {
    const FileRecord& f = s.files[i];
    if (!f.text) continue;
    sources.push_back(
        services::Source{.repo_name = s.repos[f.repo].name, .path = f.path, .text = *f.text, .repo = f.repo, .hash = f.hash});
    file_of.push_back(i);
  }

  // The named .NET projects of each folder, in manifest order, and the folders whose Maven
  // manifest makes a configuration server, gathered once for every unit.
  std::map<std::pair<uint64_t, std::string_view>, std::vector<std::string>> projects;
  std::set<std::pair<uint64_t, std::string_view>> config_servers;
  for (const ManifestRecord& m : s.manifests) {
    const FileRecord& f = s.files[m.file];
    if (m.manifest.ecosystem == "nuget" && m.manifest.name) projects[{f.repo, parent_dir(f.path)}].push_back(*m.manifest.name);
    if (m.manifest.ecosystem == "maven" &&
        std::any_of(m.manifest.deps.begin(), m.manifest.deps.end(), [](const manifests::Dep& d) {
          return d.name == CONFIG_SERVER || d.name.ends_with(":" + std::string(CONFIG_SERVER));
        })) {
      config_servers.insert({f.repo, parent_dir(f.path)});
    }
  }
  std::vector<services::UnitInfo> units;
  units.reserve(s.units.size());
  for (const auto& [key, unit] : s.units) {
    services::UnitInfo info{.dir = unit.dir,
                            .id = s.graph.nodes[unit.node].id,
                            .projects = {},
                            .repo = unit.repo,
                            .dockerfile = s.dockerfile_dirs.contains(key),
                            .config_server = config_servers.contains({unit.repo, unit.dir})};
    if (auto in_dir = projects.find({unit.repo, unit.dir}); in_dir != projects.end()) info.projects = in_dir->second;
    units.push_back(std::move(info));
  }

  if (auto r = s.stage_report("manifestes", 3); !r) return r;

  const bool keep = s.keep == Keep::for_rescan;
  // Each share's records become graph records as the share is made; a kept share keeps those
  // only, under a digest that covers what the evidence cites of the repositories too.
  services::Convert records = [&](std::vector<services::Link>&& links,
                                  std::vector<services::UnresolvedRecord>&& unresolved) -> std::shared_ptr<void> {
    return std::make_shared<Converted>(convert(s, file_of, std::move(links), std::move(unresolved)));
  };
  services::Parts out = services::extract_parts(sources, units, keep, keep ? repos_key(s) : std::string(), records);

  // The kept edges are copied into the map, those of every share at once on every processor:
  // each holds several strings. The shares are all this scan's own or all kept; one of its own
  // (nothing is kept) is moved from.
  std::vector<std::pair<const Converted*, size_t>> copies;  // (kept share, its first place)
  size_t first = s.graph.edges.size();
  for (services::Part& part : out.parts) {
    if (part.own) {
      Converted& c = *std::static_pointer_cast<Converted>(part.own->made);
      s.graph.edges.resize(first);
      s.graph.edges.insert(s.graph.edges.end(), std::make_move_iterator(c.edges.begin()),
                           std::make_move_iterator(c.edges.end()));
      s.graph.unresolved.insert(s.graph.unresolved.end(), std::make_move_iterator(c.unresolved.begin()),
                                std::make_move_iterator(c.unresolved.end()));
      first = s.graph.edges.size();
      continue;
    }
    const Converted* c = static_cast<const Converted*>(part.share->made.get());
    copies.emplace_back(c, first);
    first += c->edges.size();
    s.graph.unresolved.insert(s.graph.unresolved.end(), c->unresolved.begin(), c->unresolved.end());
  }
  // The room the map kept for this is fresh memory: made present on every processor, rather
  // than a page at a time by this thread as it makes the empty edges.
  platform::prefault_room(s.graph.edges, first);
  s.graph.edges.resize(first);
  std::vector<size_t> sizes;
  for (const auto& [c, at] : copies) sizes.push_back(c->edges.size());
  parallel_slices(std::span<const size_t>(sizes), 512, [&](size_t k, size_t e) {
    s.graph.edges[copies[k].second + e] = copies[k].first->edges[e];
  }, platform::default_parallelism());
  for (services::Part& part : out.parts) {
    const services::Share& share = *part.share;
    s.graph.nodes.insert(s.graph.nodes.end(), share.nodes.begin(), share.nodes.end());
    s.gateway_routes.insert(s.gateway_routes.end(), share.routes.begin(), share.routes.end());
    s.service_names.insert(share.service_names.begin(), share.service_names.end());
  }
  for (Node& n : out.resources) s.graph.nodes.push_back(std::move(n));

  return s.stage_report("liens d'exécution", 4);
}

}  // namespace tiravelon::discover
