// The single parse of every source file, turned into the map: an `imports` edge from each
// importing file to each file it imports, and the cross-service flows the statements of each
// file reveal. The parse result stays in the scan state for the orphan, package and findings
// stages.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/code/budget.hpp"
#include "discover/code/extract.hpp"
#include "discover/code/paths.hpp"
#include "discover/flows/link.hpp"
#include "discover/state.hpp"
#include "platform/parallel.hpp"
#include "platform/system.hpp"

namespace tiravelon::discover {

namespace {

bool within_files(const ScanState& s, const code::Import& i) {
  return i.from < s.files.size() && i.to < s.files.size() &&
         (!i.evidence_file || *i.evidence_file < s.files.size());
}

Edge import_edge(const ScanState& s, const code::Import& i) {
  const FileRecord& from = s.files[i.from];
  const FileRecord& to = s.files[i.to];
  std::string source = file_id(s.repos[from.repo].name, from.path);
  std::string target = file_id(s.repos[to.repo].name, to.path);
  Edge e;
  e.id = edge_id(source, target, EdgeType::imports, i.rule);
  e.type = EdgeType::imports;
  e.source = std::move(source);
  e.target = std::move(target);
  e.provenance = i.rule ? Provenance::resolu : Provenance::extrait;
  if (i.rule) {
    e.rule = std::string(*i.rule);
    e.confidence = Confidence::haute;
  }
  e.evidence.push_back(s.evidence(i.evidence_file.value_or(i.from), i.line, i.column));
  return e;
}

// The import edges, appended in import order. Each edge hashes its id, so the edges are made on
// every processor, in blocks (an edge is little work), straight into their places in the map.
void add_import_edges(ScanState& s) {
  const std::vector<code::Import>& imports = s.parsed.imports;
  for (const code::Import& i : imports) {
    if (!within_files(s, i)) code::fatal("import hors des fichiers de l'analyse");
  }
  std::vector<Edge>& edges = s.graph.edges;
  const size_t first = edges.size();
  // Room as well for the edges the later stages add, so that they do not move these.
  edges.reserve(first + imports.size() + (first + imports.size()) / 4);
  platform::prefault(edges.data() + first, (edges.capacity() - first) * sizeof(Edge));
  edges.resize(first + imports.size());
  parallel_chunks(imports.size(), 512, [&](size_t n) { edges[first + n] = import_edge(s, imports[n]); },
                  platform::default_parallelism());
}

// Links the flows of the parse into the map. Only files with flows are read by the linking, so
// only theirs are described to it, with the owning unit and origin looked up. Build tooling and
// bundled libraries are none of the unit's code: their flows are left out; test code keeps its
// flows but pairs no topic.
void link_flows(ScanState& s, flows::link::Context graph_part) {
  flows::link::FoundMap found;
  std::vector<flows::link::FileRef> refs(s.files.size());
  for (const auto& [index, result] : s.parsed.flows) {
    const FileRecord& f = s.files.at(index);
    const code::Origin origin = code::origin_of(ascii_lower(f.path));
    if (code::is_foreign(origin)) continue;
    found.emplace_hint(found.end(), index, result);
    const Repo& repo = s.repos[f.repo];
    const std::string* unit = s.unit_id_of_file(index);
    refs[index] = flows::link::FileRef{repo.name, f.path, f.hash,
                                       repo.commit ? std::optional<std::string_view>(*repo.commit) : std::nullopt,
                                       unit ? std::optional<std::string_view>(*unit) : std::nullopt,
                                       origin == code::Origin::test_like};
  }
  if (found.empty()) return;
  flows::link::link(s.graph, refs, found, std::move(graph_part), s.keep == Keep::for_rescan,
                    flows::link::Imports{&s.parsed.externals, s.parsed.imports});
}

}  // namespace

void start_parse(ScanState& s) {
  auto early = std::make_unique<EarlyParse>();
  early->inputs.reserve(s.files.size());
  for (const FileRecord& f : s.files) {
    early->inputs.push_back(code::Input{f.path, f.text ? std::string_view(*f.text) : std::string_view(), f.hash, f.repo});
  }
  EarlyParse* e = early.get();
  // The workers only note how far they are; the imports stage reports it, so that parse reports
  // still come after the reports of the stages before it.
  e->result = std::async(std::launch::async, [e, &s] {
    code::Hooks hooks{
        [e](uint64_t done, uint64_t total) {
          e->total.store(total, std::memory_order_relaxed);
          e->done.store(done, std::memory_order_relaxed);
        },
        [&s] { return s.cancelled(); },
    };
    // A process that keeps nothing after its scan needs no cache of the parse, unless one was
    // kept by an earlier scan.
    code::ParseOptions options;
    options.use_cache = s.keep == Keep::for_rescan || (s.keep == Keep::nothing && code::process_cache().size() > 0);
    return code::parse_phase(e->inputs, hooks, options);
  });
  // The tables that resolution looks files up in need only the paths: made beside the parse and
  // the stages before the imports, since an edit parses little and they took as long.
  e->indexes = std::async(std::launch::async, [e] { return std::make_unique<code::Indexes>(e->inputs); });
  s.early_parse = std::move(early);
}

void start_resolution(ScanState& s) {
  if (!s.early_parse) start_parse(s);
  EarlyParse* e = s.early_parse.get();
  if (e->resolution.valid()) return;
  std::vector<code::Workspace> workspaces;
  for (const auto& [key, unit] : s.units) {
    for (const auto& [ecosystem, name] : unit.packages) {
      if (ecosystem == "npm") workspaces.push_back(code::Workspace{unit.dir, name, unit.repo});
    }
  }
  std::promise<void> parse_over;
  e->parse_over = parse_over.get_future();
  // After an edit the parse is a few files and the resolution most of the imports stage: made
  // while the runtime links are. A promise left unkept (the task threw) still ends the wait.
  e->resolution = std::async(std::launch::async, [e, workspaces = std::move(workspaces), reuse = s.keep == Keep::for_rescan,
                                                  over = std::move(parse_over)]() mutable {
    const std::unique_ptr<code::Indexes> indexes = e->indexes.get();
    indexes->read_workspaces(e->inputs, workspaces);
    code::Parsed parsed = e->result.get();
    over.set_value();
    return code::resolve_parsed(e->inputs, workspaces, std::move(parsed),
                                code::Options{.indexes = indexes.get(), .reuse = reuse});
  });
}

Result<void> stage_imports(ScanState& s) {
  start_resolution(s);
  EarlyParse& early = *s.early_parse;
  // What flow linking reads of the map is made while the parse ends and the imports resolve:
  // nothing changes the map before the import edges.
  std::future<flows::link::Context> graph_part =
      std::async(std::launch::async, [&s] { return flows::link::graph_context(s.graph); });

  // Parse progress is reported as step 4, on a view of the map taken before the parse ends.
  const Progress before = s.reporting() ? snapshot(s.graph, 4, s.files.size(), s.bytes) : Progress{};
  uint64_t reported = UINT64_MAX;
  auto report = [&] {
    uint64_t total = early.total.load(std::memory_order_relaxed);
    uint64_t done = early.done.load(std::memory_order_relaxed);
    if (!s.reporting() || total == 0 || done == reported) return;
    reported = done;
    Progress p = before;
    p.done = done;
    p.total = total;
    s.observer.progress(p);
  };
  while (early.parse_over.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) report();
  report();
  // The client-call stage's reading of the texts fills the processors that the rest of this
  // stage and the next ones leave idle.
  start_call_texts(s);
  s.parsed = early.resolution.get();
  if (s.cancelled()) return std::unexpected(Error::cancelled());
  // A file given up past its parse budget is left out as an unreadable one is, with a line.
  for (size_t file : s.parsed.over_budget) {
    const FileRecord& f = s.files[file];
    std::filesystem::path at = s.root;
    if (!s.repos[f.repo].path.empty()) at /= s.repos[f.repo].path;
    at /= f.path;
    s.note(code::over_budget_note(unicode::lossy(at.native())));
  }

  // Mediator dispatch links cite another file than the importer; they locate no import statement.
  for (const code::Import& i : s.parsed.imports) {
    // The imports come in file order, so each lands at the end of the map.
    if (!i.evidence_file) s.resolved_imports.insert_or_assign(s.resolved_imports.end(), {i.from, i.line}, i.to);
  }
  start_call_sites(s);

  flows::link::Context linking = graph_part.get();
  add_import_edges(s);
  link_flows(s, std::move(linking));
  // The interfaces' records are made beside the next two stages, once no node is to be added.
  start_interfaces(s);

  return s.stage_report("imports", 5);
}

}  // namespace tiravelon::discover
