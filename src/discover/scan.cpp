#include "discover/scan.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "core/hash.hpp"
#include "core/i18n.hpp"
#include "core/unicode.hpp"
#include "discover/code/parse.hpp"
#include "discover/memo.hpp"
#include "discover/state.hpp"
#include "core/parallel.hpp"
#include "platform/parallel.hpp"
#include "platform/system.hpp"

namespace tiravelon::discover {

namespace fs = std::filesystem;

const Observer& Observer::silent() {
  static const Observer SILENT{
      .progress = [](const Progress&) {},
      .cancelled = [] { return false; },
      .exclude = {},
      .live = false,
  };
  return SILENT;
}

namespace {

// Repositories drawn at step 1: a target entry that is no Git repository is left out when others
// exist, so a folder of repositories shows just those.
Progress repo_report(const std::vector<Repo>& repos, uint64_t files, uint64_t bytes) {
  Progress p;
  p.step = 1;
  p.files = files;
  p.bytes = bytes;
  for (const Repo& r : repos) {
    if (repos.size() >= 2 && r.path.empty() && !r.git) continue;
    ++p.repos;
    if (p.nodes.size() < 60) p.nodes.push_back({r.name, 0, r.name});
  }
  return p;
}

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string target_name_of(const fs::path& root) {
  fs::path name = root.filename();
  if (name.empty()) name = root.parent_path().filename();
  if (name.empty()) return "racine";
  return unicode::lossy(name.native());
}

// The last map the process made, with a digest of everything it was made from. A rescan of an
// unchanged target (the local server and the tool server rescan the folder they show) gets a copy
// of it after the walk, which reads and hashes every file anyway, instead of redoing every stage.
struct LastScan {
  std::mutex mutex;
  std::string key;
  std::shared_ptr<const Graph> graph;  ///< read-only: shared with the callers that share maps
  ScanStats stats;
  std::vector<std::string> notes;  ///< the lines the stages printed on standard error
  /// How the last scan that kept its map sorted it; taken by one scan at a time while it sorts
  /// (another scan meanwhile sorts without it).
  std::unique_ptr<CanonicalOrder> order;
  /// What the last walk of a scan that kept its map read, for the next walk to take back the
  /// files that did not change; taken by one scan at a time, while it walks.
  std::unique_ptr<EarlierWalk> earlier;
};

// Never destroyed: a process that ends right after its scan does not free the map it keeps.
LastScan& last_scan() {
  static LastScan* const LAST = new LastScan;
  return *LAST;
}

// The canonical sort of a map kept for a rescan, with the order the last such sort learnt.
void canonicalize_as_last(Graph& graph) {
  LastScan& last = last_scan();
  std::unique_ptr<CanonicalOrder> order;
  {
    std::lock_guard lock(last.mutex);
    order = std::move(last.order);
  }
  if (!order) order = std::make_unique<CanonicalOrder>();
  graph.canonicalize(*order);
  std::lock_guard lock(last.mutex);
  last.order = std::move(order);
}

// Room for as many nodes and edges as the kept map has, and some more: a rescan after an edit makes
// nearly the same map, and a list grown stage by stage moved every element made so far into fresh
// memory, faulted in a page at a time, several times over. The pages come as the stages fill
// them, most on several threads (making them present beforehand took longer).
void make_room_as_last(Graph& graph) {
  size_t nodes = 0;
  size_t edges = 0;
  {
    LastScan& last = last_scan();
    std::lock_guard lock(last.mutex);
    if (!last.graph) return;
    nodes = last.graph->nodes.size();
    edges = last.graph->edges.size();
  }
  graph.nodes.reserve(nodes + nodes / 8);
  graph.edges.reserve(edges + edges / 8);
}

// A file changed less than this before a walk began is read again by the next walk, whatever
// its stamp: far beyond the tick of any clock that stamps files, and beyond most drift between
// two.
constexpr int64_t SETTLING_NS = 2'000'000'000;

// The earlier walk of `root` kept by the last scan that kept its map, taken out for this walk;
// null when there is none (or it walked another root).
std::unique_ptr<EarlierWalk> take_earlier_walk(const fs::path& root) {
  std::unique_ptr<EarlierWalk> earlier;
  {
    LastScan& last = last_scan();
    std::lock_guard lock(last.mutex);
    earlier = std::move(last.earlier);
  }
  if (earlier && earlier->root() != root) earlier.reset();
  return earlier;
}

// Frees on a thread of its own what a rescan is done with before its map is served: the spent
// records and listings of the earlier walk, and the scan's own state (texts, tables, kept
// results' references), each took a large tree's edit some 4 ms.
template <class T>
void free_apart(std::unique_ptr<T> spent) {
  if (!spent) return;
  try {
    std::thread([spent = std::move(spent)]() mutable { spent.reset(); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: freed here instead.
  }
}

// Keeps what this scan's walk read, its records moved as they are (the scan is over), for the
// next walk of its root.
void keep_walk(ScanState& s, int64_t walk_start_ns) {
  std::vector<std::string> repos;
  for (const Repo& r : s.repos) repos.push_back(r.path);
  auto earlier = std::make_unique<EarlierWalk>(s.root, repos, std::move(s.files), walk_start_ns - SETTLING_NS);
  if (s.listings) {
    s.listings->settle(walk_start_ns - SETTLING_NS);
    earlier->keep_listings(std::move(s.listings));
  }
  std::unique_ptr<EarlierWalk> dropped;
  LastScan& last = last_scan();
  std::lock_guard lock(last.mutex);
  dropped = std::move(last.earlier);
  last.earlier = std::move(earlier);
}

// Whether a map is kept for a rescan.
bool has_kept_scan() {
  LastScan& last = last_scan();
  std::lock_guard lock(last.mutex);
  return last.graph != nullptr;
}

// What the map depends on once the walk is done: the target's name, the repositories, every file
// record (path, owner, size, content hash, whether its text was loaded) and the language of the
// map's messages.
// Each field goes in with its length before it, so that no two lists of fields give one key.
template <class Out>
void put_field(Out& out, std::string_view text) {
  uint64_t n = text.size();
  out.update(std::string_view(reinterpret_cast<const char*>(&n), sizeof n));
  out.update(text);
}

template <class Out>
void put_number(Out& out, uint64_t n) {
  put_field(out, std::string_view(reinterpret_cast<const char*>(&n), sizeof n));
}

// Bytes gathered to be digested at once.
struct Gathered {
  std::string bytes;
  void update(std::string_view more) { bytes.append(more); }
};

std::string scan_key(const ScanState& s) {
  // The file records, most of what is digested, go in runs digested on every processor; the key
  // takes the runs' digests in order.
  constexpr size_t RUN = 1024;
  std::vector<std::string> runs((s.files.size() + RUN - 1) / RUN);
  parallel_for(runs.size(), [&](size_t r) {
    Gathered g;
    for (size_t i = r * RUN; i < std::min(s.files.size(), (r + 1) * RUN); ++i) {
      const FileRecord& f = s.files[i];
      put_field(g, f.path);
      put_field(g, f.hash);
      put_number(g, f.repo);
      put_number(g, f.size);
      put_number(g, f.text.has_value());
    }
    runs[r] = blake3_hex(g.bytes);
  }, platform::default_parallelism());

  Blake3 h;
  auto field = [&h](std::string_view text) { put_field(h, text); };
  auto number = [&h](uint64_t n) { put_number(h, n); };
  field(s.target_name);
  number(static_cast<uint64_t>(lang()));
  number(s.repos.size());
  for (const Repo& r : s.repos) {
    field(r.path);
    field(r.name);
    field(r.commit ? "c" + *r.commit : "-");
    number(r.git);
  }
  number(s.files.size());
  for (const std::string& run : runs) h.update(run);
  return h.hex();
}

}  // namespace

void ScanState::note(std::string line) {
  print_line(line);
  notes.push_back(std::move(line));
}

bool ScanState::cancelled() const {
  if (cancel_seen.load(std::memory_order_relaxed)) return true;
  if (!observer.cancelled()) return false;
  cancel_seen.store(true, std::memory_order_relaxed);
  return true;
}

uint64_t ScanState::elapsed_ms() const {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
          .count());
}

void ScanState::time(std::string_view label) const {
  if (timing) print_line(fmt::format("  {}: {} ms\n", label, elapsed_ms()));
}

Result<void> ScanState::stage_report(std::string_view label, uint64_t step) {
  return stage_report(label, step, graph);
}

Result<void> ScanState::stage_report(std::string_view label, uint64_t step, const Graph& graph) {
  time(label);
  if (cancelled()) return std::unexpected(Error::cancelled());
  if (!reporting()) return {};
  Progress p = snapshot(graph, step, files.size(), bytes);
  if (observer.live) {
    Graph copy = Graph::make(graph.target);
    copy.schema = graph.schema;
    copy.generator = graph.generator;
    copy.nodes = graph.nodes;
    copy.edges = graph.edges;
    copy.findings = graph.findings;
    p.graph = std::move(copy);
  }
  observer.progress(p);
  return {};
}

bool ScanState::reporting() const { return observer.progress && &observer != &Observer::silent(); }

std::string ScanState::repo_node_id(uint64_t repo) const { return "repo:" + repos[repo].name; }

Evidence ScanState::evidence(uint64_t file, uint32_t line, uint32_t column) const {
  const FileRecord& f = files[file];
  const Repo& r = repos[f.repo];
  return Evidence{repo_node_id(f.repo), r.commit, f.path, line, column, f.hash};
}

std::optional<std::string> ScanState::owning_unit_dir(uint64_t repo, std::string_view path) const {
  size_t slash = path.rfind('/');
  std::string dir(slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash));
  while (true) {
    if (unit_dirs.contains({repo, dir})) return dir;
    if (dir.empty()) return std::nullopt;
    size_t cut = dir.rfind('/');
    dir.resize(cut == std::string::npos ? 0 : cut);
  }
}

std::vector<const std::string*> ScanState::unit_of_files() const {
  std::vector<const std::string*> out(files.size(), nullptr);
  for (size_t i = 0; i < files.size(); ++i) out[i] = unit_id_of_file(i);
  return out;
}

std::vector<endpoints::Input> text_inputs(const ScanState& s) {
  std::vector<endpoints::Input> inputs;
  inputs.reserve(s.files.size());
  for (size_t i = 0; i < s.files.size(); ++i) {
    // Numbered by their nodes, the units of the files; 0 for none.
    const Unit* unit = i < s.file_units.size() ? s.file_units[i] : nullptr;
    inputs.push_back(endpoints::Input{s.files[i].path, text_of(s.files[i]), unit ? unit->node + 1 : 0});
  }
  return inputs;
}

const std::string* ScanState::unit_id_of_file(size_t file) const {
  const Unit* u = file_units[file];
  return u ? &graph.nodes[u->node].id : nullptr;
}

namespace {

// The empty elements of a copy of `from`, whose fresh memory is made present on every processor
// first: faulted in a page at a time by the one thread that makes them, it took longer than the
// element copies.
template <class T>
std::vector<T> room_for(const std::vector<T>& from) {
  std::vector<T> to;
  to.reserve(from.size());
  platform::prefault(to.data(), from.size() * sizeof(T));
  to.resize(from.size());
  return to;
}

// Every member of the map: a member added to `Graph` must be copied here too (the rescan tests
// compare the maps whole). The element copies (every node and edge holds several strings) are
// most of what a rescan of an unchanged target costs after its walk: the slices of all four
// lists run on every processor together.
Graph copied(const Graph& g) {
  Graph to;
  to.schema = g.schema;
  to.generator = g.generator;
  to.target = g.target;
  to.nodes = room_for(g.nodes);
  to.edges = room_for(g.edges);
  to.unresolved = room_for(g.unresolved);
  to.findings = room_for(g.findings);
  parallel_slices(std::array{g.nodes.size(), g.edges.size(), g.unresolved.size(), g.findings.size()}, 1024,
                  [&](size_t list, size_t i) {
                    if (list == 0) to.nodes[i] = g.nodes[i];
                    if (list == 1) to.edges[i] = g.edges[i];
                    if (list == 2) to.unresolved[i] = g.unresolved[i];
                    if (list == 3) to.findings[i] = g.findings[i];
                  },
                  platform::default_parallelism());
  return to;
}

// How a scan hands its map to its caller.
enum class Hand {
  copy,   ///< the caller owns its map; the process keeps a copy (or nothing)
  share,  ///< the caller shares the process's kept map, read-only
};

// A finished scan, its map in the form its caller asked for.
struct Done {
  std::optional<Graph> graph;
  std::shared_ptr<const Graph> shared;
  ScanStats stats;
};

Result<Done> scan(const fs::path& target, const Observer& observer, Keep keep, Hand hand);

}  // namespace

std::optional<Result<SharedScan>> reuse(ScanState& s, const std::string& key) {
  SharedScan kept;
  {
    LastScan& last = last_scan();
    std::lock_guard lock(last.mutex);
    if (!last.graph || last.key != key) return std::nullopt;
    kept = SharedScan{last.graph, last.stats};
    s.notes = last.notes;
  }
  for (const std::string& line : s.notes) print_line(line);
  // The stage reports a scan makes, in order, each on the finished map: observers see the steps
  // and are asked about cancellation as often as in a scan that runs its stages.
  static constexpr std::pair<std::string_view, uint64_t> STAGES[] = {
      {"manifestes", 3},   {"liens d'exécution", 4},   {"imports", 5},         {"orphelins", 6},
      {"paquets non importés", 7}, {"interfaces exposées", 8}, {"appels clients", 9}, {"anti-patterns", 10}};
  for (const auto& [label, step] : STAGES) {
    // A scan that runs its stages also asks once the parse is over.
    if (step == 5 && s.cancelled()) return std::unexpected(Error::cancelled());
    if (auto r = s.stage_report(label, step, *kept.graph); !r) return std::unexpected(r.error());
  }
  return kept;
}

Result<Scan> discover(const fs::path& target, Keep keep) {
  return discover_observed(target, Observer::silent(), keep);
}

Result<Scan> discover_observed(const fs::path& target, const Observer& observer, Keep keep) {
  auto done = scan(target, observer, keep, Hand::copy);
  if (!done) return std::unexpected(std::move(done.error()));
  return Scan{std::move(*done->graph), done->stats};
}

Result<SharedScan> discover_shared(const fs::path& target, const Observer& observer) {
  auto done = scan(target, observer, Keep::for_rescan, Hand::share);
  if (!done) return std::unexpected(std::move(done.error()));
  return SharedScan{std::move(done->shared), done->stats};
}

namespace {

Result<Done> scan(const fs::path& target, const Observer& observer, Keep keep, Hand hand) {
  std::error_code ec;
  fs::path root = fs::canonical(target, ec);
  if (ec) {
    return std::unexpected(Error(ec.message()).context(fmt::format("dossier introuvable : {}",
                                                                   unicode::lossy(target.native()))));
  }
  fs::file_status st = fs::symlink_status(root, ec);
  if (ec || !fs::is_directory(st)) {
    return std::unexpected(
        Error(fmt::format("la cible doit être un dossier : {}", unicode::lossy(root.native()))));
  }

  auto state = std::unique_ptr<ScanState>(new ScanState{.observer = observer});
  ScanState& s = *state;
  s.root = root;
  s.target_name = target_name_of(root);
  s.start = std::chrono::steady_clock::now();
  s.timing = std::getenv("TIRAVELON_TIMING") != nullptr;
  s.keep = keep;

  const auto report = [&](const Progress& p) {
    if (observer.progress) observer.progress(p);
  };
  report(Progress{});

  for (const std::string& e : observer.exclude) {
    size_t a = e.find_first_not_of('/');
    size_t b = e.find_last_not_of('/');
    s.excluded.insert(a == std::string::npos ? std::string() : e.substr(a, b - a + 1));
  }

  WalkObserver walk_observer{
      .cancelled = [&s] { return s.cancelled(); },
      .progress = [&](uint64_t files, uint64_t bytes) { report(repo_report(s.repos, files, bytes)); },
      .excluded = s.excluded,
  };
  // A scan that keeps its map takes back from the last one's walk the files that did not change.
  std::unique_ptr<EarlierWalk> earlier = keep == Keep::for_rescan ? take_earlier_walk(root) : nullptr;
  walk_observer.earlier = earlier.get();
  if (keep == Keep::for_rescan) {
    s.listings = std::make_unique<platform::FolderListings>();
    walk_observer.listings = s.listings.get();
  }
  const int64_t walk_start_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::system_clock::now().time_since_epoch()).count();
  Result<FileWalk> walked = std::unexpected(Error::cancelled());
  if (observer.progress) {
    // The walk's reports show the repositories, so they are all found first. A scan cancelled
    // during the repository search, which lists every folder, stops there too.
    s.repos = find_repos(root, s.target_name, s.excluded, platform::real_file_system(), [&s] { return s.cancelled(); });
    if (s.cancelled()) return std::unexpected(Error::cancelled());
    report(repo_report(s.repos, 0, 0));
    walked = walk_files(root, s.repos, walk_observer);
  } else {
    // Nobody is told: the search and the walk share the listing of every folder.
    walk_observer.progress = nullptr;
    auto tree = walk_tree(root, s.target_name, walk_observer);
    if (!tree) return std::unexpected(std::move(tree.error()));
    s.repos = std::move(tree->repos);
    walked = std::move(tree->walk);
  }
  free_apart(std::move(earlier));  // what was not taken back: files gone or changed
  if (!walked) return std::unexpected(walked.error());
  if (s.cancelled()) return std::unexpected(Error::cancelled());
  s.files = std::move(walked->records);
  s.bytes = walked->bytes;
  report(repo_report(s.repos, s.files.size(), s.bytes));
  for (const std::string& m : walked->skipped) print_line(fmt::format("tiravelon: ignoré : {}\n", m));

