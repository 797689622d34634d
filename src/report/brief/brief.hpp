#pragma once
// The fact pack of a map: a deterministic, evidence-backed summary for an agent that must explain
// a system without reading all of it. It names the units the rest of the system leans on, the
// request journeys that cross it, the business domains its units group into, its front ends,
// every element it mentions with its kind, name and proof, and a short list of files to read
// first. The same map and reading guide always give the same record and the same bytes.
//
// Its sentences stay French in every interface language; only the counted nouns of the vital
// entries ("unité", "interface exposée", "parcours") follow the interface language.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/explore/explore.hpp"
#include "report/insight/insights.hpp"
#include "core/graph.hpp"
#include "core/map_file.hpp"

namespace tiravelon::brief {

/// The schema tag of the fact pack.
inline constexpr std::string_view BRIEF_SCHEMA = "tiravelon/brief@1";

/// A unit, or a resource shared by several units, that many others depend on.
struct Vital {
  std::string id;         ///< node id of the unit or of the shared resource
  std::string name;       ///< its display name
  uint64_t direct = 0;    ///< units that depend on it directly (for a resource: that use it)
  uint64_t reach = 0;     ///< units that depend on it directly or indirectly
  uint64_t journeys = 0;  ///< journeys of the pack that go through it (0 for a resource)
  std::string why;        ///< the sentence that justifies the entry
  std::optional<Evidence> evidence;  ///< where the element is proved
  friend bool operator==(const Vital&, const Vital&) = default;
};

/// One request path from an entry unit through the system.
struct Journey {
  std::string id;       ///< "journey:{position from 1}"
  std::string start;    ///< the entry unit (a gateway or an application)
  std::string trigger;  ///< the sentence of the first step
  std::vector<std::string> units;     ///< units met along the steps, first appearance, no repeats
  std::vector<explore::Hop> steps;    ///< at most 40
  friend bool operator==(const Journey&, const Journey&) = default;
};

/// A group of units that share data or a name root.
struct Domain {
  std::string id;     ///< "domain:{label}"
  std::string label;  ///< the shortest name root of the group
  std::vector<std::string> units;
  std::vector<std::string> endpoints;  ///< interfaces the units expose, sorted, repeats kept
  std::vector<std::string> resources;  ///< resources other than brokers the units use
  std::vector<std::string> topics;     ///< what the units publish to
  std::vector<std::string> basis;      ///< the sentences that justify the grouping
  friend bool operator==(const Domain&, const Domain&) = default;
};

/// What the pack says of one element it mentions.
struct FactRef {
  std::string_view kind;  ///< the node type's name ("unit", "resource", …)
  std::string name;       ///< the display name
  std::optional<Evidence> evidence;
  friend bool operator==(const FactRef&, const FactRef&) = default;
};

/// A file worth reading first.
struct Excerpt {
  std::string repo;  ///< "repo:{name}", or the repository of a journey step's evidence as written
  std::string path;  ///< repository-relative
  std::string why;
  friend bool operator==(const Excerpt&, const Excerpt&) = default;
};

/// The fact pack.
struct Brief {
  std::string target;
  uint64_t repos = 0;
  uint64_t units = 0;
  std::vector<Vital> vital;        ///< at most 7
  std::vector<Journey> journeys;   ///< at most 10
  std::vector<Domain> domains;
  std::vector<std::string> frontends;  ///< service-like units whose names carry no business word
  std::map<std::string, FactRef> facts;  ///< by node id
  std::vector<Excerpt> excerpts;   ///< at most 16
  friend bool operator==(const Brief&, const Brief&) = default;
};

/// Builds the fact pack of `graph` from the reading guide built for that same map. Never fails;
/// an empty map gives empty lists. Keeps no state and changes nothing.
Brief brief(const Graph& graph, const insight::Insights& insights);

/// The JSON form ("tiravelon/brief@1"), without a final line break. Absent evidence is left out.
std::string to_json(const Brief& brief, JsonLayout layout);

}  // namespace tiravelon::brief
