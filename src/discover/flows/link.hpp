#pragma once
// Flow linking: once per scan, every file's flows become elements of the map: external
// interfaces, buckets, databases and the other resources they reach, topic nodes, one flow edge
// per (file, target, edge type, rule) carrying the merged flows' operations, technologies,
// entities and written targets, asynchronous-call edges between units that publish to and
// consume from one topic, and unresolved entries for messages without a written destination.
// Unlike the other extractors it changes the graph in place.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "discover/code/output.hpp"
#include "discover/flows/flows.hpp"

namespace tiravelon::flows::link {

/// One scanned file as linking sees it; texts borrowed for the length of the call.
struct FileRef {
  std::string_view repo;                 ///< repository name, as in "repo:{}"
  std::string_view path;                 ///< repository-relative, '/' separators
  std::string_view hash;                 ///< content hash
  std::optional<std::string_view> commit;  ///< the repository's current commit
  std::optional<std::string_view> unit;    ///< id of the unit that owns the file
  /// Test or sample code: its messages say nothing of how units talk, so they pair no topic.
  bool test = false;
};

/// File index to that file's detection result.
using FoundMap = std::map<size_t, std::shared_ptr<const Found>>;

/// The scan's imports, as the resolution found them, indexed like the files: an ORM flow of a
/// unit that lists no npm packages counts only when its file names the ORM's package, itself or
/// through the files it imports.
struct Imports {
  /// File index to the packages it names (for a script, every npm package it names).
  const std::map<size_t, std::set<std::string>>* packages = nullptr;
  /// The imports from one file of the scan to another.
  std::span<const code::Import> between;
};

/// Adds to `graph` the nodes, edges and unresolved entries that the flows of `found` give; every
/// index of `found` designates an entry of `files`. With no flows it adds nothing. `reuse`: what
/// the last linking made with it true is reused where its inputs did not change, and what this
/// one makes is kept for the next (the map is the same either way). `imports`: the scan's, whose
/// files and indexes are those of `files`.
void link(Graph& graph, std::span<const FileRef> files, const FoundMap& found, bool reuse = false,
          const Imports& imports = {});

/// The resource kind of a flow kind: "filesystem", "external-api", "email", "storage",
/// "database", else "broker".
std::string_view resource_kind(std::string_view kind);
/// The display name of the resources of a flow kind, in the interface language.
std::string label(std::string_view kind);

/// The host of an absolute http(s) address, lower-cased; user information is looked for only
/// in the authority. Nothing for another text.
std::optional<std::string> url_host(std::string_view target);
/// Whether `host` (lower case) names no external service: loopback, private or unspecified
/// addresses, reserved local, internal, documentation and test names, cluster services,
/// single labels, and the names of the scan's units (`units`, lower case).
bool is_internal_host(std::string_view host, const std::set<std::string, std::less<>>& units);
/// A short technology name for resource names: "SqlClient" for "System.Data.SqlClient", the
/// last module path segment (skipping a major-version segment), else the text before its first '.'.
std::string short_tech(std::string_view tech);
/// `target` safe to write into the map: a web address loses its user information, and the
/// values of credential-like query and fragment keys are blanked. Other texts stay unchanged.
std::string redact(std::string_view target);

/// The database engine a driver package names: "postgres", "mysql", "mongodb" or "sqlserver".
std::optional<std::string_view> package_engine(std::string_view name);

/// The tables linking derives from the graph before it walks the flows.
struct Context {
  /// Every name some file of the scan declares.
  std::set<std::string, std::less<>> declared;
  /// Unit id to the names its own files declare.
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> unit_declared;
  /// Unit id to the units it depends on (unit-to-unit dependency edges).
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> unit_dependencies;
  /// Depending node id to ecosystem to the package names it depends on (repeats kept).
  std::map<std::string, std::map<std::string, std::vector<std::string>, std::less<>>, std::less<>> unit_packages;
  /// Unit id to (its database node id, the rule that attributed it).
  std::map<std::string, std::pair<std::string, std::string_view>, std::less<>> unit_databases;
  /// Unit node id to the unit's name.
  std::map<std::string, std::string, std::less<>> unit_names;
  /// The names of the unit nodes in ASCII lower case.
  std::set<std::string, std::less<>> unit_names_lower;
};

/// The context of `graph` as it stands and of the declared names of `found`, whose files (and
/// their units) `files` gives.
Context context_of(const Graph& graph, std::span<const FileRef> files, const FoundMap& found);
/// The part of the context `graph` alone gives: all but the declared names.
Context graph_context(const Graph& graph);
/// Adds to `ctx` the declared names of `found`, whose files (and their units) `files` gives.
void add_declared(Context& ctx, std::span<const FileRef> files, const FoundMap& found);

/// `link` with `graph_part`, the `graph_context` of `graph` as it stands, made beforehand (on
/// another thread, say), and the scan's `imports`.
void link(Graph& graph, std::span<const FileRef> files, const FoundMap& found, Context graph_part, bool reuse,
          const Imports& imports);

/// Whether a requirement is met only within the flow's unit and the units it references: the
/// sets and contexts of Entity Framework ("dbset:…", "dbcontext").
bool is_unit_scoped(std::string_view requirement);

/// One resolved flow, as the walk hands it to the edge accumulation.
struct Resolved {
  const Flow& flow;
  std::string_view source;  ///< file node id
  std::string_view target;  ///< target node id
  std::string_view rule;    ///< the edge's rule id
  const Evidence& evidence;
  /// The unit the flow's topic pairs: the file's unit, none for a file outside every unit or of
  /// test code.
  std::optional<std::string_view> unit;
};

/// Gathers resolved flows into flow edges and topic publishers and consumers.
class Edges {
 public:
  /// `reuse`: the pairing edges of the last linking made with it true are reused where their
  /// publishers and consumers did not change, and this linking's are kept for the next.
  explicit Edges(bool reuse = false) : reuse_(reuse) {}
  /// Adds one resolved flow.
  void add(const Resolved& r);
  /// Appends the flow edges in key order, then the topic-pairing edges.
  void emit(Graph& graph);

 private:
  struct Key {
    std::string source, target;
    EdgeType type;
    std::string rule;
    friend auto operator<=>(const Key&, const Key&) = default;
  };
  struct Pending {
    std::vector<Evidence> evidence;
    std::vector<std::string_view> rules;
    std::string_view kind;
    std::set<std::string> ops, tech, entities, targets;
    std::optional<Confidence> confidence;
  };
  struct Topic {
    std::vector<std::pair<std::string, Evidence>> publishers, consumers;
    friend bool operator==(const Topic&, const Topic&) = default;
  };
  using Topics = std::map<std::string, Topic>;
  struct Pairings;
  void emit_pairings(Graph& graph);
  void emit_kept_pairings(Graph& graph);
  /// The pairings of the topics' entries, reusing the rows of `last` (may be null).
  std::shared_ptr<const Pairings> pairings_after(const Pairings* last) const;

  bool reuse_ = false;
  std::map<Key, Pending> pending_;
  Topics topics_;
};

}  // namespace tiravelon::flows::link
