// The reading guide's JSON forms and `fact`.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "builder.hpp"
#include "report/insight/insights.hpp"

namespace tiravelon::insight {
namespace {

using testing::ev;

// Pins the text that the two JSON writers produce for a guide: key order, two-space indentation,
// empty lists and escapes. An empty map fixes the full skeleton, then a hand-filled guide from
// `sample()` shows optional members absent in one record and present in its twin. Order is checked
// by searching the text, presence and values by parsing it.
TEST(InsightsJson, EmptyMapWritesEveryListAsEmptyArray) {
  const Insights guide = insights(Graph::make("empty"), "2025-03-07");
  EXPECT_EQ(to_pretty_json(guide).value(),
            "{\n"
            "  \"target\": \"empty\",\n"
            "  \"repos\": 0,\n"
            "  \"units\": 0,\n"
            "  \"interfaces\": 0,\n"
            "  \"databases\": 0,\n"
            "  \"start_here\": [],\n"
            "  \"coverage\": [],\n"
            "  \"risks\": [],\n"
            "  \"flows\": [],\n"
            "  \"cards\": []\n"
            "}");
  // The compact form keeps the same key order as the indented one and drops all whitespace between
  // tokens.
  EXPECT_EQ(to_compact_json(guide).value(),
            R"({"target":"empty","repos":0,"units":0,"interfaces":0,"databases":0,"start_here":[],"coverage":[],)"
            R"("risks":[],"flows":[],"cards":[]})");
}

TEST(InsightsJson, FactCitesOnlyTheFirstEvidence) {
  const std::vector<Evidence> three = {ev("a", 1), ev("b", 2), ev("c", 3)};
  EXPECT_EQ(fact("x", three).evidence, std::vector<Evidence>{ev("a", 1)});
  // No evidence at all is valid input: the fact keeps an empty list.
  EXPECT_TRUE(fact("y", {}).evidence.empty());
}

Insights sample() {
  Insights g;
  // Covers the escape cases in one string: tab, quotes, backslash and byte 0x01 are escaped, while
  // `é` and `/` must come out unchanged. The hex escape ends at `é`, which is no hex digit.
  g.target = "t\t\"q\"\\\x01é/";
  Risk r;
  r.kind = "hub";
  r.severity = "haute";
  r.reach = 3;
  r.title = "titre";
  r.subjects = {"unit:r:a"};
  r.facts = {fact("f", std::vector<Evidence>{ev("p", 4)})};
  r.reading = "lecture";
  g.risks.push_back(r);
  // `push_back` stored a copy, so setting the source now gives a second risk that differs from the
  // first by this member.
  r.source = "livre";
  g.risks.push_back(r);
  Card c;
  c.unit = "unit:r:a";
  c.kind = "library";
  c.role_basis = {"cible net8.0"};
  c.inputs = {fact("GET /a", {})};
  g.cards.push_back(c);
  // Same copy-then-change step: card 0 keeps no framework and no package evidence, card 1 has
  // both.
  c.framework = "net8.0";
  c.packages_evidence = {ev("package.json", 5)};
  g.cards.push_back(c);
  g.start_here.push_back({"unit:r:a", "a", "titre", "raison", {}, {}});
  g.start_here.push_back({"unit:r:a", "a", "titre", "raison", {ev("q", 2)}, {}});
  RepoCoverage cov{.repo = "r"};
  Evidence with_commit = ev("x.ts", 9);
  with_commit.commit = "abc";
  cov.unlinked.push_back({"GET /x", "introuvable", with_commit});
  g.coverage.push_back(cov);
  g.flows.push_back({"a", "b", {fact("GET /b", {})}, {}});
  return g;
}

TEST(InsightsJson, OptionalMembersAndEscapes) {
  const std::string pretty = to_pretty_json(sample()).value();
  EXPECT_NE(pretty.find(R"("target": "t\t\"q\"\\\u0001é/")"), std::string::npos) << pretty;
  // The parsed document is const, and its `operator[]` needs an existing key, so absent members
  // are tested with `contains`.
  const auto doc = nlohmann::json::parse(pretty);
  EXPECT_FALSE(doc["risks"][0].contains("source"));
  // The parsed value sorts its keys, so the written order is checked on the text itself.
  EXPECT_NE(pretty.find("\"reading\": \"lecture\",\n      \"source\": \"livre\"\n    }"), std::string::npos);
  EXPECT_FALSE(doc["cards"][0].contains("framework"));
  EXPECT_NE(pretty.find("\"role_basis\": [\n        \"cible net8.0\"\n      ],\n      \"framework\": \"net8.0\",\n"
                        "      \"files\": 0,"),
            std::string::npos);
  EXPECT_FALSE(doc["cards"][0]["inputs"][0].contains("evidence"));
  // A reason and a package count cite their lines beside what they prove, and nothing when none.
  EXPECT_FALSE(doc["start_here"][0].contains("evidence"));
  EXPECT_FALSE(doc["cards"][0].contains("packages_evidence"));
  EXPECT_NE(pretty.find("\"why\": \"raison\",\n      \"evidence\": [\n        {\n          \"repo\": \"repo:r\",\n"
                        "          \"path\": \"q\",\n          \"line\": 2,"),
            std::string::npos);
  EXPECT_NE(pretty.find("\"packages\": 0,\n      \"packages_evidence\": [\n        {\n          \"repo\": \"repo:r\",\n"
                        "          \"path\": \"package.json\",\n          \"line\": 5,"),
            std::string::npos);
  EXPECT_EQ(doc["risks"][0]["facts"][0]["evidence"].size(), 1u);
  // An unlinked call holds one evidence, written as an object and not as a list of one.
  EXPECT_TRUE(doc["coverage"][0]["unlinked"][0]["evidence"].is_object());
  EXPECT_EQ(doc["coverage"][0]["unlinked"][0]["evidence"]["commit"], "abc");
  // Both writers must carry the same data; comparing parsed values ignores layout and key order.
  EXPECT_EQ(doc, nlohmann::json::parse(to_compact_json(sample()).value()));
}

}  // namespace
}  // namespace tiravelon::insight
