// The interfaces that the code of the target exposes: one endpoint node per distinct interface
// of a unit, and one `exposes` edge per declaration, citing it and describing its handler.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/front.hpp"
#include "core/text.hpp"
#include "discover/state.hpp"

namespace tiravelon::discover {

namespace {

std::string_view text_of(const FileRecord& f) { return f.text ? std::string_view(*f.text) : std::string_view(); }

Edge exposes_edge(const ScanState& s, const endpoints::Found& found, const std::string& unit,
                  const std::string& endpoint, const LineIndex& lines) {
  std::string_view text = text_of(s.files[found.file]);
  auto [line, column] = lines.chars(found.offset);
  Edge e;
  e.id = edge_id(unit, endpoint, EdgeType::exposes, found.rule);
  e.type = EdgeType::exposes;
  e.source = unit;
  e.target = endpoint;
  // A record that took more than reading one declaration (a prefix joined, a service expanded)
  // names its rule; a plain declaration is simply extracted.
  if (found.rule) {
    e.provenance = Provenance::resolu;
    e.rule = std::string(*found.rule);
    e.confidence = Confidence::haute;
  }
  e.attrs = endpoints::handler_scope(text, found.offset, &lines);
  e.evidence.push_back(s.evidence(found.file, line, column));
  return e;
}

}  // namespace

Result<void> stage_interfaces(ScanState& s) {
  std::vector<endpoints::Input> inputs;
  inputs.reserve(s.files.size());
  for (const FileRecord& f : s.files) inputs.push_back(endpoints::Input{f.path, text_of(f)});

  // Mediator dispatch links cite another file than the importer; they locate no import statement.
  for (const code::Import& i : s.parsed.imports) {
    if (!i.evidence_file) s.resolved_imports[{i.from, i.line}] = i.to;
  }
  // Routers are mounted from files that import them; only files that mount anything need their
  // import bindings.
  std::map<size_t, front::ImportBindings> bindings;
  for (size_t i = 0; i < s.files.size(); ++i) {
    std::string_view text = text_of(s.files[i]);
    if (text.empty() || !front::is_front_source(s.files[i].path)) continue;
    if (text.find(".use") == std::string_view::npos && text.find(".route") == std::string_view::npos) continue;
    bindings.emplace(i, front::import_bindings(text));
  }
  const std::vector<endpoints::Found> found =
      endpoints::extract_with(inputs, endpoints::MountContext{&bindings, &s.resolved_imports});

  std::vector<std::string> units(s.files.size());
  {
    const std::vector<const std::string*> owners = s.unit_of_files();
    for (size_t i = 0; i < owners.size(); ++i) {
      if (owners[i]) units[i] = *owners[i];
    }
  }
  std::set<std::string> seen;
  // The records come file by file: one line index serves all the records of a file.
  std::optional<LineIndex> lines;
  size_t indexed = s.files.size();
  for (const endpoints::Found& f : found) {
    const std::string& unit = units[f.file];
    if (unit.empty()) continue;
    std::string endpoint = endpoint_id(unit, f.protocol, f.label);
    if (seen.insert(endpoint).second) {
      s.exposed.push_back(ExposedInterface{unit, f.label, std::string(f.protocol), endpoint});
      s.graph.nodes.push_back(Node{endpoint, NodeType::endpoint, f.label, unit,
                                   Attrs{{"protocol", std::string(f.protocol)}}});
    }
    if (indexed != f.file) {
      lines.emplace(text_of(s.files[f.file]));
      indexed = f.file;
    }
    s.graph.edges.push_back(exposes_edge(s, f, unit, endpoint, *lines));
  }
  s.stats.interfaces = seen.size();

  // Before client calls read the proxy links as declared targets.
  settle_dev_proxies(s.graph, s.exposed);
  return s.stage_report("interfaces exposées", 8);
}

}  // namespace tiravelon::discover
