// Code measures of front-end files: stripping, decision points, significant lines and the test
// of auxiliary files, each on a table of short texts.
#include <gtest/gtest.h>

#include "report/cost/cost.hpp"

namespace tiravelon::cost {
namespace {

TEST(Strip, CommentsVanishAndLiteralsEmpty) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      // An unterminated quote closes after its line feed.
      {"x = 'abc\ny", "x = '\n'y"},
      {R"(a = "say \"hi\"";)", R"(a = "";)"},
      {"t = `one\ntwo\nthree`;", "t = `\n\n`;"},
      {"a /* note */b", "a b"},
      {"a/* note */b", "ab"},
      {"a /* one\ntwo */b", "a \nb"},
      {"x // if (a && b)\ny", "x \ny"},
      {"x // end", "x "},
      {"x /* open\nnever closed", "x \n"},
      {"a = b / c; // ratio", "a = b / c; "},
      // An escaped line feed inside a literal is dropped with its backslash.
      {"s = 'a\\\nb'; t", "s = ''; t"},
      {"é = 'ü';", "é = '';"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(strip(text), want) << text;
}

TEST(Complexity, CountsDecisionPointsOutsideCommentsAndLiterals) {
  const std::pair<std::string, uint64_t> cases[] = {
      {"", 1},
      {"if (a && b) { x = c ? 1 : 2; }", 4},
      {"v = a ?? b || c;", 3},
      {"u?.name; function f(p?: string) {}", 1},
      {"promise.catch(e => e)", 1},
      {"promise.\n  catch(e => e)", 1},
      {"try { f(); } catch (e) {}", 2},
      {"switch (k) { case 1: break; case 2: break; default: }", 3},
      {"If; elseif; forEach(); $if;", 1},
      {"2for", 2},
      {"a &&& b", 2},
      {"x ?", 2},
      {"// if (a && b)\n/* while */ s = 'for ? ||';", 1},
      // A one-line comment joins the word before it to the keyword; a line break keeps them apart.
      {"x/* c */if (a) {}", 1},
      {"x/* c\n */if (a) {}", 2},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(complexity(text), want) << text;
}

TEST(SignificantLines, NormalisedLongLinesOnly) {
  EXPECT_TRUE(significant_lines("").empty());
  // Indentation and inner spacing do not matter; short, import and comment lines do not count.
  EXPECT_EQ(significant_lines("  const total = a + b;\nconst   total = a\t+ b;\n").size(), 1u);
  EXPECT_TRUE(significant_lines("const x = 1;").size() == 1u);
  EXPECT_TRUE(significant_lines("const x = 1").empty());  // 11 bytes
  EXPECT_TRUE(significant_lines("import { a } from './a';\n * documented here\n// commented line\n/* opening block")
                  .empty());
  const std::string unix_text = "const first = 1;\nconst second = 2;\n";
  const std::string windows_text = "const first = 1;\r\nconst second = 2;\r\n";
  EXPECT_EQ(significant_lines(unix_text), significant_lines(windows_text));
  std::string repeated;
  for (int i = 0; i < 10; ++i) repeated += "return total + 1;\n";
  EXPECT_EQ(significant_lines(repeated).size(), 1u);
}

TEST(SipHash, LineHashesAreSipHash13OfTheTextAndAClosingByte) {
  // Reference values of SipHash-1-3 under the zero key over the text followed by 0xFF.
  EXPECT_EQ(siphash13(std::string("\xff", 1)), 3476900567878811119ull);
  EXPECT_EQ(siphash13("abcdefgh\xff"), 6689927370435554326ull);
  EXPECT_EQ(significant_lines("  const total = a + b;  "), (std::unordered_set<uint64_t>{17682474436477173147ull}));
}

TEST(IsAux, TestsStoriesMocksTypesAndToolConfiguration) {
  for (const char* path : {"App.test.tsx", "Button.Stories.tsx", "src/__tests__/x.ts", "src/__mocks__/api.ts",
                           "tests/a.js", "test/a.js", "src/test/a.js", "E2E/login.ts", "web/cypress/run.ts",
                           "src/types.d.ts", "vite.config.ts", "src/setupTests.ts", "Gruntfile.js", "web/gulpfile.js",
                           "src/a.spec.ts"}) {
    EXPECT_TRUE(is_aux(path)) << path;
  }
  for (const char* path : {"src/latest/a.js", "src/contest.ts", "src/config.ts", "src/app.config/main.ts",
                           "src/gulpfile.ts", "src/testing.ts", "dir/"}) {
    EXPECT_FALSE(is_aux(path)) << path;
  }
}

}  // namespace
}  // namespace tiravelon::cost
