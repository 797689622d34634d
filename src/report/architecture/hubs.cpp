/*
 * Finds units that stand out from the rest of their own system, either by how many static links
 * pass through them or by how much code they hold. Each measure collects one figure per unit from
 * `Units`, derives its limits from those figures, then goes over the units again to keep the
 * outliers. Fixed floors stand beside the relative limits, so a small system yields no finding on
 * proportions alone. Findings come out in ascending unit id order.
 */
#include <cmath>

#include <fmt/format.h>

#include "report/architecture/architecture.hpp"

namespace tiravelon::architecture {

namespace {

constexpr std::string_view HUB_EXPLANATION =
    "Beaucoup d'unités passent par celle-ci dans les deux sens : un changement de l'une de ses dépendances atteint "
    "tous ses dépendants. La scinder par responsabilité, ou faire dépendre ses dépendants d'abstractions plus "
    "petites.";
constexpr std::string_view GOD_EXPLANATION =
    "Une unité nettement plus grosse que les autres concentre souvent plusieurs responsabilités : chaque changement "
    "y touche plus de code et plus d'équipes. Repérer ses sous-domaines (dossiers, espaces de noms) avant de la "
    "découper.";

// How far above the third quartile, in interquartile ranges, a size is extreme.
constexpr double EXTREME_FACTOR = 3.0;

}  // namespace

double median(std::vector<uint64_t> values) {
  if (values.empty()) return 0.0;
  // Sorts the function's own copy: `hub_like` passes lists whose positions must keep matching the
  // order of `units.units`.
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  if (values.size() % 2 == 1) return static_cast<double>(values[mid]);
  return (static_cast<double>(values[mid - 1]) + static_cast<double>(values[mid])) / 2.0;
}

std::vector<Smell> hub_like(const Units& units, const NameOf& name) {
  std::vector<Smell> out;
  if (units.units.size() < 4) return out;
  std::vector<uint64_t> ins, outs;
  for (std::string_view u : units.units) {
    ins.push_back(units.in_degree(u));
    outs.push_back(units.out_degree(u));
  }
  const double m_in = median(ins);
  const double m_out = median(outs);
  size_t i = 0;
  for (std::string_view u : units.units) {
    const uint64_t in = ins[i];
    const uint64_t dep = outs[i++];
    const double fin = static_cast<double>(in), fout = static_cast<double>(dep);
    // The balance test is strict: with 5 dependents and 4 dependencies, 0.25 × 9 = 2.25 exceeds
    // the gap of 1 and passes; with 5 and 3, 2.0 does not exceed 2 and the unit is skipped.
    if (!(fin > m_in && fout > m_out) || in < 3 || dep < 3 || !(0.25 * (fin + fout) > std::fabs(fin - fout))) continue;
    Smell s;
    s.title = fmt::format("{} concentre {} dépendants et {} dépendances", name(u), in, dep);
    s.units.emplace_back(u);
    s.facts.emplace_back(
        fmt::format("{} dépendant(s) et {} dépendance(s) ; médianes du système : {} et {}", in, dep, m_in, m_out),
        nullptr);
    // Both `at` lookups find their key, because a degree of 3 or more can only come from an
    // existing entry.
    for (const auto& [x, link] : units.dependents.at(u)) {
      s.facts.emplace_back(fmt::format("{} dépend de {}", name(x), name(u)), link);
    }
    for (const auto& [y, link] : units.deps.at(u)) {
      s.facts.emplace_back(fmt::format("{} dépend de {}", name(u), name(y)), link);
    }
    s.kind = "dependance-en-etoile";
    s.explanation = HUB_EXPLANATION;
    s.source = SMELL_CATALOGUE;
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<Smell> god_components(const Units& units, const NameOf& name) {
  std::vector<Smell> out;
  std::vector<std::pair<std::string_view, uint64_t>> sizes;
  for (std::string_view u : units.units) {
    auto it = units.lines.find(u);
    // Units with no recorded size or 0 lines are left out, as they would drag the quartiles down.
    if (it != units.lines.end() && it->second != 0) sizes.emplace_back(u, it->second);
  }
  if (sizes.size() < 4) return out;
  std::vector<double> v;
  uint64_t sum = 0;
  for (const auto& [u, lines] : sizes) {
    v.push_back(static_cast<double>(lines));
    sum += lines;
  }
  const double total = static_cast<double>(sum);
  std::sort(v.begin(), v.end());
  // Interpolates between neighbours in the sorted sizes: for five values, `p` = 0.25 lands exactly
  // on position 1; for four, on 0.75, three quarters of the way from the first to the second.
  auto q = [&](double p) {
    const double pos = p * static_cast<double>(v.size() - 1);
    const size_t lo = static_cast<size_t>(std::floor(pos)), hi = static_cast<size_t>(std::ceil(pos));
    return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
  };
  const double q1 = q(0.25), q3 = q(0.75), mid = q(0.5);
  // For sizes 1000, 1000, 2000, 2000 and 10000 the quartiles are 1000 and 2000, so the threshold
  // is 5000; the last unit exceeds it and holds 62.5 % of the 16000 lines, so it is reported. When
  // all sizes are equal the threshold is that size, which the strict comparison below rejects.
  const double threshold = q3 + EXTREME_FACTOR * (q3 - q1);
  for (const auto& [u, lines] : sizes) {
    const double l = static_cast<double>(lines);
    if (lines < 5000 || !(l > threshold) || l < 0.15 * total) continue;
    Smell s;
    s.title = fmt::format("{} concentre {} du code ({} lignes, {:.0f} fois la taille médiane)", name(u),
                          fmt::format("{:.0f} %", l / total * 100.0), lines, l / std::max(mid, 1.0));
    s.units.emplace_back(u);
    s.facts.emplace_back(
        fmt::format("{} lignes de code sur {} ; médiane {:.0f}, seuil de valeur extrême {:.0f} (Q3 + {} × écart "
                    "interquartile)",
                    lines, sum, mid, threshold, EXTREME_FACTOR),
        nullptr);
    s.kind = "composant-fourre-tout";
    s.explanation = GOD_EXPLANATION;
    s.source = SMELL_CATALOGUE;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace tiravelon::architecture
