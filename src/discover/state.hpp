#pragma once
// What one scan holds while its stages run. Private to the discovery area: the stages read and
// extend it in the driver's fixed order.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "discover/repos.hpp"
#include "discover/scan.hpp"
#include "discover/walk.hpp"
#include "discover/code/context.hpp"
#include "discover/code/output.hpp"
#include "discover/code/parse.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/manifests/manifest.hpp"
#include "discover/services/services.hpp"

namespace tiravelon::discover {

/// (repository index, directory relative to the repository root; empty for the root).
using DirKey = std::pair<uint64_t, std::string>;

/// One deployable or buildable piece of a repository: a directory holding a project manifest.
struct Unit {
  std::string dir;
  std::optional<std::string> name;
  uint64_t node = std::numeric_limits<uint64_t>::max();  ///< index of its node, once made
  uint64_t repo = 0;
  std::set<std::pair<std::string, std::string>> packages;  ///< (ecosystem, name)
};

/// A manifest found in the file records.
struct ManifestRecord {
  uint64_t file = 0;  ///< index of the manifest's file record
  manifests::Manifest manifest;
};

/// How a unit's program starts: entry-point kind, file path and 1-based line.
struct EntryPoint {
  std::string_view kind;
  std::string path;
  uint64_t line = 0;
};

/// One distinct exposed interface of the scan: the endpoint node a unit serves.
struct ExposedInterface {
  std::string unit;      ///< unit node id
  std::string label;     ///< "GET /users", "shop.Orders/Place"
  std::string protocol;  ///< "http", "grpc" or "soap"
  std::string endpoint;  ///< endpoint node id
  friend bool operator==(const ExposedInterface&, const ExposedInterface&) = default;
};

/// The parse of every source file, started as soon as the walk is done so that it runs while the
/// stages before the imports stage do; the imports stage waits for it and reports its progress.
struct EarlyParse {
  std::vector<code::Input> inputs;  ///< one per file record, in record order
  std::atomic<uint64_t> done{0};    ///< files parsed so far, as the parse last told
  std::atomic<uint64_t> total{0};   ///< files to parse; 0 until the parse told
  std::future<code::Parsed> result;
  /// The tables of the paths that resolution looks files up in, made beside the parse.
  std::future<std::unique_ptr<code::Indexes>> indexes;
  /// Ready once the parse is done (or the resolution failed before it was).
  std::future<void> parse_over;
  /// The resolution of the parse, made beside the runtime-link stage, which needs none of it;
  /// last, so that it is waited for before the parse and the tables it reads go.
  std::future<code::Output> resolution;
};

/// The client-call stage's reading of every text, which needs nothing that the parse finds: made
/// on its own threads while the stages between the parse and that stage run (client_calls.cpp).
struct CallTexts;

/// The texts of each unit's files, which the orphan and package stages both search (orphans.cpp).
struct UnitTexts;

/// The interfaces stage's records and edges, made on their own thread while the orphan and package
/// stages run (interfaces.cpp).
struct InterfaceFinds;

/// The state of one scan, lent to each stage in turn.
struct ScanState {
  const Observer& observer;
  std::filesystem::path root;  ///< canonical target
  std::string target_name;
  bool timing = false;
  /// Whether the process keeps the map (and the parse cache) for a rescan.
  Keep keep = Keep::for_rescan;
  std::chrono::steady_clock::time_point start;
  std::set<std::string> excluded;
  mutable std::atomic<bool> cancel_seen{false};

  std::vector<Repo> repos;
  std::vector<FileRecord> files;
  uint64_t bytes = 0;
  /// The folders the walk listed, kept with its files for the next walk (rescans only).
  std::unique_ptr<platform::FolderListings> listings;

  Graph graph;
  ScanStats stats;

  std::map<DirKey, Unit> units;
  std::set<DirKey> unit_dirs;
  /// The unit owning each file record (see `owning_unit_dir`), or null: made with the unit map,
  /// which no later stage changes, because most stages ask it of every file.
  std::vector<const Unit*> file_units;
  /// The language of each file record (`languages::language_of`), made with the unit map.
  std::vector<std::optional<std::string_view>> languages;
  std::set<DirKey> dockerfile_dirs;
  std::vector<ManifestRecord> manifests;
  std::map<DirKey, std::set<std::string>> ecosystems_by_dir;
  std::map<DirKey, EntryPoint> entry_points;
  /// Package node ids made by the node stage.
  std::set<std::string> created_packages;
  /// What the single parse found, read by the orphan, package and findings stages.
  code::Output parsed;
  /// The texts of each unit's files: made by the first stage that searches them.
  std::shared_ptr<const UnitTexts> unit_texts;
  /// Gateway routes read from service configuration, for the client-call stage.
  std::vector<services::GatewayRoute> gateway_routes;
  /// Service names that name one unit, for the client-call stage (the services of Feign clients).
  std::map<std::string, std::string> service_names;
  /// (importing file, line of the import) to the imported file, for every resolved import cited
  /// in the importer itself; made by the imports stage, read by the interfaces and client-call
  /// stages.
  std::map<std::pair<size_t, uint32_t>, size_t> resolved_imports;
  /// The endpoint nodes made by the interfaces stage, in order of first appearance.
  std::vector<ExposedInterface> exposed;
  /// The lines the stages printed on standard error, said again when the map is reused.
  std::vector<std::string> notes;
  /// The parse running beside the first stages; last, so that it is waited for before the rest
  /// of the state goes.
  std::unique_ptr<EarlyParse> early_parse;
  /// The reading of the texts for the client-call stage, once started; after the parse, so that
  /// it is waited for first.
  std::shared_ptr<CallTexts> call_texts;
  /// The interfaces stage's making, once started; last, so that it is waited for first.
  std::shared_ptr<InterfaceFinds> interface_finds;

