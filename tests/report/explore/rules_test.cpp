// The anti-pattern rule catalogue and the precision measures read from the benchmark's results.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "maps.hpp"

namespace tiravelon::explore {
namespace {

using testing::LangScope;

// Two sources measure the ruff row; the rest of the rows are skipped for one reason each.
constexpr std::string_view DOCUMENT = R"doc({
  "beta": {
    "antipatterns python.empty-except (ruff S110)": {"closed": true, "annotated": 3, "truth": "oracle ruff",
                                                     "true_positives": 2, "false_positives": 1},
    "antipatterns js.empty-catch (ESLint no-empty)": {"closed": true, "annotated": 9,
        "truth": "oracle (ESLint, lint rules)", "true_positives": 9, "false_positives": -2, "precision": 1.0},
    "open": {"closed": false, "annotated": 5, "truth": "oracle x"},
    "unannotated": {"closed": true, "annotated": 0, "truth": "oracle x"},
    "annotations": {"closed": true, "annotated": 5, "truth": "annotations"},
    "no truth": {"closed": true, "annotated": 5},
    "truth not a text": {"closed": true, "annotated": 5, "truth": 7},
    "closed is not true": {"closed": "yes", "annotated": 5, "truth": "oracle x"},
    "empty": {},
    "not an object": 3
  },
  "alpha": {
    "antipatterns python.empty-except (ruff S110)": {"closed": true, "annotated": 4,
        "truth": "oracleoracle  ((pyflakes", "true_positives": 1.5, "false_positives": 2},
    "endpoints": {"closed": true, "annotated": 9, "truth": "oracle (routes)", "true_positives": 8},
    "smaller": {"closed": true, "annotated": 2, "truth": "oracle tool)x"}
  },
  "gamma": 5
})doc";

// An entry counts only if `closed` is the boolean true, `annotated` is above zero and `truth` is a
// text beginning with "oracle". Anything else, including a source that is no object, is passed
// over without an error.
TEST(Measures, SummedPerLabelOverSourcesLargestExpectedFirst) {
  const std::vector<Measure> got = measures(DOCUMENT);
  // The fields are the label, the tool, true and false positives, expected findings and sources.
  // For python.empty-except, 4 + 3 gives 7 expected and 2 + 1 gives 3 false positives; 1.5 is no
  // whole number and counts as 0, leaving 2 true ones. The -2 also counts as 0, as do absent
  // numbers. The tool's name ends at a comma or closing parenthesis, so "tool)x" gives "tool".
  const std::vector<Measure> want = {
      // 9 and 9: label order decides.
      {"antipatterns js.empty-catch (ESLint no-empty)", "ESLint", 9, 0, 9, {"beta"}},
      {"endpoints", "routes", 8, 0, 9, {"alpha"}},
      // Sources in key order; the truth comes from the first, with "oracle", spaces and "(" cut.
      {"antipatterns python.empty-except (ruff S110)", "pyflakes", 2, 3, 7, {"alpha", "beta"}},
      {"smaller", "tool", 0, 0, 2, {"alpha"}},
  };
  EXPECT_EQ(got, want);
  // Broken JSON and JSON whose top level is not an object both give an empty list.
  EXPECT_TRUE(measures("not json").empty());
  EXPECT_TRUE(measures("[1, 2]").empty());
}

