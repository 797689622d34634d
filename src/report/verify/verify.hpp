#pragma once
// The check of an agent's claims about a code base against a fresh map and its fact pack. A
// claims file ("tiravelon/guide@1") lists short statements, each citing ids of the map or of the
// fact pack, with the links, counts and evidence hashes it asserts; the verification report
// ("tiravelon/verify@1") gives one verdict per claim and the pass rate that decides whether the
// agent's answer may be shown. Reasons and statuses are French in every interface language.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/brief/brief.hpp"
#include "core/error.hpp"
#include "core/graph.hpp"

namespace tiravelon::verify {

/// The schema tag a claims file may carry, and the report's.
inline constexpr std::string_view GUIDE_SCHEMA = "tiravelon/guide@1";
inline constexpr std::string_view REPORT_SCHEMA = "tiravelon/verify@1";

/// A link that a claim asserts.
struct Relation {
  std::string from;  ///< element id or name
  std::string verb;  ///< link type name, as the map file writes it
  std::string to;
  friend bool operator==(const Relation&, const Relation&) = default;
};

/// A count that a claim asserts.
struct Number {
  double value = 0;
  std::string of;  ///< a measure, optionally followed by an element between parentheses
  friend bool operator==(const Number&, const Number&) = default;
};

/// One statement of an agent.
struct Claim {
  std::string id;
  std::string kind;  ///< "deduced" or "unknown"
  std::string text;
  std::vector<std::string> cites;
  std::vector<Relation> relations;
  std::vector<Number> numbers;
  std::map<std::string, std::string> hashes;  ///< cited link id to the evidence hash the agent saw
  friend bool operator==(const Claim&, const Claim&) = default;
};

/// A claims file.
struct Guide {
  std::optional<std::string> schema;
  std::vector<Claim> claims;
  friend bool operator==(const Guide&, const Guide&) = default;
};

/// Reads a claims file: one JSON document, each record as an object or as the array of its
/// field values; unknown fields ignored, repeated ones refused. The error is the reader's message
/// followed by " at line {} column {}" (a required field missing, a value of the wrong type, an
/// array of the wrong length, a syntax error). The schema tag is not checked here.
Result<Guide> read_guide(std::string_view text);

/// The verdict on one claim.
struct Verdict {
  std::string id;
  std::string_view status;  ///< "accepted", "rejected", "stale" or "question"
  std::vector<std::string> reasons;
  std::map<std::string, std::string> hashes;  ///< cited link id to its evidence hash now
  friend bool operator==(const Verdict&, const Verdict&) = default;
};

/// The verification report.
struct Report {
  uint64_t claims = 0;
  uint64_t accepted = 0;
  uint64_t rejected = 0;
  uint64_t stale = 0;
  uint64_t questions = 0;
  double pass_rate = 0;  ///< (accepted + stale) / (accepted + stale + rejected), 0 when none
  bool displayable = false;  ///< some claim was judged and the pass rate is at least 0.8
  std::vector<Verdict> verdicts;  ///< in claim order
  friend bool operator==(const Report&, const Report&) = default;
};

/// Judges every claim against `graph` and the fact pack built from it. Never fails.
Report verify(const Graph& graph, const brief::Brief& brief, const Guide& guide);

/// The pretty JSON form of a report, without a final line break.
std::string to_json(const Report& report);

}  // namespace tiravelon::verify
