// The script text of single-file components and the pattern cache of the area.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/regex.hpp"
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
    if (text[i] == '{') EXPECT_EQ(braces.close(i), i + 1 + endpoints::matching_brace(text.substr(i + 1))) << i;
  }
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
