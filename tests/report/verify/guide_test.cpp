// The strict reader of claims files: both forms of every record, defaults, ignored fields, and
// each kind of refusal with the place where the reader stood.
#include <gtest/gtest.h>

#include "report/verify/verify.hpp"

namespace tiravelon::verify {
namespace {

// Parses the same two claims from both layouts and compares each result with one expected Guide,
// so a field read in one form and lost in the other fails.
TEST(ReadGuide, ObjectAndArrayFormsGiveTheSameClaims) {
  const Guide expected{
      "tiravelon/guide@1",
      {Claim{"c1", "deduced", "The `api` uses `postgres`.", {"unit:s:api"}, {{"unit:s:api", "uses", "postgres"}},
             {{2, "users(postgres)"}, {1.5, "units"}}, {{"e1", "abc"}}},
       Claim{"c2", "unknown", "Who?", {}, {}, {}, {}}}};
  // The J delimiter is needed because the text contains a closing parenthesis followed by a quote,
  // in users(postgres), which would end a plain raw string. Unknown fields sit at three levels
  // (extra, why, note), and the second number lists of before value, so key order must not matter.
  // The integer 2 must read as the same number as 2.0.
  const std::string object = R"J({
    "schema": "tiravelon/guide@1",
    "extra": {"deep": [1, {"x": [[], {}]}], "more": null},
    "claims": [
      {"id": "c1", "kind": "deduced", "text": "The `api` uses `postgres`.", "cites": ["unit:s:api"],
       "relations": [{"from": "unit:s:api", "verb": "uses", "to": "postgres", "why": "compose"}],
       "numbers": [{"value": 2, "of": "users(postgres)"}, {"of": "units", "value": 1.5}],
       "hashes": {"e1": "abc"}, "note": "ignored"},
      {"id": "c2", "kind": "unknown", "text": "Who?"}
    ]
  })J";
  // Here position replaces the key: schema then claims, and id, kind, text, cites, relations,
  // numbers, hashes within a claim. Hashes stay an object even in this form. The second claim
  // stops after text, so the last four elements may be left out, and the blanks after the final
  // bracket are accepted.
  const std::string array = R"J(["tiravelon/guide@1", [
      ["c1", "deduced", "The `api` uses `postgres`.", ["unit:s:api"], [["unit:s:api", "uses", "postgres"]],
       [[2, "users(postgres)"], [1.5, "units"]], {"e1": "abc"}],
      ["c2", "unknown", "Who?"]
    ]]  )J";
  for (const std::string& text : {object, array}) {
    auto read = read_guide(text);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, expected);
  }
  // No schema, or a null one, is no schema at all.
  auto bare = read_guide(R"({"claims": []})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, Guide{});
  // The null still has to hold its place: an array with null alone is refused for its length in
  // the next test.
  auto null = read_guide(R"([null, []])");
  ASSERT_TRUE(null);
  EXPECT_FALSE(null->schema);
}

TEST(ReadGuide, RefusesWhatDoesNotFitWithItsPlace) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"schema": "tiravelon/guide@1"})", "missing field `claims` at line 1 column 31"},
      {"{\"claims\": [\n  {\"id\": \"a\", \"kind\": \"deduced\"}\n]}", "missing field `text` at line 2 column 32"},
      {R"({"claims": [{"id": "a", "kind": "k", "text": "t", "relations": [{"from": "a", "verb": "calls"}]}]})",
       "missing field `to` at line 1 column 94"},
      {R"({"claims": [{"id": "a", "kind": "k", "text": "t", "numbers": [{"value": 1}]}]})",
       "missing field `of` at line 1 column 74"},
      {R"({"claims": [], "claims": []})", "duplicate field `claims` at line 1 column 23"},
      {R"({"claims": [{"id": "a", "id": "b", "kind": "k", "text": "t"}]})", "duplicate field `id` at line 1 column 28"},
      {R"({"claims": [{"id": "a", "kind": "k", "text": "t", "hashes": {"e": "1", "e": "2"}}]})",
       "duplicate field `e` at line 1 column 74"},
      {R"("claims")", "invalid type: string \"claims\", expected struct Guide at line 1 column 8"},
      {R"({"claims": 5})", "invalid type: integer `5`, expected a sequence at line 1 column 13"},
      {R"({"schema": 2, "claims": []})", "invalid type: integer `2`, expected a string at line 1 column 13"},
      {R"({"claims": ["x"]})", "invalid type: string \"x\", expected struct Claim at line 1 column 15"},
      {R"({"claims": [{"id": "a", "kind": "k", "text": true}]})",
       "invalid type: boolean `true`, expected a string at line 1 column 49"},
      {R"({"claims": [{"id": "a", "kind": "k", "text": "t", "cites": [1.5]}]})",
       "invalid type: floating point `1.5`, expected a string at line 1 column 64"},
      {R"({"claims": [{"id": "a", "kind": "k", "text": "t", "relations": [3]}]})",
       "invalid type: integer `3`, expected struct Relation at line 1 column 66"},
      {R"J({"claims": [{"id": "a", "kind": "k", "text": "t", "numbers": [{"value": "3", "of": "x"}]}]})J",
       "invalid type: string \"3\", expected a number at line 1 column 75"},
      {R"({"claims": [{"id": "a", "kind": "k", "text": "t", "hashes": []}]})",
       "invalid type: sequence, expected a map at line 1 column 61"},
      {R"({"claims": [{"id": "a", "kind": "k", "text": "t", "hashes": {"e": null}}]})",
       "invalid type: null, expected a string at line 1 column 70"},
      {R"({"claims": [["a", "deduced"]]})", "invalid length 2, expected struct Claim with 7 elements at line 1 column 28"},
      {R"({"claims": [["a", "k", "t", [], [["x", "calls"]]]]})",
       "invalid length 2, expected struct Relation with 3 elements at line 1 column 47"},
      {R"({"claims": [["a", "k", "t", [], [], [[1]]]]})",
       "invalid length 1, expected struct Number with 2 elements at line 1 column 40"},
      {R"([null])", "invalid length 1, expected struct Guide with 2 elements at line 1 column 6"},
      {R"([null, [], 3])", "invalid length 3, expected struct Guide with 2 elements at line 1 column 13"},
      {R"({"claims": []} x)", "syntax error while parsing value - invalid literal; expected end of input at line 1 "
                              "column 16"},
      {"", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 "
           "column 0"},
      {R"({"claims": [}])", "syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal at "
                            "line 1 column 13"},
  };
  // Each message is compared whole, so a change of wording or of position fails. The ASSERT comes
  // first because error() may be read only when parsing failed.
  for (const auto& [text, message] : cases) {
    auto read = read_guide(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().message(), message) << text;
  }
}

// Nesting deeper than any record is skipped without recursion when it is an unknown field's.
TEST(ReadGuide, SkipsDeepUnknownValues) {
  // The closing brackets match in number, so the document is well-formed and its depth is all that
  // is unusual. One stack frame per level would mean 100,000 frames here. The claims field is
  // present because it is required.
  const std::string deep(100'000, '[');
  auto read = read_guide(R"({"claims": [], "x": )" + deep + std::string(100'000, ']') + "}");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_TRUE(read->claims.empty());
}

}  // namespace
}  // namespace tiravelon::verify
