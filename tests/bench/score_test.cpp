/*
 * Checks the figures of the benchmark from the bottom up: the confidence interval, the score made
 * from counts, the rows made by comparing a graph with annotated links, and the baseline text that
 * stores them. Later tests build on earlier ones, as they take measured_score and wilson_interval
 * as the source of expected values. Many doubles are compared exactly, so even a reordered formula
 * can fail here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "bench/bench.hpp"
#include "support.hpp"

namespace tiravelon::bench {
namespace {

using testing::edge;

TEST(Wilson, MatchesHandComputedBounds) {
  struct Case {
    uint64_t k, n;
    double low, high;
  };
  // With no sample at all the interval is the full range from 0 to 1. The bounds are compared bit
  // for bit, which is why the upper one for 41 out of 41 keeps its rounding, just below 1.
  const Case cases[] = {
      {0, 0, 0.0, 1.0},
      {22, 22, 0.8513451253913791, 1.0},
      {41, 41, 0.914332429815568, 0.9999999999999998},
      {28, 31, 0.7510006155660716, 0.9665353558368026},
      {2176, 2192, 0.9881755565428495, 0.9955020178663964},
  };
  for (const Case& c : cases) {
    const auto [low, high] = wilson_interval(c.k, c.n);
    EXPECT_EQ(low, c.low) << c.k << "/" << c.n;
    EXPECT_EQ(high, c.high) << c.k << "/" << c.n;
  }
  // Nothing found out of 5: the low bound is clamped to 0 and the high one is z² / (n + z²).
  const auto [low, high] = wilson_interval(0, 5);
  // The high bound is about 3.84 / 8.84 = 0.434. It is compared with a tolerance because the
  // expected value is computed by another formula, which may round differently.
  EXPECT_EQ(low, 0.0);
  EXPECT_NEAR(high, 3.8414588206941254 / (5 + 3.8414588206941254), 1e-15);
}

TEST(MeasuredScore, PrecisionOnlyWhenSomethingWasJudged) {
  // Three predictions but none judged right or wrong: precision is absent rather than 0, which
  // would read as all wrong. Recall has no absent form, so it is 0 with the full interval.
  const Score none = measured_score(0, 3, 0, 0, true, "t");
  EXPECT_EQ(none.precision, std::nullopt);
  EXPECT_EQ(none.recall, 0.0);
  EXPECT_EQ(none.recall_interval, std::pair(0.0, 1.0));
  const Score some = measured_score(31, 30, 28, 2, true, "t");
  EXPECT_EQ(some.precision, 28.0 / 30.0);
  EXPECT_EQ(some.recall, 28.0 / 31.0);
  EXPECT_EQ(some.recall_interval, wilson_interval(28, 31));
  EXPECT_FALSE(some.verdict);
  EXPECT_EQ(some.abstained, 0u);
}

TEST(GenericScore, OneRowPerTypeWithFalsePositivesOnlyWhereTheTruthIsClosed) {
  Graph g;
  // For "calls", the distinct triples are a to b, a to c and z to b, so 3 are predicted. One is
  // true and one false, and z to b stays unjudged, hence a precision of 1 / (1 + 1) and not 1 / 3.
  g.edges = {
      edge(EdgeType::calls, "unit:a", "unit:b"),      // true
      edge(EdgeType::calls, "unit:a", "unit:b"),      // same triple, other edge: counted once
      edge(EdgeType::calls, "unit:a", "unit:c"),      // refuted: a is annotated and calls is closed
      edge(EdgeType::calls, "unit:z", "unit:b"),      // z is not annotated: neither true nor false
      edge(EdgeType::imports, "file:x", "file:y"),    // open type: never a false positive
      edge(EdgeType::imports, "file:x", "file:w"),
      edge(EdgeType::deploys, "file:d", "unit:a"),    // only among the edges
  };
  // The repeated link counts once, which leaves 2 annotated calls. "uses" occurs here and not
  // among the edges, so its row must come from the truth.
  const std::vector<TruthLink> truth = {
      {"calls", "unit:a", "unit:b"},  {"calls", "unit:a", "unit:b"}, {"calls", "unit:a", "unit:d"},
      {"imports", "file:x", "file:y"}, {"uses", "unit:a", "resource:db"},
  };
  const std::vector<std::string> closed = {"calls", "Imports", "deploys", "nothing"};
  const Rows rows = score(g, truth, closed);
  // Rows come from the types seen in the edges or the truth. "nothing" is declared closed but
  // occurs in neither and gets no row.
  ASSERT_EQ(rows.size(), 4u);

  const Score& calls = rows.at("calls");
  EXPECT_EQ(calls.annotated, 2u);
  EXPECT_EQ(calls.predicted, 3u);
  EXPECT_EQ(calls.true_positives, 1u);
  EXPECT_EQ(calls.false_positives, 1u);
  EXPECT_EQ(calls.precision, 0.5);
  EXPECT_TRUE(calls.closed);
  EXPECT_EQ(calls.truth, "annotations");

  const Score& imports = rows.at("imports");  // "Imports" differs in case: not closed
  EXPECT_FALSE(imports.closed);
  // The edge from x to w is missing from the truth, but in an open type that proves nothing. It is
  // left out of precision too, which is 1 / 1.
  EXPECT_EQ(imports.false_positives, 0u);
  EXPECT_EQ(imports.precision, 1.0);

  const Score& deploys = rows.at("deploys");
  EXPECT_EQ(deploys.annotated, 0u);
  // The type is closed, but file:d has no annotation, so its edge cannot be called wrong.
  EXPECT_EQ(deploys.false_positives, 0u);
  EXPECT_EQ(deploys.precision, std::nullopt);
  EXPECT_EQ(deploys.recall_interval, std::pair(0.0, 1.0));

  const Score& uses = rows.at("uses");
  EXPECT_EQ(uses.predicted, 0u);
  EXPECT_EQ(uses.recall, 0.0);
  // One annotated link and no prediction: the interval is that of 0 out of 1, not the full range
  // used when nothing is annotated.
  EXPECT_EQ(uses.recall_interval, wilson_interval(0, 1));

  EXPECT_TRUE(score(Graph{}, {}, {}).empty());
}

TEST(Baseline, WrittenIndentedWithOptionalKeysLeftOut) {
  Results r;
  r["b"]["calls"] = measured_score(2, 1, 1, 0, true, "annotations");
  Score verdict = measured_score(0, 3, 2, 1, true, "oracle (é \"x\")");
  verdict.verdict = true;
  verdict.abstained = 4;
  // Replaces the interval from 0 to 1 that measured_score gives without annotations, so the
  // written pair must come from the field and not be computed again.
  verdict.recall_interval = {0.0, 0.0};
  r["a"]["orphelin (verdict)"] = verdict;
  r["a"]["open"] = measured_score(0, 0, 0, 0, false, "annotations");
  // The delimiter `j` is needed because the oracle text contains a parenthesis followed by a
  // quote, which would end a plain raw string. A missing precision is written as null, whereas
  // `verdict` and `abstained` are left out of rows that do not set them.
  const std::string expected = R"j({
  "a": {
    "open": {
      "annotated": 0,
      "predicted": 0,
      "true_positives": 0,
      "false_positives": 0,
      "precision": null,
      "recall": 0.0,
      "recall_interval": [
        0.0,
        1.0
      ],
      "closed": false,
      "truth": "annotations"
    },
    "orphelin (verdict)": {
      "annotated": 0,
      "predicted": 3,
      "true_positives": 2,
      "false_positives": 1,
      "precision": 0.6666666666666666,
      "recall": 0.0,
      "recall_interval": [
        0.0,
        0.0
      ],
      "closed": true,
      "truth": "oracle (é \"x\")",
      "verdict": true,
      "abstained": 4
    }
  },
  "b": {
    "calls": {
      "annotated": 2,
      "predicted": 1,
      "true_positives": 1,
      "false_positives": 0,
      "precision": 1.0,
      "recall": 0.5,
      "recall_interval": [
        0.09453120573423071,
        0.9054687942657693
      ],
      "closed": true,
      "truth": "annotations"
    }
  }
}
)j";
  EXPECT_EQ(write_baseline(r), expected);
  auto back = read_baseline(write_baseline(r));
  ASSERT_TRUE(back) << back.error().display();
  // Equality covers the doubles, so they must be written with enough digits to read back
  // unchanged, such as 0.6666666666666666 for 2 / 3.
  EXPECT_EQ(*back, r);
}

TEST(Baseline, NullRecallsReadBackAsWritten) {
  Results r;
  Score s = measured_score(1, 1, 1, 0, true, "t");
  // JSON has no NaN, so it is written as null and must come back as NaN.
  s.recall = std::nan("");
  s.recall_interval = {std::nan(""), 1.0};
  r["a"]["x"] = s;
  const std::string text = write_baseline(r);
  EXPECT_NE(text.find("\"recall\": null"), std::string::npos);
  auto back = read_baseline(text);
  ASSERT_TRUE(back) << back.error().display();
  const Score& b = back->at("a").at("x");
  EXPECT_TRUE(std::isnan(b.recall));
  EXPECT_TRUE(std::isnan(b.recall_interval.first));
  // The texts are compared instead of the results, since NaN is not equal to itself.
  EXPECT_EQ(write_baseline(*back), text);
}

TEST(Baseline, ReaderRefusesBrokenRowsAndLetsLaterKeysWin) {
  // A row that is valid without `truth` and `precision`; the cases below add to it to break one
  // thing at a time.
  const std::string row = R"("annotated":1,"predicted":1,"true_positives":1,"false_positives":0,"recall":1.0,"recall_interval":[0.5,1.0],"closed":true)";
  // The source "s" appears twice, and the second replaces the first as a whole: row "l" is gone
  // and not merged with "m".
  auto later = read_baseline(R"({"s":{"l":{)" + row + R"(}},"s":{"m":{)" + row + R"(,"truth":"t","extra":[1]}}})");
  ASSERT_TRUE(later) << later.error().display();
  ASSERT_EQ(later->at("s").size(), 1u);
  EXPECT_EQ(later->at("s").at("m").truth, "t");
  EXPECT_EQ(later->at("s").at("m").precision, std::nullopt);

  // `text` owns its characters because some cases are joined from pieces, and a view of such a
  // temporary would dangle.
  struct Case {
    std::string text;
    std::string_view starts;
  };
  // Unlike a repeated source name, a repeated key inside a row is refused. In the last text,
  // column 4 is where the second object begins.
  const Case cases[] = {
      {R"({"s":{"l":{"predicted":1}}})", "missing field `annotated`"},
      {R"({"s":{"l":{)" + row + R"(,"closed":false}}})", "duplicate field `closed`"},
      {R"({"s":{"l":"x"}})", R"(invalid type: string "x", expected struct Score)"},
      {R"({"s":{"l":{)" + row + R"(,"truth":1}}})", "invalid type: integer `1`, expected a string"},
      {R"({} {})", "parse error at line 1, column 4"},
  };
  for (const Case& c : cases) {
    auto r = read_baseline(c.text);
    ASSERT_FALSE(r) << c.text;
    // The beginning alone is compared, so these cases do not fix the position that may follow.
    EXPECT_TRUE(r.error().display().starts_with(c.starts)) << r.error().display();
  }
}

}  // namespace
}  // namespace tiravelon::bench
