#pragma once
// The risk rules of the reading guide, each appending its risks to one list with a provisional
// severity, then the grading pass that gives every risk its nature, reach and final severity,
// and the final order. Everything here reads the map through the index and the prepared
// relations, and lives for one build of the guide.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "report/architecture/architecture.hpp"
#include "report/insight/prepared.hpp"

namespace tiravelon::insight {

/// Whether a unit is test code, asked of the index at most once per id.
class TestUnits {
 public:
  TestUnits(const Ix& ix, const Prepared& rel) : ix_(ix), rel_(rel) {}
  /// `Ix::is_test` of `unit`.
  bool operator()(std::string_view unit) const;

 private:
  const Ix& ix_;
  const Prepared& rel_;
  mutable std::unordered_map<std::string_view, bool> memo_;
};

/// The last day of vendor support of a framework version.
struct SupportEnd {
  std::string_view date;    ///< YYYY-MM-DD
  bool past = false;        ///< whether `date` is on or before the date of the run
  std::string_view source;  ///< address of the vendor's table the date comes from
};

/// The end of support of the framework `label` (a target-framework moniker such as net6.0, or
/// ".NET Framework " and a version), judged on `today` (YYYY-MM-DD); nothing when the version has
/// no known end.
std::optional<SupportEnd> end_of_support(std::string_view label, std::string_view today);
/// The line of the unit's project file that declares its framework, when the map holds it.
std::optional<Evidence> framework_evidence(const Card& card, const Ix& ix);

/// Databases that two or more units use directly.
void shared_databases(const Graph& map, const Ix& ix, std::vector<Risk>& risks);
/// Framework versions of the cards whose support has ended or has an announced end.
void unsupported_frameworks(std::span<const Card> cards, const Ix& ix, std::string_view today,
                            std::vector<Risk>& risks);

/// Caller unit to called unit to the synchronous call that stands for them (`Ix::keep`).
using CallPairs = architecture::Relation;
/// (caller unit, called unit) to the endpoints of the called unit that the caller calls
/// synchronously, each with the call that stands for it.
using EndpointPairs = std::map<std::pair<std::string_view, std::string_view>, std::map<std::string_view, const Edge*>>;

/// The synchronous calls between units, in the two tables the call rules read.
struct CallTables {
  CallPairs calls;
  EndpointPairs endpoints;
};
/// One pass over the links: "calls" without "phase", between two units, from a unit that is no
/// test code.
CallTables call_tables(const Graph& map, const Ix& ix, const TestUnits& tests);

/// Units that three or more other units call; `name` gives the display name of a unit.
void choke_points(const Ix& ix, const Prepared& rel, const architecture::NameOf& name, std::vector<Risk>& risks);
/// Units that call five or more distinct interfaces of one other unit.
void chatty_interfaces(const EndpointPairs& pairs, const Ix& ix, std::vector<Risk>& risks);

namespace sync_chains {
/// The longest chains of 3 to 8 distinct units, each calling the next, starting at a unit that
/// nothing calls and ending where no unit off the chain is called: at most 40, more units first,
/// then in ascending order of their ids.
std::vector<std::vector<std::string_view>> walk(const CallPairs& calls);
}  // namespace sync_chains
/// At most five risks over the best chains, chains that differ only in their last unit together.
void sync_chains_risks(const CallPairs& calls, const Ix& ix, std::vector<Risk>& risks);

/// One risk per anti-pattern rule with findings outside test code.
void antipatterns(const Graph& map, const Ix& ix, const TestUnits& tests, std::vector<Risk>& risks);

/// The risk an architecture smell becomes.
Risk risk_of(architecture::Smell smell);
/// Static and synchronous dependency cycles between units, but those that are call cycles.
void dependency_cycles(const Prepared& rel, const architecture::Units& units, const architecture::NameOf& name,
                       const std::set<std::vector<std::string_view>>& call_cycles, std::vector<Risk>& risks);

/// Links whose address is on the developer's own machine.
void fixed_addresses(const Graph& map, const Ix& ix, std::vector<Risk>& risks);
/// References to a DLL by path.
void library_references(const Graph& map, const Ix& ix, std::vector<Risk>& risks);
/// Files that nothing references, counted per unit, each named and cited.
void dead_code(std::span<const Card> cards, const Ix& ix, std::vector<Risk>& risks);
/// Units of more than 200 lines that no test targets.
void untested(std::span<const Card> cards, std::vector<Risk>& risks);

/// Sets the severity, reach and basis of every risk from its nature and from how many units a
/// change at its subjects disturbs.
void grade(std::vector<Risk>& risks, const Graph& map, const Ix& ix, const Prepared& rel, const TestUnits& tests,
           std::string_view today);
/// The final order: severity, then wider reach, then title.
void sort_risks(std::vector<Risk>& risks);

}  // namespace tiravelon::insight
