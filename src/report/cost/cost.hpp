#pragma once
// The cost model of a front end: what each feature group costs (its own code, the very complex
// part of it, how often it changed in the last year, the server addresses it writes to), which
// files nothing reaches any more and could be deleted, and which large files repeat each other
// and could be merged. It reads no file itself; its only outside facility is the version-control
// tool, whose failure leaves every history figure at zero.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "report/front/records.hpp"

namespace tiravelon::cost {

/// The rule id of the cost model.
inline constexpr std::string_view RULE = "front.cost@1";

/// A set of file indices.
using IndexSet = std::set<size_t>;

class Histories;

/// What the front view hands to `compute`, borrowed for the call. Every index is below the
/// length of the list it designates; the i-th entries of `reach`, `screen_roots` and `screens`
/// describe the same screen.
struct CostInput {
  std::string dir;                              ///< repository folder; the history is read there
  Histories* histories = nullptr;               ///< keeps the history of `dir` between calls; null: read for this one
  std::span<const front::SourceFile> files;     ///< front files with their full texts
  std::span<const IndexSet> imports;            ///< per file, the files it imports
  std::span<const IndexSet> importers;          ///< per file, the files importing it
  std::span<const IndexSet> reach;              ///< per screen, the files it reaches
  std::span<const std::vector<size_t>> screen_roots;  ///< per screen, its root files
  const IndexSet* entry_files = nullptr;        ///< files declaring routes in code; null for none
  std::span<const front::Screen> screens;
  std::span<const front::SiteOut> sites;
  std::span<const front::SourceFile> resources;  ///< message bundles, HTML pages, project files
};

/// The cost of one screen group.
struct Feature {
  std::string group;
  std::optional<std::string> label;     ///< human title from the message bundles
  std::optional<std::string> label_at;  ///< "bundle path:line" of that title
  uint64_t screens = 0;
  uint64_t own_files = 0;   ///< measured files reached by this group's screens only
  uint64_t own_lines = 0;
  uint64_t hard_files = 0;  ///< own files of complexity above 50
  uint64_t hard_lines = 0;
  uint64_t commits = 0;     ///< distinct commits of the last year touching an own file
  uint64_t hot_lines = 0;   ///< lines of hard files touched in the last year
  uint64_t writes = 0;      ///< distinct server addresses the group writes to
  friend bool operator==(const Feature&, const Feature&) = default;
};

/// One suggested change: "delete" dead files or "merge" two files that repeat each other.
struct Action {
  std::string kind;
  std::vector<std::string> files;
  uint64_t lines = 0;     ///< delete: lines of the files; merge: shared significant lines
  uint64_t pct = 0;       ///< merge: shared lines in percent of the smaller file
  uint64_t together = 0;  ///< merge: commits of the last year touching both files
  bool connected = false; ///< delete: the files import one another as one group
  std::optional<std::string> last_change;  ///< delete: date (YYYY-MM-DD) of the last commit touching them
  std::optional<std::string> group;        ///< merge: the single group of the screens reaching them
  std::vector<uint64_t> screens;           ///< merge: screens reaching either file, ascending
  friend bool operator==(const Action&, const Action&) = default;
};

/// The measures of one measured file.
struct FileCost {
  std::string path;
  uint64_t lines = 0;
  uint64_t complexity = 0;
  uint64_t commits = 0;
  uint64_t importers = 0;
  std::vector<uint64_t> screens;  ///< screens whose reach holds the file, ascending
  friend bool operator==(const FileCost&, const FileCost&) = default;
};

/// The result of the cost model.
struct Cost {
  std::string rule{RULE};
  bool history = false;  ///< the version-control history of the last year was read
  uint64_t hot_total = 0;
  std::vector<Feature> features;
  std::vector<Action> actions;
  std::vector<FileCost> files;
  friend bool operator==(const Cost&, const Cost&) = default;
};

/// The cost of a front end. Never fails; runs the version-control tool in `input.dir`, unless
/// `input.histories` read that folder already.
Cost compute(const CostInput& input);

// ---- Code measures ----

/// `text` without its comments and with every string literal emptied (JavaScript rules for
/// every file); line feeds inside comments and backquoted literals are kept.
std::string strip(std::string_view text);
/// 1 plus the decision points (if, for, while, case, catch, &&, ||, ??, ?) of the stripped text.
uint64_t complexity(std::string_view text);
/// Hashes of the meaningful lines of `text`, whitespace-normalised (imports, comments and lines
/// shorter than 12 bytes left out).
std::unordered_set<uint64_t> significant_lines(std::string_view text);
/// Whether a path names an auxiliary file: tests, stories, mocks, end-to-end suites, type
/// declarations, tool configuration.
bool is_aux(std::string_view path);
/// SipHash-1-3 of `bytes` under the all-zero key.
uint64_t siphash13(std::string_view bytes);

// ---- Change history ----

/// Commit number: the position of a commit in the log of the last year, 1 for the newest.
using CommitSet = std::set<uint32_t>;

/// Which commits of the last year touched each path of a repository, read from "git".
struct History {
  std::string dir;
  std::unordered_map<std::string, CommitSet> changes;
  bool available = false;