TEST(Rules, TwentyTwoEntriesInTableOrderJoinedWithTheirOracleMeasure) {
  // The catalogue must not depend on the document: an empty object and a cut-off text still give
  // all the rules, in table order.
  for (std::string_view doc : {std::string_view("{}"), std::string_view("{"), DOCUMENT}) {
    const std::vector<RuleInfo> all = rules(doc);
    ASSERT_EQ(all.size(), 22u);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].rule, ANTIPATTERN_RULES[i].id);
  }
  const std::vector<RuleInfo> all = rules(DOCUMENT);
  auto entry = [&](std::string_view id) {
    // The result of find is dereferenced unchecked, so the id must be in the catalogue, version
    // suffix included. The entry is returned as a copy.
    return *std::ranges::find(all, id, &RuleInfo::rule);
  };
  EXPECT_EQ(entry("js.empty-catch@1").measure->what, "antipatterns js.empty-catch (ESLint no-empty)");
  // 7 is the sum over both sources, so the rule is joined with the merged measure and not with the
  // row of one source.
  EXPECT_EQ(entry("python.empty-except@1").measure->expected, 7u);
  EXPECT_EQ(entry("csharp.empty-catch@1").oracle, "S108");  // an oracle without a measure
  EXPECT_EQ(entry("csharp.empty-catch@1").measure, std::nullopt);
  EXPECT_EQ(entry("csharp.io-in-loop@1").oracle, std::nullopt);

  // One rule has neither oracle nor measure, the other an oracle alone. What is absent is left out
  // of the JSON entirely, not written as null.
  const RuleInfo without[] = {entry("csharp.io-in-loop@1"), entry("csharp.empty-catch@1")};
  EXPECT_EQ(to_json(without, JsonLayout::compact),
            R"j([{"rule":"csharp.io-in-loop@1","severity":"moyenne","title":"Appel base ou réseau dans une boucle",)j"
            R"j("reading":"Goulet probable (N+1) : un aller-retour par élément, le temps croît avec le volume. )j"
            R"j(Charger en une requête (jointure, `IN (…)`, appel groupé) avant la boucle."},)j"
            R"j({"rule":"csharp.empty-catch@1","severity":"basse","title":"Exception avalée (catch vide)",)j"
            R"j("reading":"L'erreur disparaît sans trace : panne silencieuse, données incohérentes, diagnostic )j"
            R"j(impossible. Journaliser, ou laisser remonter ; un commentaire suffit à marquer un choix voulu.",)j"
            R"j("oracle":"S108"}])j");
  const RuleInfo with[] = {entry("python.empty-except@1")};
  EXPECT_TRUE(to_json(with, JsonLayout::compact)
                  .ends_with(R"j("oracle":"ruff S110","measure":{"what":"antipatterns python.empty-except )j"
                             R"j((ruff S110)","truth":"pyflakes","true_positives":2,"false_positives":3,)j"
                             R"j("expected":7,"sources":["alpha","beta"]}}])j"));
}

TEST(Rules, TitlesAndReadingsTranslateSeveritiesDoNot) {
  LangScope en(Lang::en);
  // `first` has to be a copy: the vector is a temporary, and a reference to its front would dangle
  // after this line.
  const RuleInfo first = rules("{}").front();
  EXPECT_EQ(first.title, "SQL built at runtime");
  EXPECT_TRUE(first.reading.starts_with("SQL injection risk"));
  // The severity stays the same in every language, so code that compares it keeps working.
  EXPECT_EQ(first.severity, "haute");
}

TEST(Rules, TheStoredDocumentIsTheCorpusBaseline) {
  std::ifstream in(std::string(TIRAVELON_SOURCE_DIR) + "/corpus/baseline.json", std::ios::binary);
  // The extra parentheses around the first argument keep the line from being parsed as a function
  // declaration. The file is opened as binary so that its bytes arrive unchanged.
  const std::string baseline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as an empty text, so this stops the test with a clear cause
  // before the comparisons.
  ASSERT_FALSE(baseline.empty());
  EXPECT_EQ(precision(), to_json(measures(baseline), JsonLayout::compact));
  EXPECT_EQ(rules(), rules(baseline));
  // The comparisons above would also hold if no rule had a measure on either side; this makes sure
  // that the stored document really joins with at least one.
  EXPECT_TRUE(std::ranges::any_of(rules(), [](const RuleInfo& r) { return r.measure.has_value(); }));
}

}  // namespace
}  // namespace tiravelon::explore