  s.graph = Graph::make(s.target_name);
  if (s.timing) print_line(fmt::format("  lecture des fichiers: {} ms\n", s.elapsed_ms()));

  // The key of what the scan reads is only needed to keep the map, or to reuse one kept.
  const std::string key = keep == Keep::for_rescan || has_kept_scan() ? scan_key(s) : std::string();
  if (!key.empty()) {
    if (std::optional<Result<SharedScan>> reused = reuse(s, key)) {
      if (!*reused) return std::unexpected(std::move(reused->error()));
      Done done{.graph = std::nullopt, .shared = std::move((*reused)->graph), .stats = (*reused)->stats};
      if (hand == Hand::copy) {
        done.graph = copied(*done.shared);
        done.shared.reset();
      }
      if (keep == Keep::for_rescan) keep_walk(s, walk_start_ns);
      return done;
    }
  }

  if (keep == Keep::for_rescan) make_room_as_last(s.graph);
  start_parse(s);
  stage_manifests(s);
  stage_units(s);
  stage_nodes(s);
  start_resolution(s);
  for (auto stage : {stage_runtime_links, stage_imports, stage_orphans, stage_unused_packages,
                     stage_interfaces, stage_client_calls, stage_findings}) {
    if (auto r = stage(s); !r) return std::unexpected(r.error());
  }

