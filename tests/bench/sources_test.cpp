/*
 * Feeds small TOML texts to parse_sources and checks both the list of sources it returns and the
 * exact text of its errors. Nothing is read from disk. Error positions count lines and columns
 * from 1 and are part of what is checked, so a change to a sample text can move the expected
 * position.
 */
#include <gtest/gtest.h>

#include "bench/bench.hpp"

namespace tiravelon::bench {
namespace {

TEST(Sources, TablesAndInlineArraysInFileOrder) {
  // The unknown keys top and other are ignored. closed and scope may be left out, giving an empty
  // list and no value.
  auto s = parse_sources(R"(
top = 1
[[source]]
name = "a"
url = "https://example.invalid/a"
commit = "0123"
closed = ["calls", "imports"]
scope = "api only"
other = true

[[source]]
name = ""
url = ""
commit = ""
)");
  ASSERT_TRUE(s) << s.error().display();
  ASSERT_EQ(s->size(), 2u);
  EXPECT_EQ((*s)[0], (Source{"a", "https://example.invalid/a", "0123", {"calls", "imports"}, "api only"}));
  EXPECT_EQ((*s)[1], (Source{"", "", "", {}, std::nullopt}));

  // In array form the fields go by position: name, url, commit, closed, scope. The last two can be
  // dropped from the end.
  auto inline_form = parse_sources(R"(source = [["b", "u", "c", ["calls"]], ["c", "u", "c"]])");
  ASSERT_TRUE(inline_form) << inline_form.error().display();
  EXPECT_EQ((*inline_form)[0], (Source{"b", "u", "c", {"calls"}, std::nullopt}));
  EXPECT_EQ((*inline_form)[1].name, "c");

  // An empty list is valid, whereas a text without the source key is an error.
  auto empty = parse_sources("source = []");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(Sources, LayoutErrorsNameTheFieldAndThePlace) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // A missing field is reported at 1:1, a wrong type at the value itself: in closed = "calls" the
  // value starts at column 10.
  const Case cases[] = {
      {"x = 1", "TOML parse error at line 1, column 1: missing field `source`"},
      {"[[source]]\nname = \"a\"\n", "TOML parse error at line 1, column 1: missing field `url`"},
      {"[[source]]\nname = \"a\"\nurl = \"u\"\ncommit = \"c\"\nscope = [\"x\"]\n",
       "TOML parse error at line 5, column 9: invalid type: sequence, expected a string"},
      {"[[source]]\nname = 1\nurl = \"u\"\ncommit = \"c\"\n",
       "TOML parse error at line 2, column 8: invalid type: integer `1`, expected a string"},
      {"[[source]]\nname = \"a\"\nurl = \"u\"\ncommit = \"c\"\nclosed = \"calls\"\n",
       "TOML parse error at line 5, column 10: invalid type: string \"calls\", expected a sequence"},
      {"source = \"a\"", "TOML parse error at line 1, column 10: invalid type: string \"a\", expected a sequence"},
      {"source = [1]", "TOML parse error at line 1, column 11: invalid type: integer `1`, expected struct Source"},
      {"source = [[\"a\", \"u\"]]", "TOML parse error at line 1, column 11: invalid length 2, expected struct Source"},
  };
  for (const Case& c : cases) {
    auto r = parse_sources(c.text);
    // Stops here on success, because error() may only be read from a failed result.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().display(), c.message) << c.text;
  }
  auto twice = parse_sources("[[source]]\nname = \"a\"\nname = \"b\"\n");
  ASSERT_FALSE(twice);
  EXPECT_TRUE(twice.error().display().starts_with("TOML parse error at line 3")) << twice.error().display();
}

}  // namespace
}  // namespace tiravelon::bench
