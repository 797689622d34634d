// The work budget of a parse: counted, never timed, so a text past it is given up the same way
// on every run, whatever the parser read before, on whichever thread; ordinary sources stay far
// below it; and the parse phase reports such a file as not parsed, from the cache as well.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../../hostile.hpp"
#include "core/hash.hpp"
#include "discover/code/budget.hpp"
#include "discover/code/parse.hpp"
#include "discover/code/specs.hpp"
#include "discover/code/syntax.hpp"
#include "platform/large_stack_thread.hpp"
#include "platform/system.hpp"

namespace tiravelon::code {
namespace {

using testing::hostile::repeat;

// The counts of one budgeted parse, for comparing runs.
using Counts = std::tuple<bool, bool, uint64_t, uint64_t, uint64_t>;

Counts counts(syntax::Parser& parser, std::string_view text) {
  syntax::Attempt a = parser.parse(text, parse_budget(text.size()));
  return {a.tree.has_value(), a.exhausted, a.checks, a.allocated, a.reads};
}

syntax::Parser parser_of(Lang lang) {
  syntax::Parser parser;
  EXPECT_TRUE(parser.set_language(syntax::grammar(lang)));
  return parser;
}

const std::string ORDINARY =
    "import { a } from './a';\nexport async function f(xs: number[]) {\n"
    "  for (const x of xs) { await a(x); }\n  try { g(); } catch (e) {}\n}\n";

TEST(ParseBudget, ATextPastItIsGivenUpTheSameWayEveryTime) {
  const std::string hostile(50'000, '\'');
  syntax::Parser parser = parser_of(Lang::typescript);
  const Counts first = counts(parser, hostile);
  EXPECT_FALSE(std::get<0>(first));
  EXPECT_TRUE(std::get<1>(first));
  // Past its allocation cap, and no further than a check's worth of work beyond it.
  EXPECT_GT(std::get<3>(first), parse_budget(hostile.size()).allocated);

  // Again on the same parser, after other texts (large and small, other content), on a new
  // parser, and on another thread: the same counts each time.
  EXPECT_EQ(counts(parser, hostile), first);
  counts(parser, repeat(ORDINARY, 2'000));
  counts(parser, std::string(10'000, '\''));
  EXPECT_EQ(counts(parser, hostile), first);
  syntax::Parser other = parser_of(Lang::typescript);
  EXPECT_EQ(counts(other, hostile), first);
  Counts threaded;
  std::thread([&] {
    syntax::Parser p = parser_of(Lang::typescript);
    threaded = counts(p, hostile);
  }).join();
  EXPECT_EQ(threaded, first);

  // An ordinary text parses, with the same counts each time, whatever came before.
  const Counts ordinary = counts(parser, ORDINARY);
  EXPECT_TRUE(std::get<0>(ordinary));
  EXPECT_FALSE(std::get<1>(ordinary));
  counts(parser, hostile);
  EXPECT_EQ(counts(parser, ORDINARY), ordinary);
}

TEST(ParseBudget, FileFactsReportsTheTextAsNotParsedTwice) {
  ParserPool pool;
  for (Lang lang : {Lang::typescript, Lang::javascript, Lang::tsx}) {
    for (int run = 0; run < 2; ++run) {
      FileFacts facts = file_facts(pool, std::string(50'000, '\''), lang);
      EXPECT_TRUE(facts.over_budget) << lang_name(lang) << " run " << run;
      EXPECT_TRUE(facts.specs.empty());
    }
  }
  FileFacts fine = file_facts(pool, ORDINARY, Lang::typescript);
  EXPECT_FALSE(fine.over_budget);
  EXPECT_FALSE(fine.specs.empty());
  // A markup file is never parsed, so never over a budget.
  EXPECT_FALSE(file_facts(pool, std::string(50'000, '\''), Lang::markup).over_budget);
}

TEST(ParseBudget, EachCapEndsAParseOnItsOwn) {
  syntax::Parser parser = parser_of(Lang::javascript);
  const std::string text = repeat(ORDINARY, 200);
  syntax::Attempt free = parser.parse(text, syntax::Budget{});
  ASSERT_TRUE(free.tree);
  EXPECT_GT(free.checks, 1u);
  EXPECT_GT(free.allocated, 1u);
  EXPECT_GT(free.reads, 1u);
  EXPECT_GT(free.steps, 1u);
  EXPECT_GT(free.reached, text.size() / 2);
  EXPECT_LE(free.reached, text.size());
  for (syntax::Budget tight : {syntax::Budget{.checks = 1}, syntax::Budget{.allocated = 1},
                               syntax::Budget{.reads = 1}, syntax::Budget{.steps = 1}}) {
    syntax::Attempt a = parser.parse(text, tight);
    EXPECT_FALSE(a.tree);
    EXPECT_TRUE(a.exhausted);
  }
  // Under the budget of its size, no cap is reached: the tree is the one of a parse without caps.
  std::optional<syntax::Tree> plain = parser.parse(text, parse_budget(text.size())).tree;
  ASSERT_TRUE(plain);
  EXPECT_EQ(ts_node_end_byte(plain->root().raw()), ts_node_end_byte(free.tree->root().raw()));
  EXPECT_EQ(ts_node_descendant_count(plain->root().raw()), ts_node_descendant_count(free.tree->root().raw()));
}

TEST(ParseBudget, OrdinarySourceStaysFarBelowIt) {
  struct Case {
    Lang lang;
    std::string text;
  } cases[] = {
      {Lang::typescript, repeat(ORDINARY, 10'000)},
      {Lang::python, repeat("import os\n\ndef f(x):\n    try:\n        return os.path.join(x, 'a')\n"
                            "    except OSError:\n        pass\n", 10'000)},
      {Lang::go, "package main\n\nimport \"fmt\"\n\n" +
                     repeat("func f(x int) error {\n\tif x > 0 {\n\t\treturn fmt.Errorf(\"x %d\", x)\n\t}\n"
                            "\treturn nil\n}\n", 10'000)},
      {Lang::java, "package a;\nimport java.util.List;\nclass A {\n" +
                       repeat("  int f(List<String> xs) { try { return xs.size(); } catch (Exception e) {} "
                              "return 0; }\n", 10'000) + "}\n"},
      {Lang::csharp, "using System;\nnamespace A {\nclass B {\n" +
                         repeat("  int F(string s) { try { return s.Length; } catch (Exception) { } return 0; }\n",
                                10'000) + "}\n}\n"},
  };
  for (const Case& c : cases) {
    syntax::Parser parser = parser_of(c.lang);
    syntax::Budget budget = parse_budget(c.text.size());
    syntax::Attempt a = parser.parse(c.text, budget);
    ASSERT_TRUE(a.tree) << lang_name(c.lang);
    // A tenth of each cap at most: the budget's margin over real code (budget.hpp). The
    // allocation is held closer, so that a text costly all along stops before its memory grows
    // large: a fifth of it.
    EXPECT_LT(a.checks * 10, budget.checks) << lang_name(c.lang);
    EXPECT_LT(a.allocated * 5, budget.allocated) << lang_name(c.lang);
    EXPECT_LT(a.reads * 10, budget.reads) << lang_name(c.lang);
    // The steps are held closer (budget.hpp): real files over 64 KiB spend a third of them.
    EXPECT_LT(a.steps * 4, budget.steps + budget.steps_per_byte * a.reached) << lang_name(c.lang);
  }
}

TEST(ParseBudget, RecoveryThatRepeatsItsWorkIsGivenUpNearItsStart) {
  // Error recovery that walks the whole parse stack at every token (comment openers after an
  // open export list), or tries every lookahead on every stack version (braces that never close):
  // few operations and little memory, but steps without end. Each is given up within its first
  // part, the same way on every run.
  const std::pair<Lang, std::string> cases[] = {
      {Lang::typescript, testing::hostile::comment_openers()[1].text},
      {Lang::csharp, testing::hostile::open_braces()[1].text},
  };
  for (const auto& [lang, text] : cases) {
    syntax::Parser parser = parser_of(lang);
    syntax::Attempt a = parser.parse(text, parse_budget(text.size()));
    EXPECT_TRUE(a.exhausted) << lang_name(lang);
    EXPECT_LT(a.reached * 8, text.size()) << lang_name(lang);
    EXPECT_EQ(counts(parser, text), counts(parser, text)) << lang_name(lang);
  }
}

TEST(ParseBudget, RecoveryThatTakesMemoryInOneOperationStopsAtTheCap) {
  // At the end of a text of open `<`, the recovery gathers every path through a parse stack whose
  // versions merged at each line, each path with its own copy of the subtrees below it: memory in
  // the square of the text inside one operation, before any check (16 KB once asked for 700 MB).
  // Past the allocation cap that operation goes on along one path and the parse ends at the next,
  // a little past the cap at most. The subtrees copied are steps too, so with no allocation cap
  // the steps stop it as closely.
  for (Lang lang : {Lang::csharp, Lang::java}) {
    const std::string text = testing::hostile::open_angles("A", 16 * 1024)[0].text;
    syntax::Parser parser = parser_of(lang);
    const syntax::Budget budget = parse_budget(text.size());
    syntax::Attempt a = parser.parse(text, budget);
    EXPECT_TRUE(a.exhausted) << lang_name(lang);
    EXPECT_LT(a.allocated, budget.allocated + budget.allocated / 8) << lang_name(lang);
    EXPECT_EQ(counts(parser, text), counts(parser, text)) << lang_name(lang);

    syntax::Budget uncapped = budget;
    uncapped.allocated = UINT64_MAX;
    a = parser.parse(text, uncapped);
    const uint64_t allowed = uncapped.steps + uncapped.steps_per_byte * a.reached;
    EXPECT_TRUE(a.exhausted) << lang_name(lang);
    EXPECT_LT(a.steps, allowed + allowed / 8) << lang_name(lang);
  }
}

TEST(ParseBudget, TheParsePhaseReportsItFromTheCacheToo) {
  std::vector<std::string> paths = {"a.ts", "ok.ts", "b.js"};
  std::vector<std::string> texts = {std::string(50'000, '\''), ORDINARY, std::string(40'000, '\'')};
  std::vector<Input> inputs;
  for (size_t i = 0; i < paths.size(); ++i) inputs.push_back(Input{paths[i], texts[i], "", 0});
  ParseCache cache;
  for (int scan = 0; scan < 2; ++scan) {
    Parsed parsed = parse_phase(inputs, {}, ParseOptions{2, &cache, nullptr});
    EXPECT_EQ(parsed.over_budget, (std::vector<size_t>{0, 2})) << "scan " << scan;
    ASSERT_EQ(parsed.facts.size(), 3u);
    EXPECT_TRUE(parsed.facts[0]->empty());
    EXPECT_FALSE(parsed.facts[1]->empty());
    EXPECT_TRUE(parsed.facts[2]->empty());
    EXPECT_EQ(cache.size(), 3u);
  }
  EXPECT_TRUE(cache.over_budget(ContentKey{Lang::typescript, blake3_hex(texts[0])}));
  EXPECT_FALSE(cache.over_budget(ContentKey{Lang::typescript, blake3_hex(texts[1])}));
}

TEST(ParseBudget, TheRuntimeReleasesADeepParseStackOnAParseWorker) {
  // "<a>" after "export {": the runtime frees its parse stack by one recursion per level. The
  // parse takes 700 bytes a byte and is given up at its allocation cap, 60% into a text of
  // 150,000, with a stack deeper than an ordinary thread's holds; the parse workers have room
  // for it.
  const std::string text = testing::hostile::export_angles(150'000)[0].text;
  std::vector<Input> inputs = {Input{"index.ts", text, "", 0}};
  ParseCache cache;
  Parsed parsed = parse_phase(inputs, {}, ParseOptions{1, &cache, nullptr});
  ASSERT_EQ(parsed.facts.size(), 1u);
  EXPECT_EQ(parsed.over_budget, std::vector<size_t>{0});
}

TEST(ParseMemory, TheBoundFollowsTheMachinesMemoryWithinSaneLimits) {
  constexpr uint64_t MiB = uint64_t{1} << 20;
  const std::pair<uint64_t, uint64_t> cases[] = {
      {0, 2048 * MiB},                 // unknown: the whole bound
      {24 * 1024 * MiB, 2048 * MiB},   // more than enough
      {4096 * MiB, 1024 * MiB},        // a quarter of a small machine
      {128 * MiB, 64 * MiB},           // never under the floor
      {UINT64_MAX, 2048 * MiB},
  };
  for (const auto& [physical, bound] : cases) EXPECT_EQ(parse_memory_bound(physical), bound) << physical;
  EXPECT_EQ(parse_memory().bound(), parse_memory_bound(platform::physical_memory()));
  EXPECT_EQ(parse_budget(10).memory, &parse_memory());
}

TEST(ParseMemory, ParsesPastTheBoundTogetherTakeTurnsAndGiveWhatTheyGiveAlone) {
  // Open `<` lines take their whole allocation cap; two caps do not fit the bound together, and
  // in the second pool not even one does: each parse then runs alone, and still runs.
  const std::string hostile = testing::hostile::open_angles("A", 16 * 1024)[0].text;
  const uint64_t cap = parse_budget(hostile.size()).allocated;
  const uint64_t held = cap + cap / 8;  // the cap and the allocator's share
  syntax::Parser alone = parser_of(Lang::csharp);
  const Counts given_up = counts(alone, hostile);
  const Counts parsed = counts(alone, ORDINARY);
  ASSERT_TRUE(std::get<1>(given_up));
  for (uint64_t bound : {cap + cap / 2, cap / 2}) {
    Reservations pool(bound);
    std::vector<Counts> got(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); ++t) {
      threads.emplace_back([&, t] {
        syntax::Parser parser = parser_of(Lang::csharp);
        const std::string& text = t % 4 == 3 ? ORDINARY : hostile;
        syntax::Budget budget = parse_budget(text.size());
        budget.memory = &pool;
        syntax::Attempt a = parser.parse(text, budget);
        got[t] = {a.tree.has_value(), a.exhausted, a.checks, a.allocated, a.reads};
      });
    }
    for (std::thread& t : threads) t.join();
    for (size_t t = 0; t < got.size(); ++t) EXPECT_EQ(got[t], t % 4 == 3 ? parsed : given_up) << bound << " " << t;
    EXPECT_LE(pool.peak(), std::max(bound, held)) << bound;
    EXPECT_EQ(pool.in_flight(), 0u) << bound;
  }
}

TEST(ParseMemory, TheParsePhaseGivesTheSameOnOneWorkerAsOnMany) {
  // Enough files for several workers, the largest given up past their budget.
  std::vector<std::string> paths;
  std::vector<std::string> texts;
  for (int i = 0; i < 4; ++i) {
    paths.push_back("A" + std::to_string(i) + (i % 2 ? ".java" : ".cs"));
    texts.push_back("// " + std::to_string(i) + "\n" + testing::hostile::open_angles("A", 128 * 1024)[0].text);
  }
  for (int i = 0; i < 140; ++i) {
    paths.push_back("s" + std::to_string(i) + ".ts");
    texts.push_back("import { a" + std::to_string(i) + " } from './m" + std::to_string(i % 7) + "';\n" + ORDINARY);
  }
  std::vector<Input> inputs;
  for (size_t i = 0; i < paths.size(); ++i) inputs.push_back(Input{paths[i], texts[i], "", 0});
  const Parsed one = parse_phase(inputs, {}, ParseOptions{1, nullptr, nullptr, false});
  const Parsed many = parse_phase(inputs, {}, ParseOptions{8, nullptr, nullptr, false});
  EXPECT_EQ(one.over_budget, (std::vector<size_t>{0, 1, 2, 3}));
  EXPECT_EQ(many.over_budget, one.over_budget);
  ASSERT_EQ(many.facts.size(), one.facts.size());
  for (size_t i = 0; i < one.facts.size(); ++i) EXPECT_TRUE(*many.facts[i] == *one.facts[i]) << paths[i];
}

}  // namespace
}  // namespace tiravelon::code
