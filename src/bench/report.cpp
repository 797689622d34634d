// The report table of a run and the regression check against the baseline.

#include <fmt/format.h>

#include "bench/bench.hpp"

namespace tiravelon::bench {

namespace {

/// A drop larger than this (one point on fractions) is a regression.
constexpr double TOLERANCE = 0.01;

/// A fraction as a percentage with one decimal: 0.941… gives "94.1 %".
std::string percent(double fraction) { return fmt::format("{:.1f} %", fraction * 100.0); }

// For an open type, score counts no false positives, so its precision would come out as 100 %
// whenever anything matched; the cell says "not measured" instead. Without a precision, the cell
// tells links that could not be judged from no links at all.
std::string precision_cell(const Score& s) {
  if (s.precision) return s.closed ? percent(*s.precision) : "non mesurée (ensemble ouvert)";
  return s.predicted > 0 ? "pas de vérité terrain" : "aucune prédiction";
}

// The verdict test comes first, so such a row shows no recall even if it has annotations. With
// nothing annotated, measured_score stores a recall of 0.0, which must not be shown as a result.
std::string recall_cell(const Score& s) {
  if (s.verdict) return "non mesuré (verdict)";
  if (s.annotated > 0) {
    return fmt::format("{} ({} à {})", percent(s.recall), percent(s.recall_interval.first),
                       percent(s.recall_interval.second));
  }
  return "non mesuré";
}

std::string truth_cell(const Score& s) {
  if (s.abstained > 0) return fmt::format("{} ; {} non jugé(s) par l'oracle", s.truth, s.abstained);
  return s.truth;
}

}  // namespace

std::string markdown(const Results& results) {
  std::string out =
      "| Source | Type | Attendus | Prédits | Justes | Faux positifs | Précision | Rappel (IC 95 %) | Vérité terrain |\n"
      "| --- | --- | --- | --- | --- | --- | --- | --- | --- |\n";
  for (const auto& [source, rows] : results) {
    for (const auto& [label, s] : rows) {
      out += fmt::format("| {} | {} | {} | {} | {} | {} | {} | {} | {} |\n", source, label, s.annotated, s.predicted,
                         s.true_positives, s.false_positives, precision_cell(s), recall_cell(s), truth_cell(s));
    }
  }
  return out;
}

// Walks the baseline, so rows new in the current run are not compared and an empty list means
// nothing fell. With a baseline recall of 0.90, 0.88 is reported and 0.895 is within the
// tolerance.
std::vector<std::string> regressions(const Results& current, const Results& baseline) {
  std::vector<std::string> lines;
  for (const auto& [source, rows] : baseline) {
    auto now = current.find(source);
    for (const auto& [label, b] : rows) {
      const Score* c = nullptr;
      // When the whole source is gone, c stays null and each of its baseline rows is reported as
      // vanished.
      if (now != current.end()) {
        if (auto it = now->second.find(label); it != now->second.end()) c = &it->second;
      }
      if (c == nullptr) {
        lines.push_back(fmt::format("{}/{} : disparu du rapport", source, label));
        continue;
      }
      if (!c->verdict && b.recall > c->recall + TOLERANCE) {
        lines.push_back(fmt::format("{}/{} : rappel {} → {}", source, label, percent(b.recall), percent(c->recall)));
      }
      // Compared when both sides have a precision; a missing one is not read as zero.
      if (b.precision && c->precision && *b.precision > *c->precision + TOLERANCE) {
        lines.push_back(
            fmt::format("{}/{} : précision {} → {}", source, label, percent(*b.precision), percent(*c->precision)));
      }
    }
  }
  return lines;
}

}  // namespace tiravelon::bench
