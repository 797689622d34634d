// The interfaces that the code of the target exposes: one endpoint node per distinct interface
// of a unit, and one `exposes` edge per declaration, citing it and describing its handler.
#include <future>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/ids.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/front.hpp"
#include "core/text.hpp"
#include "discover/legacy/legacy.hpp"
#include "discover/memo.hpp"
#include "discover/stages/files_read.hpp"
#include "discover/state.hpp"
#include "platform/parallel.hpp"

namespace tiravelon::discover {

namespace {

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

// The import bindings of a file that may mount routers: a front-end source that makes use or
// route calls.
std::optional<front::ImportBindings> mounting_bindings(const FileRecord& f) {
  std::string_view text = text_of(f);
  if (text.empty() || !front::is_front_source(f.path)) return std::nullopt;
  if (text.find(".use") == std::string_view::npos && text.find(".route") == std::string_view::npos) return std::nullopt;
  return front::import_bindings(text);
}

// The unit node id of the unit owning file `file`, or nothing.
std::string unit_of(const ScanState& s, size_t file) {
  const std::string* unit = s.unit_id_of_file(file);
  return unit ? *unit : std::string();
}

// The records of one file, `found[begin, end)`, with the unit owning the file and, once built,
// one edge per record (none when no unit owns the file), and the interface and node each
// record makes should it be the first of its interface.
struct FileEdges {
  size_t begin = 0;
  size_t end = 0;
  std::string unit;
  std::vector<Edge> edges;
  std::vector<ExposedInterface> interfaces;
  std::vector<Node> nodes;
};

// The records come sorted by file: one group per run of the same file.
std::vector<FileEdges> file_groups(const std::vector<endpoints::Found>& found) {
  std::vector<FileEdges> out;
  for (size_t k = 0; k < found.size(); ++k) {
    if (out.empty() || found[out.back().begin].file != found[k].file) out.push_back(FileEdges{.begin = k, .end = k});
    out.back().end = k + 1;
  }
  return out;
}

// One unit lookup and one line index serve all the records of a file.
void build_edges(const ScanState& s, const std::vector<endpoints::Found>& found, FileEdges& group) {
  const size_t file = found[group.begin].file;
  group.unit = unit_of(s, file);
  if (group.unit.empty()) return;
  const LineIndex lines(text_of(s.files[file]));
  group.edges.reserve(group.end - group.begin);
  group.interfaces.reserve(group.end - group.begin);
  group.nodes.reserve(group.end - group.begin);
  for (size_t k = group.begin; k < group.end; ++k) {
    const endpoints::Found& f = found[k];
    std::string endpoint = endpoint_id(group.unit, f.protocol, f.label);
    group.edges.push_back(exposes_edge(s, f, group.unit, endpoint, lines));
    group.nodes.push_back(
        Node{endpoint, NodeType::endpoint, f.label, group.unit, Attrs{{"protocol", std::string(f.protocol)}}});
    group.interfaces.push_back(ExposedInterface{group.unit, f.label, std::string(f.protocol), std::move(endpoint)});
  }
}

// What the stage makes before it touches the map: each file's edges and nodes, and whether
// each record is the first of its interface.
struct Made {
  std::vector<FileEdges> per_file;
  std::vector<std::vector<char>> first;
  size_t distinct = 0;
};

Made make_interfaces(const ScanState& s) {
  const std::vector<endpoints::Input> inputs = text_inputs(s);

  // Routers are mounted from files that import them. Reading the bindings of a file blanks its
  // whole text, so they are read only for the few files whose mount calls name an import.
  endpoints::MountContext mounts{nullptr, &s.resolved_imports,
                                 [&](size_t i) { return mounting_bindings(s.files[i]); }};
  // The interfaces of the older .NET projects read a few kinds of files alone, and on a tree of
  // many projects they are most of the stage: every service file reaches the contracts of every
  // project, tens of thousands of records before they settle.
  static Memo<FilesRead<endpoints::Found>> legacy_memo;
  std::vector<endpoints::Found> older = made_of_files_read(
      std::span<const FileRecord>(s.files), inputs, s.keep == Keep::for_rescan, legacy_memo, legacy::reads,
      endpoints::legacy_interfaces);
  const std::vector<endpoints::Found> found = endpoints::extract_with(inputs, mounts, std::move(older));

  // The records of each file become their edges, and the nodes they would make, on their own in
  // parallel; the nodes, one per distinct interface, are then taken in record order.
  Made made;
  made.per_file = file_groups(found);
  platform::parallel_for(made.per_file.size(), [&](size_t g) { build_edges(s, found, made.per_file[g]); });
  std::unordered_set<std::string_view> seen;  // asked of every record: its order is never read
  seen.reserve(found.size());
  made.first.resize(made.per_file.size());
  for (size_t g = 0; g < made.per_file.size(); ++g) {
    // The endpoints stay where they are until every record was asked.
    for (const ExposedInterface& i : made.per_file[g].interfaces) made.first[g].push_back(seen.insert(i.endpoint).second);
  }
  made.distinct = seen.size();
  return made;
}

}  // namespace

struct InterfaceFinds {
  std::future<Made> made;

  InterfaceFinds() = default;
  InterfaceFinds(const InterfaceFinds&) = delete;
  InterfaceFinds& operator=(const InterfaceFinds&) = delete;
  ~InterfaceFinds() {
    if (made.valid()) made.wait();
  }
};

void start_interfaces(ScanState& s) {
  if (s.interface_finds) return;
  auto finds = std::make_shared<InterfaceFinds>();
  finds->made = std::async(std::launch::async, [&s] { return make_interfaces(s); });
  s.interface_finds = std::move(finds);
}

Result<void> stage_interfaces(ScanState& s) {
  start_interfaces(s);
  Made made = s.interface_finds->made.get();
  s.interface_finds.reset();
  for (size_t g = 0; g < made.per_file.size(); ++g) {
    FileEdges& group = made.per_file[g];
    for (size_t k = 0; k < group.edges.size(); ++k) {
      if (made.first[g][k]) {
        s.exposed.push_back(std::move(group.interfaces[k]));
        s.graph.nodes.push_back(std::move(group.nodes[k]));
      }
      s.graph.edges.push_back(std::move(group.edges[k]));
    }
  }
  s.stats.interfaces = made.distinct;

  // Before client calls read the proxy links as declared targets.
  settle_dev_proxies(s.graph, s.exposed);
  return s.stage_report("interfaces exposées", 8);
}

}  // namespace tiravelon::discover
