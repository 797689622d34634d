// The script text of single-file components and the pattern cache of the area.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/regex.hpp"
#include "discover/clients/strings.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/calls.hpp"
#include "discover/front/front.hpp"

namespace tiravelon::front {
namespace {

TEST(ScriptView, KeepsOnlyScriptBlocksAtTheirPositions) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"A.vue", "<template>x</template>\n<script>a()</script>\n<script setup>b()</SCRIPT>",
       "                      \n        a()         \n              b()         "},
      // Carriage returns survive only inside script blocks.
      {"A.vue", "<p>\r\n</p><script>\r\nx\r\n</script>\r\n", "    \n            \r\nx\r\n          \n"},
      {"A.svelte", "<h1>é</h1>\n", "           \n"},  // no block: spaces and line feeds only
      {"A.vue", "<script>never closed", "                    "},
      {"A.VUE", "<b>kept</b>", "<b>kept</b>"},  // the extension test is case-sensitive
      {"a.ts", "<script>x</script>", "<script>x</script>"},
      {"A.vue", "", ""},
  };
  for (auto [path, text, want] : cases) EXPECT_EQ(script_view(path, text), want) << path << " " << text;
  EXPECT_TRUE(is_front_source("A.VUE"));
}

TEST(ScriptView, LinesInsideBlocksMatchTheFile) {
  std::string text = "<template>\n  <div/>\n</template>\n<script lang=\"ts\">\nconst a = 1;\nfetch('/x');\n</script>\n";
  std::string view = script_view("Comp.vue", text);
  ASSERT_EQ(view.size(), text.size());
  size_t at = text.find("fetch");
  EXPECT_EQ(view.substr(at, 5), "fetch");
  EXPECT_EQ(line_at(view, at), line_at(text, at));
  EXPECT_EQ(line_at(view, at), 6u);
}

TEST(Braces, SameClosingBracesAsTheDepthCount) {
  std::string_view text = "} { a { b } '}' { } { { x } ";
  Braces braces(text);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      EXPECT_EQ(braces.close(i), i + 1 + endpoints::matching_brace(text.substr(i + 1))) << i;
    }
  }
}

TEST(TextMemo, LookupsGiveWhatTheSearchesGive) {
  // Declarations before and after every position, one whose initialiser runs across calls, and
  // a definition inside a function.
  std::string text =
      "const url = '/a';\nlet url = cond ? fetch(url) : '/b'; fetch(url);\n"
      "function f() {\n  const opts = { method: 'PUT' };\n  send(url, opts);\n}\nconst url = '/c';\n";
  std::vector<std::string> plain, memo;
  std::vector<std::optional<std::string>> plain_defs, memo_defs;
  for (size_t pos = 0; pos <= text.size(); ++pos) plain.push_back(local_value("url", text, pos));
  for (const char* name : {"opts", "url", "f", "none"}) plain_defs.push_back(local_definition(text, name));
  {
    TextMemo live(text);
    std::string copy = text;
    EXPECT_EQ(TextMemo::of(copy), nullptr);  // the same bytes elsewhere are another text
    for (size_t pos = 0; pos <= text.size(); ++pos) memo.push_back(local_value("url", text, pos));
    for (const char* name : {"opts", "url", "f", "none"}) memo_defs.push_back(local_definition(text, name));
  }
  EXPECT_EQ(memo, plain);
  EXPECT_EQ(memo_defs, plain_defs);
  EXPECT_EQ(TextMemo::of(text), nullptr);
}

TEST(TextMemo, ListsAndExpressionsEndWhereTheirOwnScansEnd) {
  // Brackets and separators at every depth, inside literals of every quote as a scan from the
  // text's start sees them, quotes that a scan from a later place pairs the other way, escapes
  // (which can bring two scans into the same quote), and lists that never close.
  const char* texts[] = {
      "f(a, 'g(b)', \"h(c\", `i(d)`) j(\"k(')\", 'l(`')",
      "'(' ( \" ( ' ) \" ) ` ( ' ` ( \" ) ` )",
      "((([ { ' ) \" ] ` } ( ",
      "a('b(\"c(`d(')\")`)')",
      "a, (b, c), [d; e] }, 'f, g' , `h, ${i}` ; j",
      "x => y(z, 'w\\', q), \"a\\\"b,\" ) ] , 'c",
      "\\' a, ' \\' b, \" \\\" c, ` \\` d, e",
  };
  for (std::string_view text : texts) {
    TextMemo memo(text);
    for (size_t at = 0; at <= text.size(); ++at) {
      bool opens = at > 0 && (text[at - 1] == '(' || text[at - 1] == '[' || text[at - 1] == '{');
      std::optional<size_t> list;
      if (opens) list = at + clients::call_len(text.substr(at));
      EXPECT_EQ(memo.closing(at), list) << text << " at " << at;
      EXPECT_EQ(memo.expression_end(at), at + clients::top_level_end(text.substr(at))) << text << " at " << at;
    }
  }
}

TEST(Innermost, SmallestHoldingSpanEarliestOnTies) {
  // Every offset against a direct search, over nested, overlapping, equal and empty spans.
  std::vector<std::pair<size_t, size_t>> spans = {{0, 100}, {10, 50}, {10, 50}, {20, 30}, {25, 60},
                                                  {40, 41}, {70, 70}, {5, 95},  {60, 90}, {61, 90}};
  Innermost index(spans);
  auto want = [&](size_t offset) {
    std::optional<size_t> best;
    for (size_t i = 0; i < spans.size(); ++i) {
      auto [start, end] = spans[i];
      if (start <= offset && offset < end && (!best || end - start < spans[*best].second - spans[*best].first)) best = i;
    }
    return best;
  };
  for (size_t offset = 0; offset <= 101; ++offset) EXPECT_EQ(index.at(offset), want(offset)) << offset;
  for (size_t offset : {95u, 42u, 42u, 0u, 61u}) EXPECT_EQ(index.at(offset), want(offset)) << offset;
}

TEST(CachedRegex, SameResultForTheSameText) {
  auto a = cached_regex(R"(\bfetch\s*\()");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(cached_regex(R"(\bfetch\s*\()"), a);
  EXPECT_EQ(cached_regex("(unclosed"), nullptr);
  EXPECT_EQ(cached_regex("(unclosed"), nullptr);
}

}  // namespace
}  // namespace tiravelon::front
