// The shape of each language's fact list, the parser pool and the ordering of smells.
#include <gtest/gtest.h>

#include "discover/code/lang.hpp"
#include "support.hpp"

namespace tiravelon::code {
namespace {

using testing::facts;
using V = std::vector<std::string>;

TEST(LanguageOf, ByLowerCasedFileName) {
  struct Case {
    const char* path;
    std::optional<Lang> lang;
  } cases[] = {
      {"src/a.ts", Lang::typescript},   {"a.MTS", Lang::typescript}, {"x/b.cts", Lang::typescript},
      {"App.TSX", Lang::tsx},           {"a.js", Lang::javascript},  {"a.mjs", Lang::javascript},
      {"a.cjs", Lang::javascript},      {"a.jsx", Lang::javascript}, {"m.py", Lang::python},
      {"m.go", Lang::go},               {"P.cs", Lang::csharp},      {"A.java", Lang::java},
      {"c.vue", Lang::markup},          {"c.svelte", Lang::markup},  {"c.astro", Lang::markup},
      {"i.HTML", Lang::markup},         {"i.htm", Lang::markup},     {"types.d.ts", std::nullopt},
      {"lib/x.D.MTS", std::nullopt},    {"x.d.cts", std::nullopt},   {"vendor.min.js", std::nullopt},
      {"Makefile", std::nullopt},       {"a.rs", std::nullopt},      {"dir.ts/file", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(language_of(c.path), c.lang) << c.path;
}

TEST(SpecsOf, ShapesPerLanguage) {
  EXPECT_EQ(facts(Lang::typescript, ""), V{});
  EXPECT_EQ(facts(Lang::go, "package main\n"), V{"gopkg main"});
  EXPECT_EQ(facts(Lang::csharp, "using System;\nclass A { void M() { try {} catch {} } }"), V{"csharp"});
  // Java lists keep source order, even an import before the package in a broken file.
  EXPECT_EQ(facts(Lang::java, "import a.B;\npackage p;\n"),
            (V{"import a.B 1:8", "package p", "names used=[] top=[] local=[]"}));
  EXPECT_EQ(facts(Lang::javascript, "import a from 'a';\ntry { a() } catch (e) {}\n"),
            (V{"module a 1:16", "smells 1"}));
}

TEST(SpecsOf, MarkupIsNeverParsed) {
  // A syntax error in the script block changes nothing.
  EXPECT_EQ(facts(Lang::markup, "<script>import a from './a' ; }}}{{ ((</script>"), V{"module ./a 1:24"});
}

// A non-null flow record without knowing its type: shares ownership of an int.
std::shared_ptr<const flows::Found> some_flows() {
  auto owner = std::make_shared<int>(1);
  return std::shared_ptr<const flows::Found>(owner, reinterpret_cast<const flows::Found*>(owner.get()));
}

TEST(SpecsOf, AnalysersShareTheTree) {
  static int flows_calls = 0;
  Analysers analysers;
  analysers.flows = [](Lang, syntax::Node root, std::string_view) -> std::shared_ptr<const flows::Found> {
    ++flows_calls;
    if (root.named_child_count() == 0) return nullptr;
    return some_flows();
  };
  // The C# summary's walk finds the file's flows itself, in place of the flows slot.
  analysers.csharp = [](syntax::Node, std::string_view, std::shared_ptr<const flows::Found>* flows) {
    if (flows) *flows = some_flows();
    return CSharpSummary{nullptr, {smells::Smell{"m", "csharp.empty-catch@1", 1, 1, false}}};
  };
  // Go rules that find three smells whatever the nodes they are fed.
  struct Fixed final : SmellVisitor {
    void visit(syntax::Node, std::span<const syntax::Node>) override {}
    std::vector<smells::Smell> finish() override {
      return {{"b", "r@1", 2, 1, false}, {"a", "r@1", 1, 9, false}, {"c", "r@1", 1, 3, false}};
    }
  };
  analysers.smells = [](Lang lang, syntax::Node, std::string_view) -> std::unique_ptr<SmellVisitor> {
    if (lang != Lang::go) return nullptr;
    return std::make_unique<Fixed>();
  };
  ParserPool pool;
  std::string go = "package main\nimport \"fmt\"\n";
  auto specs = specs_of(pool, go, Lang::go, analysers);
  EXPECT_EQ(testing::describe(specs, go), (V{"gopkg main", "module fmt 2:9", "smells 2", "flows"}));
  const auto& list = std::get<Smells>(specs[2]).list;
  EXPECT_EQ(list[0].message, "c");  // sorted, and the second smell of line 1 dropped
  EXPECT_EQ(list[1].message, "b");

  std::string cs = "class A {}";
  specs = specs_of(pool, cs, Lang::csharp, analysers);
  EXPECT_EQ(testing::describe(specs, cs), (V{"csharp", "flows"}));
  EXPECT_EQ(std::get<CSharpSummary>(specs[0]).smells.size(), 1u);
  EXPECT_EQ(flows_calls, 1);

  std::string empty;
  EXPECT_EQ(testing::describe(specs_of(pool, empty, Lang::typescript, analysers), empty), V{});
}

TEST(ParserPool, OneParserPerLanguageReused) {
  ParserPool pool;
  specs_of(pool, "let a = 1", Lang::typescript);
  specs_of(pool, "let b = 2", Lang::typescript);
  EXPECT_EQ(pool.size(), 1u);
  specs_of(pool, "x = 1", Lang::python);
  specs_of(pool, "<p>", Lang::markup);
  EXPECT_EQ(pool.size(), 2u);
}

TEST(SortAndThin, NeighboursOfOneRuleOnOneLineCollapse) {
  using smells::Smell;
  auto run = [](std::vector<Smell> list) {
    sort_and_thin(list);
    std::vector<std::string> out;
    for (const Smell& s : list) out.push_back(fmt::format("{}:{}:{}", s.line, s.col, s.rule));
    return out;
  };
  EXPECT_EQ(run({{"", "a", 1, 17, false}, {"", "a", 1, 5, false}}), V{"1:5:a"});
  EXPECT_EQ(run({{"", "b", 1, 17, false}, {"", "a", 1, 5, false}}), (V{"1:5:a", "1:17:b"}));
  EXPECT_EQ(run({{"", "A", 3, 9, false}, {"", "B", 3, 4, false}, {"", "A", 3, 3, false}}),
            (V{"3:3:A", "3:4:B", "3:9:A"}));
  EXPECT_EQ(run({{"", "b", 2, 1, false}, {"", "a", 2, 1, false}}), (V{"2:1:a", "2:1:b"}));
}

}  // namespace
}  // namespace tiravelon::code
