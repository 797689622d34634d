#pragma once
// Questions asked of a map that a scan has built: which element a typed query names, how one
// element reaches another (the possible routes between units, or the proved flow of a request from
// the code one step reached to the next), what a change to an element affects, level by level,
// which anti-pattern rules exist and how far each can be trusted, and the audit report that puts
// the reading guide and every finding into one document. It also reads the repositories'
// version-control data (refs and history), maps past revisions of the target, and compares two
// maps of it.
//
// Every operation reads a map its caller owns for the length of the call, changes nothing, keeps
// no state and returns new values. Every search is bounded by fixed counts (depths, budgets,
// caps), never by the size of the map or by time. Texts are composed in the interface language
// current during the call.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "report/insight/index.hpp"
#include "discover/smells/antipattern_rules.hpp"
#include "core/error.hpp"
#include "core/graph.hpp"
#include "discover/smells/antipattern_rules.hpp"
#include "core/map_file.hpp"

namespace tiravelon::explore {

// ---------------------------------------------------------------------------------------------
// Element lookup and link wording

/// The element a typed query names, or null: first a node other than a repository whose id is
/// the query exactly; then a unit, package, resource, topic or interface whose id, display name
/// or name equals the query with A-Z folded; then the first unit or resource whose name, A-Z
/// folded, contains the folded query. Map order decides within each pass. An empty or blank
/// query names nothing.
const Node* resolve(std::span<const Node> nodes, const insight::Ix& ix, std::string_view query);
/// The translated fragment that words one link for people, such as "appelle api".
std::string describe(const insight::Ix& ix, const Edge& edge);
/// The translated verb of a link type ("appelle" for calls and calls_async).
std::string_view step_of(EdgeType type);
/// The link type's name as the map file writes it ("calls_async").
std::string edge_name(EdgeType type);
/// The translated label of a node type ("unité", "base ou ressource").
std::string_view kind_name(NodeType type);

/// "`{repo}/{path}:{line}`", the repository named without its "repo:" prefixes.
std::string cite(const Evidence& evidence);
/// `cite` of the line `Ix::cited` picks (outside test code when one is), or the empty text when
/// there is none.
std::string cite_first(std::span<const Evidence> evidence);
/// The id of the file node an evidence item lies in: "file:{repo}:{path}".
std::string file_of(const Evidence& evidence);

// ---------------------------------------------------------------------------------------------
// Paths and flows

/// One step of a route.
struct Hop {
  std::string from;       ///< where the step starts: a unit, or a topic or resource of no unit
  std::string to;         ///< where it ends
  std::string from_name;  ///< display name of `from`
  std::string to_name;    ///< display name of `to`
  std::string kind;       ///< the link type's map-file name
  std::string_view step;  ///< the link type's translated verb
  bool precise = false;   ///< false when the step only knows that one unit calls another
  std::string what;       ///< the sentence that explains the step
  std::vector<Evidence> evidence;  ///< the link's line that `Ix::cited` picks, or nothing
  friend bool operator==(const Hop&, const Hop&) = default;
};

/// A route: its hops in walking order.
using Route = std::vector<Hop>;

/// The answer of a path or flow search.
struct Paths {
  std::string_view mode;  ///< "possible" or "flux"
  std::string from;       ///< the start: the unit of the first element, or the element itself
  std::string from_name;
  std::string to;         ///< the end, found the same way from the second element
  std::string to_name;
  bool code = false;      ///< whether code dependencies were followed
  std::vector<Route> routes;  ///< at most 5
  friend bool operator==(const Paths&, const Paths&) = default;
};

/// From each key to each next key, the one hop between them; keys in byte order.
using Steps = std::map<std::string, std::map<std::string, Hop>, std::less<>>;

/// The possible routes between the units of two elements: chains of calls, messages and
/// resource uses between units, and of code dependencies between units when `code` is set;
/// at most 6 hops and one more than the shortest, found depth first in byte order of ids within
/// a budget of 20,000 expansions and 20 routes, the 5 shortest kept. A query that names nothing
/// is the error "« {} » introuvable".
Result<Paths> paths(const Graph& graph, std::string_view from, std::string_view to, bool code);

/// The unit-level links of a map, keyed by (link type, source unit, target), each with the two
/// display names and at most one evidence item.
using LinkKey = std::tuple<std::string, std::string, std::string>;
using LinkEnds = std::tuple<std::string, std::string, std::vector<Evidence>>;
using Links = std::map<LinkKey, LinkEnds>;
/// Every link between a unit and another element, one per key: the first in map order, cited
/// from a later one when only that one is proved outside test code; exposes links and package
/// dependencies left out.
Links links(const Graph& graph);
/// `links` named through `ix`, the index of `graph`'s nodes.
Links links(const Graph& graph, const insight::Ix& ix);

/// The proved steps reachable from `from`: state keys "{element}|{context}", where the context is
/// empty (all of the element's code), "-" (no known code: never expanded), a file id (the code
/// of one file) or "{file id}#{endpoint id}" (a handler, narrowed by its types and lines). A
/// state of `to` other than the start is a leaf. At most 5,001 states are ever seen.
Steps flow_next(std::span<const Edge> edges, const insight::Ix& ix, std::string_view from,
                std::optional<std::string_view> to);
/// `flow_next` from each of `starts` towards no end, the links indexed once for them all: `each`
/// receives the position of every start and its table, in order.
void flow_next_each(std::span<const Edge> edges, const insight::Ix& ix, std::span<const std::string> starts,
                    const std::function<void(size_t, const Steps&)>& each);

/// The proved flows from the unit of one element to the unit of another: routes over
/// `flow_next`, at most 7 hops and one more than the shortest, within a budget of 20,000
/// expansions and 20 routes; ranked by length then imprecise steps, a route that repeats the one
/// kept before it dropped, 5 kept. A query that names nothing is the error "« {} » introuvable".
Result<Paths> flows(const Graph& graph, std::string_view from, std::string_view to);

/// The Markdown report of a path or flow search.
std::string paths_markdown(const Paths& paths);
/// The JSON form of a path or flow search, without a final line break.
std::string to_json(const Paths& paths, JsonLayout layout);
/// Writes one hop as the next value, every field present ("evidence" as a list).
void write_hop(JsonWriter& w, const Hop& hop);

// ---------------------------------------------------------------------------------------------
// Change impact

/// One unit a change affects.
struct ImpactHit {
  std::string unit;     ///< its id
  std::string name;     ///< its display name
  uint64_t depth = 0;   ///< 1 for a unit linked to the element directly, up to 4
  std::string what;     ///< the sentence of the link that ties it in
  std::string through;  ///< the element whose incoming link was followed
  bool test = false;    ///< whether it is test code
  std::vector<Evidence> evidence;  ///< that link's line that `Ix::cited` picks, or nothing
  friend bool operator==(const ImpactHit&, const ImpactHit&) = default;
};

/// What a change to one element affects.
struct Impact {
  std::string target;     ///< the element's id
  std::string name;       ///< a file's name, or the element's display name
  std::string_view kind;  ///< the translated label of its node type
  std::optional<std::string> unit;  ///< the unit that holds it
  bool precise = true;    ///< false for a file whose impact is that of its whole unit
  std::vector<ImpactHit> hits;  ///< by level, non-test units first, then by name
  friend bool operator==(const Impact&, const Impact&) = default;
};

/// Walks the links into the element a query names backwards, level by level up to 4, and lists
/// every other unit that depends on it once, at the first level and link that reach it. A query
/// that names nothing is the error "« {} » : aucune unité, base, interface ou fichier de ce nom".
Result<Impact> impact_of(const Graph& graph, std::string_view query);
/// The Markdown report of an impact.
std::string impact_markdown(const Impact& impact);
/// The JSON form of an impact, without a final line break.
std::string to_json(const Impact& impact, JsonLayout layout);

// ---------------------------------------------------------------------------------------------
// Rule catalogue and precision measures

/// The anti-pattern rules, in catalogue order: the one table every reader of findings shares.
using smells::AntipatternRule;
using smells::ANTIPATTERN_RULES;

/// The measurement of one benchmark row, summed over the corpus sources that measure it.
struct Measure {
  std::string what;   ///< the row label
  std::string truth;  ///< the name of the oracle tool
  uint64_t true_positives = 0;
  uint64_t false_positives = 0;
  uint64_t expected = 0;              ///< the annotated count
  std::vector<std::string> sources;   ///< the sources counted, in key order
  friend bool operator==(const Measure&, const Measure&) = default;
};

/// One entry of the rule catalogue.
struct RuleInfo {
  std::string_view rule;
  std::string_view severity;  ///< as stored, untranslated
  std::string_view title;     ///< translated
  std::string_view reading;   ///< translated
  std::optional<std::string_view> oracle;  ///< the independent check of the rule, when one exists
  std::optional<Measure> measure;          ///< that check's measure, when the document has one
  friend bool operator==(const RuleInfo&, const RuleInfo&) = default;
};

/// The measures of a document in the form of the benchmark's baseline: closed, annotated rows
/// that rest on an oracle, summed per label, the largest expected count first.
std::vector<Measure> measures(std::string_view document);
/// The measures of the document stored in the program.
std::vector<Measure> measures();
/// The catalogue, always 22 entries in table order, joined with the measures of `document`.
std::vector<RuleInfo> rules(std::string_view document);
/// The catalogue joined with the stored measures.
std::vector<RuleInfo> rules();
/// The stored measures as a compact JSON array.
std::string precision();
/// The JSON array of catalogue entries.
std::string to_json(std::span<const RuleInfo> rules, JsonLayout layout);
/// The JSON array of measures.
std::string to_json(std::span<const Measure> measures, JsonLayout layout);

// ---------------------------------------------------------------------------------------------
// Audit report

/// The audit report of a map: its whole reading guide on the date `today` (YYYY-MM-DD), its
/// findings grouped by rule, and a footer saying who made it, with which version and when.
std::string report(const Graph& graph, std::string_view today);

// ---------------------------------------------------------------------------------------------
// Repository refs and history (what the web interface offers to compare)

/// One reference label of a commit: its kind ("branch", "remote" or "tag") and short name.
using RefLabel = std::pair<std::string, std::string>;

/// One commit of a history.
struct HistoryCommit {
  std::string id;                    ///< full hexadecimal id
  std::vector<std::string> parents;  ///< full ids, in stored order
  std::string summary;               ///< the message's first line, trimmed
  std::string author;                ///< the author's name, trimmed; empty when unreadable
  int64_t time = 0;                  ///< the committer's time, in seconds since the Unix epoch
  std::vector<RefLabel> refs;        ///< the references that point at it, tags peeled
  friend bool operator==(const HistoryCommit&, const HistoryCommit&) = default;
};

/// The newest commits of a repository.
struct History {
  std::optional<std::string> head;    ///< the commit HEAD points to
  std::optional<std::string> branch;  ///< the short name of the reference HEAD points to
  std::vector<HistoryCommit> commits; ///< newest committer time first, at most the limit
  bool more = false;                  ///< whether the walk had a further commit
  bool shallow = false;               ///< whether the repository is a shallow clone
  friend bool operator==(const History&, const History&) = default;
};

/// The short names of the branches, remote branches and tags of the repository at `repo` (or,
/// for a folder of a working tree, of the repository that holds it), in byte order without
/// duplicates; pointers such as origin/HEAD left out. Nothing when the repository or its
/// reference list cannot be read.
std::optional<std::set<std::string>> git_refs(const std::filesystem::path& repo);

/// The newest `limit` commits reachable from HEAD and every branch, remote branch and tag,
/// following all parents, with the reference labels of each commit; a folder of a working tree
/// reads the repository that holds it. A repository that cannot be opened is the error "repo git
/// illisible : {}" over the reader's error.
Result<History> history(const std::filesystem::path& repo, uint64_t limit);

/// The JSON form of a history: absent `head` and `branch` as null, each label as [kind, name].
std::string to_json(const History& history, JsonLayout layout);

/// The names that every readable repository among `repos` has (`git_refs`), the first 200 in
/// byte order; empty when none can be read.
std::vector<std::string> common_refs(std::span<const std::filesystem::path> repos);

/// The history length a request asks for: an unsigned decimal (optional leading "+") kept
/// between 1 and 5000; 300 when absent or unreadable.
uint64_t history_limit(std::optional<std::string_view> query);

/// The folder of the first repository node named `name` whose "path" is a text: `target`
/// joined with that path. No such node is the error "repo inconnu : {}"; a path that would lead
/// out of the target (absolute, or with a ".." step) is the error "chemin de repo invalide : {}".
Result<std::filesystem::path> repo_folder(const Graph& graph, const std::filesystem::path& target,
                                          std::string_view name);

// ---------------------------------------------------------------------------------------------
// Past-revision maps

/// What the caller of a comparison hands over.
struct DiffScope {
  std::vector<std::string> excluded;            ///< paths the scans leave out
  std::optional<std::set<std::string>> selection;  ///< repositories (names or ids) to compare; all when absent
  std::function<bool()> cancel;                 ///< answers true to stop; may be empty. Called
                                                ///< from the scan's threads too: thread-safe.
  std::function<void(std::string_view)> log;    ///< receives translated progress lines; may be empty
};

/// The repositories left out of a past state: (name, translated message), in node order.
using Skipped = std::vector<std::pair<std::string, std::string>>;

/// The map of a past state and the repositories it leaves out.
struct PastState {
  Graph graph;
  Skipped skipped;
};

/// What the extraction of one past state may write, counted over all its repositories, and the
/// test that stops it. A crafted tree whose folders all name one subtree, or a blob named many
/// times, would otherwise write far more than the repository holds.
struct ExtractionBudget {
  uint64_t files = UINT64_MAX;    ///< most files written, and apart from them most folders walked
  uint64_t bytes = UINT64_MAX;    ///< most bytes written, a blob counted each time it is written
  uint64_t working_files = 0;     ///< the working tree's files, for the message of a refusal
  uint64_t working_bytes = 0;     ///< the working tree's bytes, for the message of a refusal
  std::function<bool()> cancel;   ///< answers true to stop between two files; may be empty
  uint64_t files_used = 0;
  uint64_t folders_used = 0;
  uint64_t bytes_used = 0;
};

/// The budget of a past state of the target whose working tree's map holds `nodes`: four times
/// the files and bytes of its file nodes, but at least 10,000 files and 256 MiB, so that no real
/// revision comes near it.
ExtractionBudget extraction_budget(std::span<const Node> nodes);

/// What `extract` wrote.
enum class Extraction : uint8_t {
  written,     ///< the revision's regular files
  empty,       ///< nothing: no commit before the date, and the history is complete
  missing,     ///< nothing: the revision names no commit here
  incomplete,  ///< nothing: the history stops (shallow clone) before a commit older than the date
};

/// The Unix time of 00:00:00 UTC on the day "Y-M-D" (pieces of decimal digits, each optionally
/// after "+"; year 1 to 9999, month 1 to 12, day 1 to 31, a day past the month's end counting on
/// into the next), or nothing when the text is no such date.
std::optional<int64_t> day_start(std::string_view date);

/// How a revision text names its state in messages: "au {date}" for "depuis:{date}", else
/// "à {rev}".
std::string revision_label(std::string_view rev);

/// Writes the revision `rev` of the repository at `repo` into the folder `dest`: for
/// "depuis:{date}", the newest first-parent ancestor of HEAD committed before that day; else the
/// commit the Git revision syntax names (one object). When `repo` is a folder inside a working
/// tree, the repository is the one that holds it (found as Git finds it) and only that folder's
/// part of the revision is written, as the root of `dest`; a revision without that folder writes
/// nothing and is still `written`. Only regular files are written, each created new and never
/// through a link; entries with an empty, ".", ".." or ".git" step are
/// skipped. Errors: "repo git illisible : {}", "date invalide : {}", and the reader's or the
/// system's errors under "date du commit", "arbre de la révision", "parcours de l'arbre" and
/// "objet git".
Result<Extraction> extract(const std::filesystem::path& repo, std::string_view rev,
                           const std::filesystem::path& dest);
/// `extract` within `budget`, which counts what is written. A folder, a file or bytes beyond it
/// are the error "révision trop grande pour être comparée : …", given before anything beyond it
/// is written; a cancellation is the error "comparaison annulée".
Result<Extraction> extract(const std::filesystem::path& repo, std::string_view rev,
                           const std::filesystem::path& dest, ExtractionBudget& budget);

/// The map of the target at revision `rev`: every Git repository among `nodes` written out into
/// a private temporary folder laid out like the target, then scanned; the folder is removed
/// before returning, whatever happens. A text that begins with "-" or holds white space is
/// refused with "révision invalide : {}" before anything is made; no repository extracted is
/// the error "{label} : aucun repo de la cible n'a cette révision ({messages})"; a cancellation
/// is the error "comparaison annulée".
Result<PastState> at_revision(const std::filesystem::path& target, std::span<const Node> nodes,
                              std::string_view rev, const DiffScope& scope);

/// Removes from `graph` the nodes, edges and findings that belong to one of `repos` (the
/// repository named between the first and second ':' of an id); unresolved items stay, and the
/// rest keeps its order.
void without_repos(Graph& graph, const std::set<std::string>& repos);

// ---------------------------------------------------------------------------------------------
// Architecture diff

/// A unit, resource, topic or interface found in one map only.
struct NodeChange {
  std::string id;
  std::string name;       ///< display name in the map that has it
  std::string_view kind;  ///< translated label of its type
  friend bool operator==(const NodeChange&, const NodeChange&) = default;
};

/// A unit-level link found in one map only.
struct LinkChange {
  std::string kind;  ///< the link type's map-file name
  std::string source;
  std::string source_name;
  std::string target;
  std::string target_name;
  std::vector<Evidence> evidence;  ///< at most one item
  friend bool operator==(const LinkChange&, const LinkChange&) = default;
};

/// A package dependency of a unit that appeared, disappeared or changed version.
struct PackageChange {
  std::string unit;
  std::string unit_name;
  std::string package;              ///< "{ecosystem}:{name}"
  std::optional<std::string> from;  ///< base version; empty when declared without one
  std::optional<std::string> to;    ///< head version, likewise
  std::vector<Evidence> evidence;   ///< at most one item, the head's when it has one
  friend bool operator==(const PackageChange&, const PackageChange&) = default;
};

/// What changed in the architecture between two maps.
struct Diff {
  std::string base;  ///< label of the earlier state
  std::string head;  ///< label of the later state
  std::vector<NodeChange> added;
  std::vector<NodeChange> removed;
  std::vector<LinkChange> links_added;
  std::vector<LinkChange> links_removed;
  std::vector<PackageChange> packages;
  std::vector<Finding> findings_added;
  std::vector<Finding> findings_resolved;
  std::vector<std::string> skipped;  ///< repositories left out, with the reason
  friend bool operator==(const Diff&, const Diff&) = default;
};

/// One package dependency of a unit: (unit id, package id) → (version, unit name, evidence).
using PackageKey = std::pair<std::string, std::string>;
struct PackageUse {
  std::optional<std::string> version;  ///< the "spec" attribute when it is a text
  std::string unit_name;
  std::vector<Evidence> evidence;  ///< at most one item
};
using Packages = std::map<PackageKey, PackageUse>;

/// The package dependencies of the units of a map; of several edges for one key, the last.
Packages packages(const Graph& graph);
/// `packages` named through `ix`, the index of `graph`'s nodes.
Packages packages(const Graph& graph, const insight::Ix& ix);

/// Compares two maps of one target: nodes by id, unit-level links by key, package versions, and
/// findings by rule, subject and message without digits, counted. Labels and `skipped` stay empty.
Diff diff_graphs(const Graph& base, const Graph& head);

/// The comparison of revision `base` with revision `head`, or with `current` (the map of the
/// working tree of `target`) when there is no head; both sides trimmed to the repositories that
/// each has. Errors of the past states come back unchanged; a cancellation is "comparaison
/// annulée".
Result<Diff> diff_from(const std::filesystem::path& target, const Graph& current, std::string_view base,
                       std::optional<std::string_view> head, const DiffScope& scope);

/// Scans the target's working tree and compares it (or revision `head`) with revision `base`. A
/// target that cannot be found is the error "cible introuvable : {}" over the system's error.
/// `cancel`, when given, stops the scans and the extractions as soon as it answers true; the
/// temporary folders are removed all the same.
Result<Diff> diff_refs(const std::filesystem::path& target, std::string_view base,
                       std::optional<std::string_view> head, const std::function<bool()>& cancel = {});

/// The Markdown report of a comparison.
std::string diff_markdown(const Diff& diff);
/// The JSON form of a comparison, without a final line break.
std::string to_json(const Diff& diff, JsonLayout layout);

}  // namespace tiravelon::explore