  /// The observer's cancellation test, latched: once it said true, every later test is true, so
  /// no stage can carry on after another saw the scan cancelled. Thread-safe.
  bool cancelled() const;

  /// Prints `line` on standard error and keeps it among the notes.
  void note(std::string line);
  /// Whether anyone reads the progress reports: false for the silent observer, whose views of
  /// the map would be made for nothing.
  bool reporting() const;
  /// Whole milliseconds since the scan started.
  uint64_t elapsed_ms() const;
  /// Prints a timing line on standard error when timing is on.
  void time(std::string_view label) const;
  /// Reports the end of a stage: timing line, cancellation test, progress view.
  Result<void> stage_report(std::string_view label, uint64_t step);
  /// The same, with the progress view made of `map` (a map kept from an earlier scan).
  Result<void> stage_report(std::string_view label, uint64_t step, const Graph& map);

  /// Repository node id of repository `repo`.
  std::string repo_node_id(uint64_t repo) const;
  /// Evidence citing `line`:`column` of file `file`.
  Evidence evidence(uint64_t file, uint32_t line, uint32_t column) const;
  /// The unit directory that owns `path` in repository `repo` (nearest enclosing), or nothing.
  std::optional<std::string> owning_unit_dir(uint64_t repo, std::string_view path) const;
  /// The unit node id of every file record, or null for a file that no unit owns; valid while
  /// no node is added.
  std::vector<const std::string*> unit_of_files() const;
  /// The unit node id of file record `file`, or null; valid while no node is added.
  const std::string* unit_id_of_file(size_t file) const;
};

/// The text the walk loaded for `f`, empty when it loaded none.
inline std::string_view text_of(const FileRecord& f) { return f.text ? std::string_view(*f.text) : std::string_view(); }
/// The path and loaded text of every file record, in record order, as the text readers take them.
std::vector<endpoints::Input> text_inputs(const ScanState& s);

/// The map of the last scan when it was made from exactly what `key` digests (see scan.cpp),
/// reported to the observer as a finished scan (or the cancellation the observer asked for);
/// nothing when the last scan was made from anything else.
std::optional<Result<SharedScan>> reuse(ScanState& s, const std::string& key);

/// Starts the parse of every file record on its own thread (read-only on the records).
void start_parse(ScanState& s);
/// Starts the interfaces stage's reading of the texts and making of its edges on its own thread,
/// once the imports stage is done: it reads the file records, the resolved imports and the unit
/// nodes' ids, which the orphan and package stages leave as they are (they add no node).
void start_interfaces(ScanState& s);
/// Starts the resolution of the parse on its own thread, once the unit map is made: it reads the
/// file records, the units' packages and the parse, nothing that the runtime-link stage makes.
void start_resolution(ScanState& s);

// The stages, in the order the driver runs them.
/// Repository nodes, manifests and the unit map.
void stage_manifests(ScanState& s);
/// Unit membership, languages, uncovered code, entry points and unit attributes.
void stage_units(ScanState& s);
/// Unit, file and package nodes and dependency edges.
void stage_nodes(ScanState& s);
/// Runtime links from service configuration and infrastructure.
Result<void> stage_runtime_links(ScanState& s);
/// The single parse: imports, flows and smells.
Result<void> stage_imports(ScanState& s);
/// Files nothing imports.
Result<void> stage_orphans(ScanState& s);
/// Declared packages no file imports.
Result<void> stage_unused_packages(ScanState& s);
/// Exposed interfaces and development-proxy settlement.
Result<void> stage_interfaces(ScanState& s);
/// Starts reading the texts for the client-call stage on other threads (read-only on the records).
void start_call_texts(ScanState& s);
/// Starts finding the client calls of the scan on other threads once the texts are read: to be
/// called once `resolved_imports` is complete, which no stage changes afterwards.
void start_call_sites(ScanState& s);
/// Client calls and their matching to exposed interfaces.
Result<void> stage_client_calls(ScanState& s);
/// Drops the front-end facts the client-call stage keeps for the next scan that keeps its map.
void forget_front_facts();

/// Settles the development-proxy links that one proxy rule made to several back ends: of each
/// rule's links, the one whose back end exposes an HTTP route under a proxied prefix stays (its
/// "ambiguous" mark replaced by "chosen_by": "routes"); the others, or all when none or several
/// qualify, are removed. Every other edge stays as it is.
void settle_dev_proxies(Graph& graph, std::span<const ExposedInterface> exposed);
/// Anti-pattern findings.
Result<void> stage_findings(ScanState& s);

}  // namespace tiravelon::discover
