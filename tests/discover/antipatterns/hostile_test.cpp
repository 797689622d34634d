// Generated files built to hurt the rules: concatenations of tens of thousands of terms, and
// thousands of candidates that each send a rule searching the same large function. None may
// overflow a stack or take time beyond a bounded multiple of the file's size (the test timeout
// guards the latter); the plain cases keep their one smell.
#include <gtest/gtest.h>

#include "support.hpp"

namespace tiravelon::antipatterns {
namespace {

std::string repeat(std::string_view piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out.append(piece);
  return out;
}

// Each ` + x` adds four bytes and, since `+` groups to the left, one more level to the syntax
// tree: a walk that recursed per level would go 60,000 deep.
constexpr size_t TERMS = 60'000;

// Counts the messages that contain the rule's name, so smells of other rules in the same source do
// not disturb the expected count.
size_t count_of(const testing::V& smells, std::string_view rule) {
  size_t n = 0;
  for (const std::string& s : smells) n += s.find(rule) != std::string::npos;
  return n;
}

TEST(HostileSources, LongConcatenationsAreOneSmell) {
  // The second case nests parentheses instead of operators, 5,000 deep around one short
  // concatenation. In the last one the repeated terms are all literals, and only the final `y`
  // makes the text dynamic.
  const std::tuple<code::Lang, std::string, const char*> cases[] = {
      {code::Lang::python, "q = 'SELECT * FROM t WHERE a = '" + repeat(" + x", TERMS) + "\n", "python.sql-concatenation@1"},
      {code::Lang::python, "q = " + repeat("(", 5'000) + "'SELECT * FROM t WHERE a = ' + x" + repeat(")", 5'000) + "\n",
       "python.sql-concatenation@1"},
      {code::Lang::go,
       "package p\nfunc f() {\n\tdb.Query(\"SELECT * FROM t WHERE a = \"" + repeat(" + x", TERMS) + ")\n}\n",
       "go.sql-concatenation@1"},
      {code::Lang::java,
       "class A { void m() { stmt.executeQuery(\"SELECT * FROM t WHERE a = \"" + repeat(" + x", TERMS) + "); } }",
       "java.sql-concatenation@1"},
      {code::Lang::csharp, "class A { void M() { cmd.CommandText = \"SELECT \"" + repeat(" + x", TERMS) + "; } }",
       "csharp.sql-concatenation@1"},
      {code::Lang::csharp,
       "class A { void M() { var c = new SqlCommand(\"SELECT \"" + repeat(" + \"x\"", TERMS) + " + y); } }",
       "csharp.sql-concatenation@1"},
  };
  for (const auto& [lang, text, rule] : cases) {
    testing::V smells = testing::smells_of(lang, text);
    // Exactly one smell is wanted per source: a rule that reported each nested `+` would give tens
    // of thousands. The message shows just the first 80 bytes of the text.
    EXPECT_EQ(count_of(smells, rule), 1u) << code::lang_name(lang) << ": " << text.substr(0, 80);
  }
}

TEST(HostileSources, ManyCandidatesInOneFunctionStayBounded) {
  // In the Go source, 10,000 `Exec` calls all lead back to the one assignment of `q`; rescanning
  // the function for each would take about 100 million steps. The chained and nested calls test
  // depth instead: the last Python case puts 5,000 pairs of calls inside one another.
  const size_t n = 10'000;
  const std::pair<code::Lang, std::string> cases[] = {
      {code::Lang::go, "package p\nfunc f() {\n\tq := \"DELETE FROM t WHERE id=\" + id\n" +
                           repeat("\tdb.Exec(q)\n", n) + repeat("\tt := &http.Transport{}\n", n) + "}\n"},
      {code::Lang::java, "class A { void m() { String q = \"SELECT * FROM t WHERE a = \" + a;\n" +
                             repeat("stmt.executeQuery(q);\n", n) + repeat("RestTemplate r = new RestTemplate();\n", n) +
                             "} }"},
      {code::Lang::java, "class A { void m() { x" + repeat(".execute()", n) + "; } }"},
      {code::Lang::csharp, "class A { void M(string sql) {\n" + repeat("cmd.CommandText = sql;\n", n) +
                               repeat("var c = new HttpClient();\n", n) + "} " +
                               repeat("async void S() { }\n", 2'000) + "}"},
      {code::Lang::csharp, "class A { void M() { x" + repeat("?.GetAwaiter().GetResult()", 5'000) + "; } }"},
      {code::Lang::python, "import requests\ndef f():\n" + repeat("    s = requests.Session()\n", n)},
      {code::Lang::python, "import time\nasync def f():\n    for a in b:\n        x = " +
                               repeat("time.sleep(cursor.execute(", 5'000) + repeat("))", 5'000) + "\n"},
  };
  for (const auto& [lang, text] : cases) {
    testing::V smells = testing::smells_of(lang, text);
    // No count is asserted, because the check is that the analysis above returns at all, without a
    // crash or a timeout.
    SUCCEED() << code::lang_name(lang) << " " << smells.size();
  }
}

}  // namespace
}  // namespace tiravelon::antipatterns