  if (keep == Keep::for_rescan) {
    canonicalize_as_last(s.graph);
  } else {
    s.graph.canonicalize();
  }
  if (s.timing) print_line(fmt::format("  tri: {} ms\n", s.elapsed_ms()));

  s.stats.files = s.files.size();
  s.stats.units = s.units.size();
  // Counted on every processor: reading tens of thousands of edges is mostly waiting for memory.
  struct Counts {
    uint64_t runtime_links = 0, imports = 0, dependency_links = 0;
  };
  constexpr size_t RUN = 4096;
  const std::vector<Edge>& edges = s.graph.edges;
  std::vector<Counts> counts((edges.size() + RUN - 1) / RUN);
  parallel_chunks(counts.size(), 1, [&](size_t r) {
    Counts& c = counts[r];
    for (size_t i = r * RUN; i < std::min(edges.size(), (r + 1) * RUN); ++i) {
      const Edge& e = edges[i];
      switch (e.type) {
        case EdgeType::calls:
        case EdgeType::uses:
        case EdgeType::publishes:
        case EdgeType::consumes:
        case EdgeType::calls_async:
          if (!e.target.starts_with("endpoint:")) ++c.runtime_links;
          break;
        case EdgeType::imports:
          ++c.imports;
          break;
        case EdgeType::depends_on:
          ++c.dependency_links;
          break;
        default:
          break;
      }
    }
  }, counts.size() < 2 ? 1 : platform::default_parallelism());
  for (const Counts& c : counts) {
    s.stats.runtime_links += c.runtime_links;
    s.stats.imports += c.imports;
    s.stats.dependency_links += c.dependency_links;
  }
  Done done{.graph = std::nullopt, .shared = nullptr, .stats = s.stats};
  if (hand == Hand::share) {
    done.shared = std::make_shared<const Graph>(std::move(s.graph));
  } else {
    done.graph = std::move(s.graph);
  }
  // A process that keeps nothing ends soon after its scan: the system takes the state's memory
  // back at once, where freeing its texts, tables and parse results one by one takes a large
  // tree longer than anything the scan does after its sort. Every thread of the scan is done.
  if (keep == Keep::nothing) static_cast<void>(state.release());
  if (keep == Keep::for_rescan) {
    // The map kept for a caller that shares it is the caller's own; another caller gets a copy.
    std::shared_ptr<const Graph> kept =
        done.shared ? done.shared : std::make_shared<const Graph>(copied(*done.graph));
    {
      LastScan& last = last_scan();
      std::lock_guard lock(last.mutex);
      last.key = key;
      last.graph = std::move(kept);
      last.stats = done.stats;
      last.notes = std::move(s.notes);
    }
    keep_walk(s, walk_start_ns);
    s.time("carte gardée");
    free_apart(std::move(state));  // every thread of the scan is done
  }
  return done;
}

}  // namespace

