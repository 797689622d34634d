// The shape of each language's fact list, the parser pool and the ordering of smells.
#include <gtest/gtest.h>

#include "discover/antipatterns/antipatterns.hpp"
#include "discover/code/lang.hpp"
#include "discover/flows/flows.hpp"
#include "support.hpp"
#include "../parsed.hpp"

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
  // The negative cases mark the limits. `types.d.ts` and `vendor.min.js` end in a known extension
  // and still have no language, and `dir.ts/file` shows that the extension is taken from the file
  // name, not from a directory.
  for (const Case& c : cases) EXPECT_EQ(language_of(c.path), c.lang) << c.path;
}

TEST(SpecsOf, ShapesPerLanguage) {
  EXPECT_EQ(facts(Lang::typescript, ""), V{});
  // Without imports, smells or flows a Go file still gives its package, and no empty smells fact
  // is added.
  EXPECT_EQ(facts(Lang::go, "package main\n"), V{"gopkg main"});
  // C# gives a single summary fact. The empty catch is not listed as a separate smells fact,
  // because the smells of a C# file are stored inside its summary.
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
  // The aliasing constructor keeps the int alive while the stored pointer has another type. That
  // pointer may be tested for null or copied but never dereferenced, as no Found object lies
  // behind it.
  auto owner = std::make_shared<int>(1);
  return std::shared_ptr<const flows::Found>(owner, reinterpret_cast<const flows::Found*>(owner.get()));
}

TEST(SpecsOf, AnalysersShareTheTree) {
  // Static, so the lambda below can count its calls without a capture.
  static int flows_calls = 0;
  Analysers analysers;
  analysers.flows = [](Lang, syntax::Node root, std::string_view) -> std::shared_ptr<const flows::Found> {
    ++flows_calls;
    // A tree with no named nodes gives no record, and a null record must not turn into a flows
    // fact.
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
      // Deliberately out of order. Sorted by line and column they are c at 1:3, a at 1:9 and b at
      // 2:1; a then goes, because c has the same rule on the same line.
      return {{"b", "r@1", 2, 1, false}, {"a", "r@1", 1, 9, false}, {"c", "r@1", 1, 3, false}};
    }
  };
  analysers.smells = [](Lang lang, syntax::Node, std::string_view) -> std::unique_ptr<SmellVisitor> {
    // A null visitor means that no smell rules run for that language.
    if (lang != Lang::go) return nullptr;
    return std::make_unique<Fixed>();
  };
  ParserPool pool;
  std::string go = "package main\nimport \"fmt\"\n";
  auto specs = specs_of(pool, go, Lang::go, analysers);
  // Also fixes the order of the facts: package, imports, smells, flows. `fmt` is at 2:9, just
  // inside the quote in column 8.
  EXPECT_EQ(testing::describe(specs, go), (V{"gopkg main", "module fmt 2:9", "smells 2", "flows"}));
  // Refers into `specs`, so it must not be used once `specs` is assigned again for the C# case
  // below.
  const auto& list = std::get<Smells>(specs[2]).list;
  EXPECT_EQ(list[0].message, "c");  // sorted, and the second smell of line 1 dropped
  EXPECT_EQ(list[1].message, "b");

  std::string cs = "class A {}";
  specs = specs_of(pool, cs, Lang::csharp, analysers);
  // The smell made by the C# analyser does not show in the description. It is read from the
  // summary on the next line.
  EXPECT_EQ(testing::describe(specs, cs), (V{"csharp", "flows"}));
  EXPECT_EQ(std::get<CSharpSummary>(specs[0]).smells.size(), 1u);
  // The one call came from the Go scan. C# took its flows from its own summary walk and left the
  // slot alone. The count is checked before the TypeScript scan below, which could add to it.
  EXPECT_EQ(flows_calls, 1);

  std::string empty;
  // With no smell visitor and a null flow record, even a file with analysers set gives no facts
  // when it is empty.
  EXPECT_EQ(testing::describe(specs_of(pool, empty, Lang::typescript, analysers), empty), V{});
}