  /// Reads the last year of history of the repository at `dir`; unavailable on any failure.
  static History read(std::string_view dir);
  /// The commits recorded for exactly this path; empty for a path the log never printed.
  const CommitSet& set_of(std::string_view path) const;
  /// The committer date (YYYY-MM-DD) of the last commit touching any of `files`; nothing when
  /// the history is unavailable or the tool prints nothing.
  std::optional<std::string> last_change(std::span<const std::string> files) const;

  /// The "--since=YYYY-MM-DD" argument for a last commit at `commit_time` (seconds since the
  /// epoch): 365 days earlier, as a UTC date.
  static std::string since_argument(int64_t commit_time);
  /// The committer time that "log -1 --format=%ct" printed, or nothing when it is no integer.
  static std::optional<int64_t> parse_commit_time(std::string_view output);
  /// Records the output of the name-only log: one "@" line per commit, then its paths.
  void record_log(std::string_view output);
};

/// The histories of the repositories that a run of views reads, each read at its first request
/// and kept as it was then: every unit of a repository sees the same history, read once rather
/// than once per unit. For one run over one state of the repositories; one thread at a time.
class Histories {
 public:
  /// The history of the repository folder `dir`, read now when it was never asked for.
  const History& of(const std::string& dir);

 private:
  std::map<std::string, History> read_;
};

// ---- Feature labels ----

/// A title found in a message bundle and where it was read ("path:line").
struct Label {
  std::string label;
  std::string place;
  friend bool operator==(const Label&, const Label&) = default;
};

/// Titles of feature groups from the ".properties" bundles of a unit, by group name.
struct Labels {
  std::map<std::string, Label> entries;

  /// Reads the bundles among `resources`: French ones first, then the default, then the rest.
  static Labels read(std::span<const front::SourceFile> resources);
  /// The label recorded under exactly `name`, or null.
  const Label* find(std::string_view name) const;
};

// ---- Dead files ----

/// Whether `path` lies under a folder named `folder`: it starts with "folder/" or holds "/folder/".
bool framework_entry(std::string_view path, std::string_view folder);
/// One "delete" action for `files[indices…]` in that order, dated by the history.
Action delete_action(std::span<const front::SourceFile> files, std::span<const size_t> indices, uint64_t lines,
                     const History& history, bool connected);
/// The "delete" actions for the dead files `dead` (ascending): one per group of dead files tied
/// by imports when it holds two files or 200 lines, then one for the other stand-alone files of
/// 6 lines or more. `lines` gives each file's line count.
std::vector<Action> dead_actions(const std::vector<size_t>& dead, std::span<const front::SourceFile> files,
                                 std::span<const uint64_t> lines, std::span<const IndexSet> imports,
                                 std::span<const IndexSet> importers, const History& history);

}  // namespace tiravelon::cost
