// Source that breaks the usual shapes: syntax errors, a 10 MB file, nesting deeper than any call
// stack, invalid UTF-8. None may crash a scan; each gives the facts still recognisable.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/unicode.hpp"
#include "discover/code/specs.hpp"
#include "support.hpp"

namespace tiravelon::code {
namespace {

using testing::facts;

// Reserves the full length first, so that a ten-megabyte text is built without regrowing the
// buffer.
std::string repeat(std::string_view piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out.append(piece);
  return out;
}

TEST(Robustness, SyntaxErrorsKeepWhatIsRecognised) {
  auto js = facts(Lang::javascript, "import a from 'a';\n)))) (((( {{{ \nimport b from 'b';\n");
  EXPECT_FALSE(js.empty());
  // The import ahead of the broken line survives. Column 16 is the first character inside the
  // quotes: `import a from ` takes 14 columns and the quote is the 15th.
  EXPECT_EQ(js.front(), "module a 1:16");
  auto py = facts(Lang::python, "import os\ndef (:\n  ]]]\n");
  ASSERT_FALSE(py.empty());
  // The empty brackets mean that no names are imported from the module, and the 0 is the import's
  // level. `os` starts at column 8, after `import ` with its seven characters.
  EXPECT_EQ(py.front(), "py os [] 0 1:8");
  for (Lang lang : {Lang::typescript, Lang::tsx, Lang::javascript, Lang::python, Lang::go, Lang::csharp,
                    Lang::java, Lang::markup}) {
    // The length of 20 has to be given because the first byte is zero: built from the pointer
    // alone, the string would end there and be empty.
    std::string garbage("\x00\x01\x02{{{(((\"'`\xff\xfe<<<>>>", 20);
    ParserPool pool;
    specs_of(pool, garbage, lang);  // no crash is the test
    // Uses the same pool again, so the empty text follows straight after the garbage in the same
    // language.
    specs_of(pool, "", lang);
  }
}

TEST(Robustness, CatchBodyRepairedWithoutBraces) {
  // The parser may invent a missing closing brace; the rule must not trip over it.
  ParserPool pool;
  // The three texts leave out more each time: first the closing brace, then the whole body, then
  // the parameter too.
  for (const char* text : {"try { f() } catch (e) {", "try {} catch (e)", "try {} catch"}) {
    specs_of(pool, text, Lang::javascript);
  }
}

TEST(Robustness, TenMegabyteFile) {
  // Each copy of the block holds one import and three smells on three different lines, so dropping
  // repeats of a rule on one line cannot lower the count.
  std::string block =
      "import x from './x';\nasync function f(xs) {\n  for (const a of xs) { await g(a) }\n"
      "  try { h() } catch (e) {}\n  q('SELECT * FROM t WHERE id = ' + id);\n}\n";
  // The division rounds down, so the extra copy brings the text to at least ten million bytes.
  std::string text = repeat(block, 10'000'000 / block.size() + 1);
  ParserPool pool;
  std::vector<Spec> specs = specs_of(pool, text, Lang::javascript);
  ASSERT_GE(specs.size(), 2u);
  size_t modules = 0;
  for (const Spec& s : specs) modules += std::holds_alternative<Module>(s);
  // The text is made of whole blocks, so this division is exact and gives the number of imports.
  EXPECT_EQ(modules, text.size() / block.size());
  // Smells are expected as the last fact. A flow record would come after them, so the block must
  // hold nothing the flow detectors report, or std::get would throw.
  const auto& smells = std::get<Smells>(specs[specs.size() - 1]).list;
  // Three in each block: the await inside the loop, the empty catch and the SQL text joined with
  // `+`.
  EXPECT_EQ(smells.size(), 3 * modules);
}

TEST(Robustness, DeepNesting) {
  // Deep enough that a visitor calling itself once for each level would risk running out of stack.
  const size_t depth = 100'000;
  struct Case {
    Lang lang;
    std::string text;
  } cases[] = {
      {Lang::javascript, "import a from 'a';\nx = " + repeat("[", depth) + repeat("]", depth) + ";\n"},
      {Lang::javascript, "q('select * from t where a = ' + " + repeat("(b + ", depth) + "c" + repeat(")", depth) + ");"},
      {Lang::javascript, "q('select * from t where a = '" + repeat(" + x", depth) + ");"},
      {Lang::javascript, "async function f() { for (;;) { " + repeat("await (", depth) + "g()" + repeat(")", depth) + " } }"},
      {Lang::typescript, "let t = " + repeat("`${", 20'000) + "x" + repeat("}`", 20'000) + ";"},
      {Lang::python, "import os\nx = " + repeat("(", depth) + "1" + repeat(")", depth) + "\n"},
      {Lang::go, "package main\nimport \"fmt\"\nfunc f() { x := " + repeat("(", depth) + "1" + repeat(")", depth) + " }\n"},
      {Lang::java, "import a.B;\nclass A { int x = " + repeat("(", depth) + "1" + repeat(")", depth) + "; }\n"},
      {Lang::java, repeat("class A { ", 20'000) + repeat("}", 20'000)},
      {Lang::csharp, "class A { int x = " + repeat("(", depth) + "1" + repeat(")", depth) + "; }"},
  };
  for (const Case& c : cases) {
    ParserPool pool;
    std::vector<Spec> specs = specs_of(pool, c.text, c.lang);
    // Reports only how many facts came back. The case passes if the scan returns at all, whatever
    // it found.
    SUCCEED() << lang_name(c.lang) << " " << specs.size();
  }
  // A chain of 100 001 operands is still one smell, for the outermost '+'.
  std::string chain = "q('select * from t where a = '" + repeat(" + x", depth) + ");";
  ParserPool pool;
  auto specs = specs_of(pool, chain, Lang::javascript);
  // The text has no import, so the smells list is the only fact and can be read at index 0.
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(std::get<Smells>(specs[0]).list.size(), 1u);
}

TEST(Robustness, InvalidUtf8) {
  // Puts broken bytes in three places: a module path, a catch parameter and an SQL template, where
  // a three-byte character is cut off after two bytes.
  std::string text = "import a from './\xff\xfe';\ntry { f() } catch (\xc3) {}\nq(`select * from \xe2\x82 ${x}`)\n";
  ParserPool pool;
  std::vector<Spec> specs = specs_of(pool, text, Lang::javascript);
  ASSERT_GE(specs.size(), 1u);
  EXPECT_EQ(std::get<Module>(specs[0]).text, "./\xff\xfe");  // as written
  for (const Spec& s : specs) {
    if (const auto* list = std::get_if<Smells>(&s)) {
      // A message must be valid UTF-8 even when the source it reports on is not, unlike the module
      // text above, which keeps its raw bytes.
      for (const auto& smell : list->list) EXPECT_TRUE(unicode::is_valid_utf8(smell.message)) << smell.message;
    }
  }
  for (Lang lang : {Lang::python, Lang::go, Lang::java, Lang::markup, Lang::csharp}) {
    // The result is dropped, since only returning without a crash counts here.
    specs_of(pool, "import \xff\n\xc0\xaf 'x\xfe'", lang);
  }
}

}  // namespace
}  // namespace tiravelon::code
