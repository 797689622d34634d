// The text operations every pattern-based extractor shares.
#include <gtest/gtest.h>

#include <string>

#include "discover/endpoints/endpoints.hpp"

namespace tiravelon::endpoints {
namespace {

TEST(BlankComments, KeepsLengthLineFeedsAndStrings) {
  struct Case {
    const char* text;
    Family family;
    const char* want;
  };
  const Case cases[] = {
      {"a // b\nc", Family::javascript, "a     \nc"},
      {"x /* one\ntwo */ y", Family::java, "x       \n       y"},
      {"/*/ z */ w", Family::go, "         w"},
      {"a /* open\nb", Family::csharp, "a        \n "},
      {"u = \"http://x\" // c", Family::javascript, "u = \"http://x\"     "},
      {"s = \"a\\\"b // c\" d", Family::javascript, "s = \"a\\\"b // c\" d"},
      {"it's // note\nx", Family::java, "it's // note\nx"},
      {"x = 1  # note", Family::python, "x = 1        "},
      {"# 'q'\ns = '#'", Family::python, "     \ns = '#'"},
      {"\"\"\"doc\n# c\n\"\"\"", Family::python, "\"\"\"doc\n   \n\"\"\""},
      {"`a\n// b` // c", Family::javascript, "`a\n// b`     "},
      {"s = \"a\\\n// b\" c", Family::javascript, "s = \"a\\\n// b\" c"},
      {"// \xc3\xa9", Family::go, "     "},
      {"a /", Family::go, "a /"},
  };
  for (const Case& c : cases) {
    std::string got = blank_comments(c.text, c.family);
    EXPECT_EQ(got, c.want) << c.text;
    EXPECT_EQ(got.size(), std::string(c.text).size()) << c.text;
  }
  // The search reads several bytes at a time: the same cases give the same result wherever their
  // marks and quotes fall after some code.
  for (size_t pad = 1; pad <= 17; ++pad) {
    const std::string before(pad, 'x');
    for (const Case& c : cases) {
      EXPECT_EQ(blank_comments(before + c.text, c.family), before + c.want) << pad << ": " << c.text;
    }
  }
}

TEST(MatchingBrace, FindsTheClosingBraceOrTheEnd) {
  EXPECT_EQ(matching_brace("a { b } c } d"), 10u);
  EXPECT_EQ(matching_brace("{{}"), 3u);
  EXPECT_EQ(matching_brace(""), 0u);
  EXPECT_EQ(matching_brace("\"}\" }"), 1u);
}

TEST(JoinRoute, OneSlashBetweenNoneAtTheEnd) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"", "", "/"},          {"/api/", "/users/", "/api/users"}, {"api", "", "/api"},
      {"", "x//", "/x"},      {"/", "/", "/"},                    {"a//b", "c", "/a//b/c"},
  };
  for (const auto& [prefix, path, want] : cases) EXPECT_EQ(join_route(prefix, path), want) << prefix << " + " << path;
}

TEST(FamilyOf, ParseLanguages) {
  using code::Lang;
  const std::pair<Lang, std::optional<Family>> cases[] = {
      {Lang::typescript, Family::javascript}, {Lang::tsx, Family::javascript}, {Lang::javascript, Family::javascript},
      {Lang::python, Family::python},         {Lang::go, Family::go},          {Lang::csharp, Family::csharp},
      {Lang::java, Family::java},             {Lang::markup, std::nullopt},
  };
  for (auto [lang, want] : cases) EXPECT_EQ(family_of(lang), want) << code::lang_name(lang);
}

}  // namespace
}  // namespace tiravelon::endpoints
