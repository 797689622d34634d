/*
 * Turns a benchmark document in JSON, either the caller's text or the embedded baseline, into
 * measures per label, and joins them to the antipattern rules. measures() parses the text, drops
 * the rows that do not qualify and merges the rest by label. rules() starts from that list and
 * moves a matching measure into each rule that has an entry in the oracle table. Nothing is kept
 * between calls, so each one parses its document again.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "report/explore/explore.hpp"
#include "core/i18n.hpp"

namespace tiravelon::embedded {
extern const std::string_view BASELINE_JSON;
}  // namespace tiravelon::embedded

namespace tiravelon::explore {

namespace {

/// The rules an independent tool checks, with the name of that tool's check.
struct Oracle {
  std::string_view rule;
  std::string_view check;
};

// Both columns are compared as exact text: `rule` against a whole rule id, "@1" included, and
// `check` against the end of a benchmark label, tool name included where one is written.
constexpr Oracle RULE_ORACLES[] = {
    {"csharp.sync-over-async@1", "VSTHRD002"},
    {"csharp.async-void@1", "S3168"},
    {"csharp.empty-catch@1", "S108"},
    {"csharp.sql-concatenation@1", "CA2100"},
    {"python.sql-concatenation@1", "ruff S608"},
    {"python.empty-except@1", "ruff S110"},
    {"js.empty-catch@1", "ESLint no-empty"},
    {"js.await-in-loop@1", "ESLint no-await-in-loop"},
    {"go.sql-concatenation@1", "gosec G201/G202"},
    {"java.empty-catch@1", "PMD EmptyCatchBlock"},
};

std::optional<std::string_view> oracle_of(std::string_view rule) {
  for (const Oracle& o : RULE_ORACLES) {
    if (o.rule == rule) return o.check;
  }
  return std::nullopt;
}

/// A count of the document: a non-negative integer, else 0.
uint64_t count_of(const nlohmann::json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end()) return 0;
  // 12 is read as 12, while -2, 12.0 and "12" all end as 0.
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  if (it->is_number_integer() && it->get<int64_t>() >= 0) return it->get<uint64_t>();
  return 0;
}

/// The tool an oracle truth names: "oracle (ruff, lint rules)" gives "ruff".
std::string tool_of(std::string_view truth) {
  while (truth.starts_with("oracle")) truth.remove_prefix(6);
  while (!truth.empty() && (truth.front() == ' ' || truth.front() == '(')) truth.remove_prefix(1);
  return std::string(truth.substr(0, truth.find_first_of(",)")));
}

}  // namespace

std::vector<Measure> measures(std::string_view document) {
  // With exceptions off, malformed text gives a discarded value that is not an object, so the
  // result is an empty list.
  const nlohmann::json doc = nlohmann::json::parse(document, nullptr, false);
  std::map<std::string, Measure> by_label;
  if (doc.is_object()) {
    for (const auto& [source, rows] : doc.items()) {
      if (!rows.is_object()) continue;
      for (const auto& [label, row] : rows.items()) {
        if (!row.is_object() || row.empty()) continue;
        auto closed = row.find("closed");
        const bool is_closed = closed != row.end() && closed->is_boolean() && closed->get<bool>();
        const uint64_t annotated = count_of(row, "annotated");
        auto truth = row.find("truth");
        if (truth == row.end() || !truth->is_string()) continue;
        // A missing or non-boolean "closed" counts as false, and a row without annotations has
        // nothing to measure against.
        if (!is_closed || annotated == 0) continue;
        const std::string& truth_text = truth->get_ref<const std::string&>();
        if (!truth_text.starts_with("oracle")) continue;
        // Rows with the same label in several sources add up: 10 and 5 annotated give one measure
        // with 15 expected and two sources. The tool name stays that of the first row met.
        auto [it, fresh] = by_label.try_emplace(label);
        Measure& m = it->second;
        if (fresh) {
          m.what = label;
          m.truth = tool_of(truth_text);
        }
        m.true_positives += count_of(row, "true_positives");
        m.false_positives += count_of(row, "false_positives");
        m.expected += annotated;
        m.sources.push_back(source);
      }
    }
  }
  std::vector<Measure> out;
  for (auto& [label, m] : by_label) out.push_back(std::move(m));
  // The map yields labels in byte order, and the stable sort keeps that order between equal
  // counts.
  std::ranges::stable_sort(out, std::ranges::greater{}, &Measure::expected);
  return out;
}

std::vector<Measure> measures() { return measures(embedded::BASELINE_JSON); }

std::vector<RuleInfo> rules(std::string_view document) {
  std::vector<Measure> left = measures(document);
  std::vector<RuleInfo> out;
  for (const AntipatternRule& r : ANTIPATTERN_RULES) {
    RuleInfo info{r.id, r.severity, tr(r.title), tr(r.explanation), oracle_of(r.id), std::nullopt};
    if (info.oracle) {
      // The benchmark labels each linter-measured row with the rule's check in parentheses.
      const std::string suffix = "(" + std::string(*info.oracle) + ")";
      // The opening parenthesis belongs to the suffix, so "(S108)" cannot match a label ending in
      // "(XS108)". Among several matches, the one with the most expected cases wins.
      auto it = std::ranges::find_if(left, [&](const Measure& m) { return m.what.ends_with(suffix); });
      if (it != left.end()) {
        // Taking the measure out of `left` keeps a later rule from matching it again; the move
        // must come before erase, which invalidates `it`.
        info.measure = std::move(*it);
        left.erase(it);
      }
    }
    out.push_back(std::move(info));
  }
  return out;
}

std::vector<RuleInfo> rules() { return rules(embedded::BASELINE_JSON); }

std::string precision() { return to_json(measures(), JsonLayout::compact); }

}  // namespace tiravelon::explore