void forget_rescans() {
  std::shared_ptr<const Graph> dropped;
  std::unique_ptr<EarlierWalk> earlier;
  {
    LastScan& last = last_scan();
    std::lock_guard lock(last.mutex);
    dropped = std::move(last.graph);
    earlier = std::move(last.earlier);
    last.key.clear();
    last.notes.clear();
    last.order.reset();
  }
  code::process_cache().clear();
  forget_front_facts();
  forget_memos();
}

Progress snapshot(const Graph& graph, uint64_t step, uint64_t files, uint64_t bytes) {
  Progress p;
  p.step = step;
  p.files = files;
  p.bytes = bytes;
  for (const Node& n : graph.nodes) {
    if (n.type == NodeType::repo) ++p.repos;
    if (n.type == NodeType::unit) ++p.units;
  }
  p.links = graph.edges.size();
  NodeType level = p.units > 0 ? NodeType::unit : NodeType::repo;

  std::unordered_map<std::string_view, const Node*> index;
  index.reserve(graph.nodes.size());
  for (const Node& n : graph.nodes) index[n.id] = &n;

  // The first node of type `want` among a node and its ancestors, at most 8 looked at.
  auto ancestor = [&](std::string_view id, NodeType want) -> const Node* {
    auto it = index.find(id);
    if (it == index.end()) return nullptr;
    const Node* n = it->second;
    for (int looked = 0; looked < 8; ++looked) {
      if (n->type == want) return n;
      if (!n->parent) return nullptr;
      auto up = index.find(*n->parent);
      if (up == index.end()) return nullptr;
      n = up->second;
    }
    return nullptr;
  };

  std::unordered_map<std::string_view, uint64_t> weight;
  for (const Node& n : graph.nodes) {
    if (n.type == level) continue;
    if (const Node* g = ancestor(n.id, level)) ++weight[g->id];
  }

  std::vector<const Node*> groups;
  for (const Node& n : graph.nodes) {
    if (n.type == level) groups.push_back(&n);
  }
  auto weight_of = [&](const Node* n) {
    auto it = weight.find(n->id);
    return it == weight.end() ? uint64_t{0} : it->second;
  };
  std::stable_sort(groups.begin(), groups.end(), [&](const Node* a, const Node* b) {
    uint64_t wa = weight_of(a), wb = weight_of(b);
    if (wa != wb) return wa > wb;
    return a->name < b->name;
  });
  if (groups.size() > 60) groups.resize(60);

  std::unordered_map<std::string_view, uint64_t> position;
  for (size_t i = 0; i < groups.size(); ++i) position.emplace(groups[i]->id, i);

  std::map<std::pair<uint64_t, uint64_t>, uint64_t> pairs;
  for (const Edge& e : graph.edges) {
    const Node* from = ancestor(e.source, level);
    const Node* to = ancestor(e.target, level);
    if (!from || !to) continue;
    auto pf = position.find(from->id);
    auto pt = position.find(to->id);
    if (pf == position.end() || pt == position.end()) continue;
    ++pairs[{pf->second, pt->second}];
  }
  for (const auto& [k, count] : pairs) p.pairs.emplace_back(k.first, k.second, count);

  for (const Node* g : groups) {
    const Node* repo = ancestor(g->id, NodeType::repo);
    p.nodes.push_back({g->name, weight_of(g), repo ? repo->name : std::string()});
  }
  return p;
}

}  // namespace tiravelon::discover