TEST(SpecsOf, RidersOfTheParseWalkFindWhatTheirOwnWalkFinds) {
  // The parse's walk calls the smell rules and the flow detectors only for the kinds they say
  // they act on: each must find what a walk of its own over every node finds.
  const std::pair<Lang, std::string> cases[] = {
      {Lang::javascript,
       "import axios from 'axios';\nasync function f(ids) {\n  for (const id of ids) { await fetch('https://api.example.io/u/' + id); }\n"
       "  try { g(); } catch (e) {}\n  db.query(\"SELECT * FROM t WHERE id = \" + id);\n"
       "  const q = `SELECT * FROM t WHERE a = ${x}`;\n  axios.get('https://api.example.io/items');\n}\n"},
      {Lang::typescript,
       "import { HttpClient } from '@angular/common/http';\nexport class S {\n  constructor(private http: HttpClient) {}\n"
       "  async all(ids: string[]): Promise<void> {\n    for (const id of ids) { await this.http.get(`/api/u/${id}`); }\n"
       "    try { g(); } catch (e: unknown) {}\n    fetch('https://api.example.io/x', { method: 'POST' });\n  }\n}\n"},
      {Lang::python,
       "import requests\nfrom celery import shared_task\n@shared_task\ndef f(ids):\n    for i in ids:\n"
       "        requests.get('https://api.example.io/u/' + i)\n    try:\n        g()\n    except Exception:\n        pass\n"
       "    cursor.execute('SELECT * FROM t WHERE id = ' + i)\n"},
      {Lang::go,
       "package p\nimport (\n\t\"database/sql\"\n\t\"net/http\"\n\t\"github.com/IBM/sarama\"\n)\n"
       "func f(db *sql.DB, ids []string) {\n\tm := &sarama.ProducerMessage{Topic: \"orders\"}\n\t_ = m\n"
       "\tfor _, id := range ids { http.Get(\"https://api.example.io/u/\" + id) }\n"
       "\tif _, err := db.Query(\"SELECT * FROM t WHERE id = \" + ids[0]); err != nil {\n\t}\n"
       "\tc := &http.Client{}\n\t_ = c\n}\n"},
      {Lang::java,
       "package p;\nimport org.springframework.web.client.RestTemplate;\nclass A {\n  void f(java.util.List<String> ids) {\n"
       "    for (String id : ids) { new RestTemplate().getForObject(\"https://api.example.io/u/\" + id, String.class); }\n"
       "    try { g(); } catch (Exception e) {}\n    stmt.executeQuery(\"SELECT * FROM t WHERE id = \" + ids.get(0));\n  }\n}\n"},
  };
  ParserPool pool;
  for (const auto& [lang, text] : cases) {
    SCOPED_TRACE(text);
    std::vector<smells::Smell> ridden;
    std::shared_ptr<const flows::Found> ridden_flows;
    for (const Spec& spec : specs_of(pool, text, lang)) {
      // Copies the list and shares the flow record, because the vector of specs is a temporary
      // that is gone after the loop.
      if (const auto* s = std::get_if<Smells>(&spec)) ridden = s->list;
      if (const auto* f = std::get_if<Flows>(&spec)) ridden_flows = f->found;
    }
    // Parses the text a second time with the pool's parser for the language, so the separate walks
    // run on a tree of their own.
    auto tree = tiravelon::testing::parsed(pool.parser(lang), text);
    ASSERT_TRUE(tree);
    std::vector<smells::Smell> own = antipatterns::from_tree(tree->root(), text, lang);
    // The list from specs_of is already sorted and thinned, so this one needs the same treatment
    // before the two can be compared.
    sort_and_thin(own);
    EXPECT_FALSE(own.empty());
    EXPECT_EQ(ridden, own);
    flows::Found own_flows = flows::from_tree(lang, tree->root(), text);
    EXPECT_FALSE(own_flows.flows.empty());
    // Stops the test here if no record was found, since the next line dereferences it.
    ASSERT_TRUE(ridden_flows);
    EXPECT_EQ(*ridden_flows, own_flows);
  }
}

TEST(ParserPool, OneParserPerLanguageReused) {
  ParserPool pool;
  specs_of(pool, "let a = 1", Lang::typescript);
  specs_of(pool, "let b = 2", Lang::typescript);
  EXPECT_EQ(pool.size(), 1u);
  specs_of(pool, "x = 1", Lang::python);
  specs_of(pool, "<p>", Lang::markup);
  // Two scans in TypeScript share a parser and Python adds the second. Markup adds none, as it is
  // not parsed.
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
  // The input is in the wrong column order on purpose: the smell at column 5 survives, so sorting
  // has to come before thinning.
  EXPECT_EQ(run({{"", "a", 1, 17, false}, {"", "a", 1, 5, false}}), V{"1:5:a"});
  EXPECT_EQ(run({{"", "b", 1, 17, false}, {"", "a", 1, 5, false}}), (V{"1:5:a", "1:17:b"}));
  // Only direct neighbours collapse. After sorting, B at column 4 stands between the two A smells
  // at columns 3 and 9, so all three stay.
  EXPECT_EQ(run({{"", "A", 3, 9, false}, {"", "B", 3, 4, false}, {"", "A", 3, 3, false}}),
            (V{"3:3:A", "3:4:B", "3:9:A"}));
  // At the same position the rule name decides the order, and both stay because their rules
  // differ.
  EXPECT_EQ(run({{"", "b", 2, 1, false}, {"", "a", 2, 1, false}}), (V{"2:1:a", "2:1:b"}));
}

}  // namespace
}  // namespace tiravelon::code
