/*
 * Checks the two texts made from benchmark results: the Markdown table and the list of regressions
 * against a baseline. Both take results as source, then row name, then score, and both outputs are
 * compared whole, so order and French wording count as much as the figures.
 */
#include <gtest/gtest.h>

#include "bench/bench.hpp"

namespace tiravelon::bench {
namespace {

// An empty result set must give exactly this text, as the last check of the table test shows.
constexpr std::string_view HEADER =
    "| Source | Type | Attendus | Prédits | Justes | Faux positifs | Précision | Rappel (IC 95 %) | Vérité terrain |\n"
    "| --- | --- | --- | --- | --- | --- | --- | --- | --- |\n";

// The rates are set directly and no longer follow from the counts, which are the same in each
// score built here. Differences between two such scores thus come from recall, precision or the
// verdict flag.
Score with(double recall, std::optional<double> precision, bool verdict = false) {
  Score s = measured_score(10, 10, 0, 0, true, "t");
  s.recall = recall;
  s.precision = precision;
  s.verdict = verdict;
  return s;
}

TEST(Markdown, CellsSayWhatWasMeasured) {
  Results r;
  // Precision is 28 / (28 + 2) = 93.3 % and recall 28 / 31 = 90.3 %. The rows are added out of
  // order, and the table must list them by name.
  r["a"]["closed"] = measured_score(31, 30, 28, 2, true, "annotations");
  r["a"]["open"] = measured_score(3, 5, 3, 0, false, "annotations");
  r["a"]["no truth"] = measured_score(0, 4, 0, 0, true, "annotations");
  r["a"]["nothing"] = measured_score(0, 0, 0, 0, true, "annotations");
  // A verdict row shows no recall, its precision is 16 / 17 = 94.1 %, and the 3 abstentions are
  // added to the truth cell.
  Score v = measured_score(0, 17, 16, 1, true, "oracle (x)");
  v.verdict = true;
  v.abstained = 3;
  r["b"]["orphelin (verdict)"] = v;
  r["c"];  // a source without rows shows no line
  EXPECT_EQ(markdown(r),
            std::string(HEADER) +
                "| a | closed | 31 | 30 | 28 | 2 | 93.3 % | 90.3 % (75.1 % à 96.7 %) | annotations |\n"
                "| a | no truth | 0 | 4 | 0 | 0 | pas de vérité terrain | non mesuré | annotations |\n"
                "| a | nothing | 0 | 0 | 0 | 0 | aucune prédiction | non mesuré | annotations |\n"
                "| a | open | 3 | 5 | 3 | 0 | non mesurée (ensemble ouvert) | 100.0 % (43.9 % à 100.0 %) | annotations |\n"
                "| b | orphelin (verdict) | 0 | 17 | 16 | 1 | 94.1 % | non mesuré (verdict) | oracle (x) ; 3 non jugé(s) par l'oracle |\n");
  EXPECT_EQ(markdown({}), HEADER);
}

TEST(Regressions, OnlyDropsBeyondOnePointAndVanishedRows) {
  Results base, now;
  // A drop of one point is still accepted. In binary, 0.95 - 0.94 comes out slightly above 0.01,
  // so a bare test of the difference against 0.01 would list this row.
  base["s"]["small drop"] = with(0.95, 0.95);
  now["s"]["small drop"] = with(0.94, 0.94);
  base["s"]["drop"] = with(0.95, 0.95);
  now["s"]["drop"] = with(0.93, 0.90);
  base["s"]["verdict"] = with(0.9, 0.9);
  // Recall falls to 0 but is ignored because the new row is a verdict; its precision is still
  // compared.
  now["s"]["verdict"] = with(0.0, 0.5, true);
  base["s"]["precision lost"] = with(1.0, 1.0);
  // A precision that is no longer measured is not a drop, and neither is a row that the baseline
  // lacks, such as "new" below.
  now["s"]["precision lost"] = with(1.0, std::nullopt);
  base["s"]["gone"] = with(1.0, 1.0);
  now["s"]["new"] = with(0.0, 0.0);
  // `now` has no source "t" at all, so each of its baseline rows must be reported on its own.
  base["t"]["x"] = with(1.0, 1.0);
  base["t"]["y"] = with(1.0, 1.0);
  EXPECT_EQ(regressions(now, base), (std::vector<std::string>{
                                        "s/drop : rappel 95.0 % → 93.0 %",
                                        "s/drop : précision 95.0 % → 90.0 %",
                                        "s/gone : disparu du rapport",
                                        "s/verdict : précision 90.0 % → 50.0 %",
                                        "t/x : disparu du rapport",
                                        "t/y : disparu du rapport",
                                    }));
  EXPECT_TRUE(regressions(now, {}).empty());
}

}  // namespace
}  // namespace tiravelon::bench
