#pragma once
// The reading guide of a map, for someone who meets the target for the first time: a few counts,
// where to start and what to read first, how much of each repository's call traffic the map
// accounts for, the risk areas, the journeys between units and one card per unit. Every text is
// composed in the interface language current while the guide is built; the guide owns copies of
// everything it holds, so it outlives the map.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/insight/index.hpp"  // the index every report names nodes through
#include "core/error.hpp"
#include "core/graph.hpp"

namespace tiravelon::insight {

/// A proved statement: a text and at most one place in the sources that proves it.
struct Fact {
  std::string text;
  std::vector<Evidence> evidence;  ///< empty or one item when made by `fact`
  friend bool operator==(const Fact&, const Fact&) = default;
};

/// A fact citing a copy of the line `Ix::cited` picks of `evidence`, or nothing when it is empty.
Fact fact(std::string text, std::span<const Evidence> evidence);

/// One starting point of the guide.
struct Step {
  std::string unit;              ///< unit id
  std::string name;              ///< its display name
  std::string title;             ///< what kind of starting point it is
  std::string why;               ///< why to read it
  std::vector<Evidence> evidence;  ///< a line of each link that `why` counts
  std::vector<Fact> read_first;  ///< the files to open first, at most six
  friend bool operator==(const Step&, const Step&) = default;
};

/// A call the scan could not tie to an exposed interface, or a stretch of code it could not read.
struct Unlinked {
  std::string request;  ///< empty for unreadable code
  std::string reason;
  Evidence evidence;
  friend bool operator==(const Unlinked&, const Unlinked&) = default;
};

/// How much of one repository's outgoing call traffic the map accounts for.
struct RepoCoverage {
  std::string repo;    ///< repository name
  uint64_t detected = 0;  ///< linked call evidences plus unresolved client calls
  uint64_t linked = 0;    ///< call evidences on a matched call link
  uint64_t own = 0;       ///< unresolved calls that target the caller's own unit
  std::vector<Unlinked> unlinked;   ///< every unresolved client call, in map order
  std::vector<Unlinked> uncovered;  ///< every stretch of unreadable code, in map order
  friend bool operator==(const RepoCoverage&, const RepoCoverage&) = default;
};

/// A risk area.
struct Risk {
  std::string_view kind;      ///< slug of the rule that raised it (a constant)
  std::string_view severity;  ///< "haute", "moyenne" or "basse" (a constant)
  uint64_t reach = 0;         ///< number of units reached
  std::string severity_basis;
  std::string title;
  std::vector<std::string> subjects;  ///< ids of the nodes concerned
  std::vector<Fact> facts;
  std::string reading;
  std::optional<std::string> source;
  friend bool operator==(const Risk&, const Risk&) = default;
};

/// The journey from one calling unit to one called unit.
struct Flow {
  std::string caller;       ///< display name of the calling unit
  std::string server;       ///< display name of the called unit
  std::vector<Fact> calls;  ///< one per call link to an interface of the server
  std::vector<Fact> then;   ///< what the server does next
  friend bool operator==(const Flow&, const Flow&) = default;
};

/// What one unit is and what it touches.
struct Card {
  std::string unit;  ///< unit id
  std::string name;  ///< display name
  std::string repo;  ///< repository name
  std::string role;  ///< role label
  std::string_view kind;  ///< "tests", "orchestrator", "aggregate", "infra", "gateway", "library",
                          ///< "app", "service", "worker" or "unknown" (a constant)
  std::vector<std::string> role_basis;  ///< the observed facts behind the role
  std::optional<std::string> framework;  ///< declared target framework
  uint64_t files = 0;
  std::string language;  ///< main language of its code; empty when none
  uint64_t lines = 0;    ///< lines of the main language
  std::vector<Fact> inputs;      ///< exposed interfaces
  std::vector<Fact> outputs;     ///< what it calls
  std::vector<Fact> data;        ///< resources used
  std::vector<Fact> used_by;     ///< calling units
  std::vector<Fact> depends_on;  ///< declared unit dependencies
  uint64_t packages = 0;         ///< package dependencies
  std::vector<Evidence> packages_evidence;  ///< the first line of each file that declares them
  uint64_t dead_files = 0;       ///< files nothing imports
  bool tested = false;           ///< holds test or spec files, or a test unit references it
  friend bool operator==(const Card&, const Card&) = default;
};

/// The reading guide of one map.
struct Insights {
  std::string target;
  uint64_t repos = 0;
  uint64_t units = 0;
  uint64_t interfaces = 0;
  uint64_t databases = 0;
  std::vector<Step> start_here;
  std::vector<RepoCoverage> coverage;
  std::vector<Risk> risks;
  std::vector<Flow> flows;
  std::vector<Card> cards;  ///< one per unit, in map node order
  friend bool operator==(const Insights&, const Insights&) = default;
};

/// Builds the reading guide of `map` on the date `today` (YYYY-MM-DD). Never fails; keeps no state.
Insights insights(const Graph& map, std::string_view today);

/// The calendar date of `at` in UTC as YYYY-MM-DD; a time before 1970 gives 1970-01-01.
std::string date_of(std::chrono::system_clock::time_point at);
/// Today's date in UTC, from the system clock, as `date_of` writes it.
std::string today();

/// One entry per repository of `map`, by repository name: its detected, linked and own-unit
/// calls, what stayed unlinked and what could not be read.
std::vector<RepoCoverage> coverage(const Graph& map);

/// The pretty JSON form (two-space indentation, no final line break).
Result<std::string> to_pretty_json(const Insights& guide);
/// The compact JSON form (no whitespace at all).
Result<std::string> to_compact_json(const Insights& guide);

/// The guide as Markdown, or with `unit` only the card whose unit id is exactly `unit`; an id
/// that no card has is the error "unité introuvable : {unit}".
Result<std::string> markdown(const Insights& guide, std::optional<std::string_view> unit = std::nullopt);
/// Appends the Markdown card of `card` to `out`, with the risks among `risks` that concern it.
void card(const Card& card, std::span<const Risk> risks, std::string& out);

/// The Markdown report of what a change to the element `target` names affects, or the error of
/// a target that names nothing in `map`.
Result<std::string> impact(const Graph& map, std::string_view target);

}  // namespace tiravelon::insight
