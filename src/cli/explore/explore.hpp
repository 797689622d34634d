#pragma once
// Questions asked of a map that a scan has built: which element a typed query names, how one
// element reaches another (the possible routes between units, or the proved flow of a request from
// the code one step reached to the next), what a change to an element affects, level by level,
// which anti-pattern rules exist and how far each can be trusted, and the audit report that puts
// the reading guide and every finding into one document.
//
// Every operation reads a map its caller owns for the length of the call, changes nothing, keeps
// no state and returns new values. Every search is bounded by fixed counts (depths, budgets,
// caps), never by the size of the map or by time. Texts are composed in the interface language
// current during the call.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cli/insight/index.hpp"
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
/// `cite` of the first item, or the empty text when there is none.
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
  std::vector<Evidence> evidence;  ///< the first evidence item of the link, or nothing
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
/// Every link between a unit and another element, the first of each key in map order; exposes
/// links and package dependencies left out.
Links links(const Graph& graph);

/// The proved steps reachable from `from`: state keys "{element}|{context}", where the context is
/// empty (all of the element's code), "-" (no known code: never expanded), a file id (the code
/// of one file) or "{file id}#{endpoint id}" (a handler, narrowed by its types and lines). A
/// state of `to` other than the start is a leaf. At most 5,001 states are ever seen.
Steps flow_next(std::span<const Edge> edges, const insight::Ix& ix, std::string_view from,
                std::optional<std::string_view> to);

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
  std::vector<Evidence> evidence;  ///< the first evidence item of that link, or nothing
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

}  // namespace tiravelon::explore
