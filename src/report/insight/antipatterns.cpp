/*
 * Sorts the map's findings into one bucket per row of the anti-pattern table, then turns each
 * non-empty bucket into a single risk appended to the caller's list. Findings of an unknown rule
 * or in test code are dropped in the first pass. Risks therefore come out in table order, and the
 * facts inside each one in map order.
 */
#include <fmt/format.h>

#include "report/insight/attrs.hpp"
#include "report/insight/risks.hpp"
#include "core/i18n.hpp"
#include "core/text.hpp"
#include "discover/code/paths.hpp"
#include "discover/smells/antipattern_rules.hpp"

namespace tiravelon::insight {

void antipatterns(const Graph& map, const Ix& ix, const TestUnits& tests, std::vector<Risk>& risks) {
  using smells::ANTIPATTERN_RULES;
  std::unordered_map<std::string_view, size_t> row_of;
  for (size_t i = 0; i < ANTIPATTERN_RULES.size(); ++i) row_of.emplace(ANTIPATTERN_RULES[i].id, i);

  // The findings of each row outside test code, in map order.
  std::vector<std::vector<const Finding*>> hits(ANTIPATTERN_RULES.size());
  for (const Finding& f : map.findings) {
    auto row = row_of.find(f.rule);
    if (row == row_of.end() || code::is_test_like(ascii_lower(f.evidence.path))) continue;
    // A finding whose subject belongs to no unit passes this check and is kept; only the path test
    // above can drop it.
    if (auto unit = ix.unit_of(f.subject); unit && tests(*unit)) continue;
    hits[row->second].push_back(&f);
  }

  for (size_t i = 0; i < ANTIPATTERN_RULES.size(); ++i) {
    if (hits[i].empty()) continue;
    const smells::AntipatternRule& rule = ANTIPATTERN_RULES[i];
    Risk r;
    r.kind = "anti-pattern";
    r.severity = rule.severity;
    // A set, so a unit hit several times counts once: five hits spread over two units give 5
    // "endroits" in 2 "unités".
    IdSet units;
    for (const Finding* f : hits[i]) {
      const auto unit = ix.unit_of(f->subject);
      if (unit) units.insert(*unit);
      r.facts.push_back(Fact{fmt::format("{} — {}", unit ? ix.name(*unit) : f->subject, f->message), {f->evidence}});
    }
    r.subjects.assign(units.begin(), units.end());
    const std::string places = labelled(hits[i].size(), "endroit", "endroits");
    // Hits in no unit (a script at the repository root) are not "in 0 units".
    r.title = units.empty() ? trf("{} : {} hors de toute unité", tr(rule.title), places)
                            : trf("{} : {} dans {}", tr(rule.title), places, labelled(units.size(), "unité", "unités"));
    r.reading = tr(rule.explanation);
    risks.push_back(std::move(r));
  }
}

}  // namespace tiravelon::insight
