// What each unit runs and whom it talks to at run time: the service extraction reads the loaded
// files and the units, and its records become edges, nodes and unresolved items one for one.
#include <algorithm>
#include <map>
#include <set>

#include "core/ids.hpp"
#include "core/text.hpp"
#include "discover/services/services.hpp"
#include "discover/state.hpp"

namespace tiravelon::discover {

namespace {

// The artifact that makes a Spring application a configuration server for the others.
constexpr std::string_view CONFIG_SERVER = "spring-cloud-config-server";

}  // namespace

Result<void> stage_runtime_links(ScanState& s) {
  std::vector<services::Source> sources;
  std::vector<uint64_t> file_of;  // source index → file record index
  for (uint64_t i = 0; i < s.files.size(); ++i) {
    const FileRecord& f = s.files[i];
    if (!f.text) continue;
    sources.push_back(services::Source{.repo_name = s.repos[f.repo].name, .path = f.path, .text = *f.text, .repo = f.repo});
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

  services::Extracted out = services::extract(sources, units);

  auto evidence_of = [&](const services::Place& p) { return s.evidence(file_of[p.source], p.line, p.column); };
  for (services::Link& l : out.links) {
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
    s.graph.edges.push_back(std::move(e));
  }
  for (services::UnresolvedRecord& u : out.unresolved) {
    s.graph.unresolved.push_back(
        Unresolved{.kind = std::move(u.kind), .detail = std::move(u.detail), .evidence = evidence_of(u.evidence)});
  }
  for (Node& n : out.nodes) s.graph.nodes.push_back(std::move(n));
  s.gateway_routes = std::move(out.routes);
  s.service_names = std::move(out.service_names);

  return s.stage_report("liens d'exécution", 4);
}

}  // namespace tiravelon::discover
