// The import-resolution driver: its phases and their order, the path index, the Python roots,
// how a phase appends an import, the per-file maps and the timing lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdlib>

#include "discover/code/extract.hpp"

namespace tiravelon::code {
namespace {

// Builds the inputs of a test and owns their strings. The order of the `add` calls fixes the file
// indices that the expectations use.
struct Files {
  std::vector<std::string> paths, texts;
  std::vector<uint64_t> repos;
  std::vector<Input> inputs;

  Files& add(std::string path, std::string text, uint64_t repo = 0) {
    paths.push_back(std::move(path));
    texts.push_back(std::move(text));
    repos.push_back(repo);
    return *this;
  }
  // The span points into `inputs`, so it holds until the next call or the end of this object. Take
  // it after the last `add`; clearing first keeps repeated calls from doubling the entries.
  std::span<const Input> view() {
    inputs.clear();
    for (size_t i = 0; i < paths.size(); ++i) inputs.push_back(Input{paths[i], texts[i], {}, repos[i]});
    return inputs;
  }
};

// What the resolution slots were handed, in call order.
std::vector<std::string> CALLS;

// Each slot notes its call and resolves nothing. `module` and `python` run once per import,
// `csharp` once with all its files, `java` and `go` once without any. `CALLS` is shared by the
// tests, so each must clear it before its run.
Resolvers recording_resolvers() {
  Resolvers r;
  r.module = [](Context&, size_t file, const Module& m) { CALLS.push_back(fmt::format("module {} {}", file, m.text)); };
  r.python = [](Context&, size_t file, const PyImport& p) { CALLS.push_back(fmt::format("python {} {}", file, p.module)); };
  r.csharp = [](Context&, std::span<const size_t> files) { CALLS.push_back(fmt::format("csharp {}", fmt::join(files, ","))); };
  r.java = [](Context&) { CALLS.push_back("java"); };
  r.go = [](Context&) { CALLS.push_back("go"); };
  return r;
}

TEST(ExtractWith, NoInputs) {
  ParseCache cache;
  ::setenv("TIRAVELON_TIMING", "", 1);
  ::testing::internal::CaptureStderr();
  Output out = extract_with({}, {}, {}, Options{1, &cache});
  std::string printed = ::testing::internal::GetCapturedStderr();
  ::unsetenv("TIRAVELON_TIMING");
  EXPECT_TRUE(out.imports.empty() && out.externals.empty() && out.langs.empty() &&
              out.imported_names.empty() && out.smells.empty() && out.flows.empty());
  // The durations vary, so they are matched as digits, but the pattern covers the whole output:
  // any further line, or another order of phases, fails the test.
  EXPECT_THAT(printed, ::testing::MatchesRegex("    analyse tree-sitter : [0-9]+ ms \\(0 fichiers\\)\n"
                                                "    index des chemins : [0-9]+ ms\n"
                                                "    résolution : [0-9]+ ms \\(0 imports\\)\n"));
}

TEST(ExtractWith, PhasesInOrder) {
  ParseCache cache;
  Files files;
  files.add("web/a.ts", "import x from './x';\nconst y = require('y');")
      .add("svc/main.go", "package main\nimport \"fmt\"\n")
      .add("app/p.py", "import os\nfrom . import z\n")
      .add("web/App.vue", "<script>import B from './B.vue'</script>")
      .add("api/Program.cs", "class P {}")
      .add("api/A.java", "package a;\nimport b.C;\n")
      .add("api/Lib.cs", "class L {}")
      .add("package.json", "{}");
  // Indices follow the `add` calls: a.ts is 0, main.go 1, p.py 2, App.vue 3, the C# files 4 and 6,
  // A.java 5. `from . import z` names no module, which is why one `python 2` entry ends in a
  // blank.
  Resolvers r = recording_resolvers();
  CALLS.clear();
  Output out = extract_with(files.view(), {}, {}, Options{1, &cache, nullptr, &r});
  // Go imports are left to the Go phase; the C# phase gets its files in index order.
  EXPECT_EQ(CALLS, (std::vector<std::string>{"module 0 ./x", "module 0 y", "python 2 os", "python 2 ",
                                             "module 3 ./B.vue", "csharp 4,6", "java", "go"}));
  // package.json, at index 7, is no source file and has no language, so the map has seven entries
  // for eight inputs.
  EXPECT_EQ(out.langs, (std::map<size_t, Lang>{{0, Lang::typescript}, {1, Lang::go}, {2, Lang::python},
                                               {3, Lang::markup}, {4, Lang::csharp}, {5, Lang::java},
                                               {6, Lang::csharp}}));
}

TEST(ExtractWith, CSharpPhaseOnlyWithCSharpFiles) {
  ParseCache cache;
  Files files;
  files.add("a.java", "class A {}").add("go.mod", "module x\n");
  Resolvers r = recording_resolvers();
  CALLS.clear();
  extract_with(files.view(), {}, {}, Options{1, &cache, nullptr, &r});
  // The Go slot is called although no `.go` file is present; the C# slot is skipped when its list
  // of files would be empty.
  EXPECT_EQ(CALLS, (std::vector<std::string>{"java", "go"}));
}

TEST(ExtractWith, SmellsAndFlowsByFile) {
  ParseCache cache;
  static std::shared_ptr<int> owner = std::make_shared<int>(7);
  Analysers analysers;
  // Gives a result for Python alone. The returned pointer shares ownership with `owner` and serves
  // as a non-null mark: the test checks which file has an entry and doesn't read the object.
  analysers.flows = [](Lang lang, syntax::Node, std::string_view) -> std::shared_ptr<const flows::Found> {
    if (lang != Lang::python) return nullptr;
    return std::shared_ptr<const flows::Found>(owner, reinterpret_cast<const flows::Found*>(owner.get()));
  };
  // Reports a finding for any text that contains `catch`, so D.cs gets one and E.cs none.
  analysers.csharp = [](syntax::Node, std::string_view text, std::shared_ptr<const flows::Found>*) {
    CSharpSummary s;
    if (text.find("catch") != std::string_view::npos) s.smells.push_back({"m", "csharp.empty-catch@1", 1, 1, false});
    return s;
  };
  // The default smell analyser stays in place, so the JavaScript finding below comes from the real
  // rule and the C# one from the lambda above.
  analysers.smells = default_analysers().smells;
  Files files;
  files.add("a.js", "try { f() } catch (e) {}\n")
      .add("b.js", "f()\n")
      .add("c.py", "import os\n")
      .add("D.cs", "class D { void M() { try {} catch {} } }")
      .add("E.cs", "class E {}");
  Output out = extract_with(files.view(), {}, {}, Options{1, &cache, &analysers});
  // A file without findings has no key at all: of five inputs, just a.js (0) and D.cs (3) appear.
  // In the same way a null flow result leaves no entry, and c.py (2) is the single one.
  ASSERT_EQ(out.smells.size(), 2u);
  EXPECT_EQ(out.smells.at(0).at(0).rule, "js.empty-catch@1");
  EXPECT_EQ(out.smells.at(3).at(0).rule, "csharp.empty-catch@1");
  ASSERT_EQ(out.flows.size(), 1u);
  EXPECT_EQ(out.flows.begin()->first, 2u);
}

// Enough files of each language that resolution splits them over threads: the result must be the
// one of a single thread, byte for byte and in the same order.
TEST(ExtractWith, SameResultOnAnyNumberOfThreads) {
  Files files;
  // These two files make the imports below resolvable: go.mod gives the prefix `example.com/m`,
  // and the `paths` entry maps `@/m7` to `src/m7`.
  files.add("go.mod", "module example.com/m\n").add("tsconfig.json", R"({"compilerOptions": {"paths": {"@/*": ["src/*"]}}})");
  for (int i = 0; i < 150; ++i) {
    // Each file imports its successor and the last one imports the first, so edges cross every
    // boundary between the shares of two threads.
    int next = (i + 1) % 150;
    files.add(fmt::format("src/m{}.ts", i),
              fmt::format("import a from './m{}';\nimport b from '@/m{}';\nimport c from 'pkg{}';\n"
                          "try {{ f() }} catch (e) {{}}\n", next, (i + 7) % 150, i % 3));
    files.add(fmt::format("py/p{}.py", i), fmt::format("from . import p{}\nimport requests\nimport py.p{}\n", next, i));
    files.add(fmt::format("j/a/C{}.java", i),
              fmt::format("package a;\nimport b.D{};\nimport java.util.*;\nclass C{} {{ C{} x; D{} y; List z; }}\n", i,
                          i, next, next));
    files.add(fmt::format("j/b/D{}.java", i), fmt::format("package b;\nclass D{} {{}}\n", i));
    files.add(fmt::format("g/p{}/p.go", i),
              fmt::format("package p{}\nimport (\n\t\"example.com/m/g/p{}\"\n\t\"fmt\"\n)\n", i, next));
  }
  std::vector<Workspace> workspaces;
  // Each run has its own cache. With a shared one the later runs could reuse the trees of the
  // first and would not test parsing on several threads.
  auto run = [&](unsigned processors) {
    ParseCache cache;
    return extract_with(files.view(), workspaces, {}, Options{processors, &cache});
  };
  Output one = run(1);
  // Six edges for each of the 150 rounds: two from TypeScript, one from Python (its import of
  // itself isn't recorded), two from the Java class (`b.D{i}` by import, the next C by its
  // package) and one from Go. The count guards against a comparison of empty results.
  ASSERT_EQ(one.imports.size(), 900u);
  // There are 752 inputs, five per round and the two settings files, so seven threads can't get
  // equal shares.
  for (unsigned processors : {2u, 4u, 7u}) {
    Output many = run(processors);
    EXPECT_EQ(many.imports, one.imports) << processors;
    EXPECT_EQ(many.externals, one.externals) << processors;
    EXPECT_EQ(many.imported_names, one.imported_names) << processors;
    EXPECT_EQ(many.langs, one.langs) << processors;
    EXPECT_EQ(many.smells, one.smells) << processors;
  }
}

TEST(ExtractWith, CancelledScanStillReturns) {
  ParseCache cache;
  Files files;
  for (int i = 0; i < 10; ++i) files.add(fmt::format("f{}.js", i), "try { f() } catch (e) {}\n");
  // The callback asks for cancellation from the start, before any file is read.
  Hooks hooks{nullptr, [] { return true; }};
  Output out = extract_with(files.view(), {}, hooks, Options{1, &cache});
  // Languages are still set for all ten files, but no analysis result comes out, and the cache
  // stays empty so that a later scan doesn't pick up unfinished work.
  EXPECT_EQ(out.langs.size(), 10u);
  EXPECT_TRUE(out.smells.empty());
  EXPECT_EQ(cache.size(), 0u);
}

TEST(Context, AppendImportPositionsInCharacters) {
  ParseCache cache;
  Files files;
  files.add("a.py", "é\nx").add("b.py", "éa|").add("c.py", "");
  std::span<const Input> inputs = files.view();
  Parsed parsed = parse_phase(inputs, {}, ParseOptions{1, &cache, nullptr});
  Output out;
  Context ctx(inputs, {}, parsed, out);
  ctx.add_import(0, 1, std::nullopt, 0);
  ctx.add_import(0, 1, "python.module-path@1", 3);  // after a two-byte character and a line feed
  ctx.add_import(1, 0, std::nullopt, 3);            // after a two-byte character and a letter
  ctx.add_import(1, 1, std::nullopt, 0);            // a self-import is never recorded
  // The position is measured in the evidence file: offset 2 of b.py lies just after its first
  // letter, hence 1:2, while c.py itself is empty.
  ctx.add_import(2, 0, "csharp.mediatr-dispatch@1", 2, 1);  // evidence in another file
  // Offset 1 falls inside the two bytes of the first letter, and that letter already counts as
  // passed, so the column is 2.
  ctx.add_import(0, 2, std::nullopt, 1);            // an earlier offset after a later one
  std::vector<std::string> got;
  for (const Import& i : out.imports) {
    got.push_back(fmt::format("{}->{} {} {}:{} ev={}", i.from, i.to, i.rule.value_or("-"), i.line, i.column,
                              i.evidence_file ? std::to_string(*i.evidence_file) : "-"));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"0->1 - 1:1 ev=-", "0->1 python.module-path@1 2:1 ev=-",
                                           "1->0 - 1:3 ev=-", "2->0 csharp.mediatr-dispatch@1 1:2 ev=1",
                                           "0->2 - 1:2 ev=-"}));
  ctx.add_external(0, "requests");
  // Externals are a set per file, so the second call changes nothing.
  ctx.add_external(0, "requests");
  ctx.add_imported_name(0, "lodash");
  EXPECT_EQ(out.externals.at(0), std::set<std::string>{"requests"});
  EXPECT_EQ(out.imported_names.size(), 1u);
}

// Read only as far as asked, the positions must still be those of the whole-text index, in any
// order of offsets: forward, backward, along one line, inside a multi-byte character, past the end.
TEST(Positions, AsTheWholeTextIndexGivesThem) {
  const std::string long_line = std::string(300, 'x') + "\xc3\xa9" + std::string(100, 'y') + "\xe2\x82\xac;\nz";
  // Covers empty text, lines without content, multi-byte characters, a carriage return, and bytes
  // that are not valid UTF-8, one of them cut off at the end. One literal is split before `b`
  // because the hex escape would otherwise take that letter as a digit.
  const std::vector<std::string> texts = {"", "abc", "a\nb\n", "\xc3\xa9\nx", "\n\n\n",
                                          "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" "b\n\xc3\xa7z\r\nq",
                                          "\xff\xfe\nab\xc3", long_line};
  for (const std::string& text : texts) {
    std::vector<size_t> offsets;
    for (size_t o = 0; o <= text.size() + 2; ++o) offsets.push_back(o);
    // Runs from `size + 1` down to 0: the decrement happens in the test, so the unsigned counter
    // doesn't wrap inside the body.
    for (size_t o = text.size() + 2; o-- > 0;) offsets.push_back(o);
    // Jumps back and forth within the text: for the long line of 408 bytes, the steps 7, 14 and 21
    // give 217, 25 and 242.
    for (size_t o = 0; o <= text.size(); o += 7) offsets.push_back((o * 31) % (text.size() + 1));
    const LineIndex whole(text);
    // One object answers all offsets in turn, so what it keeps from one question must not spoil
    // the next.
    Positions lazy(text);
    for (size_t o : offsets) EXPECT_EQ(lazy.chars(o), whole.chars(o)) << "offset " << o << " of " << text;
  }
}

TEST(PathIndex, ExactKeysLaterInputWins) {
  Files files;
  files.add("src/a.ts", "", 0).add("src/A.ts", "", 0).add("src/a.ts", "", 1).add("src/a.ts", "", 0);
  PathIndex index(files.view());
  // Inputs 0 and 3 share repository and path, and the later one wins; input 2 has the same path in
  // another repository and stays apart. Keys are compared as written, so neither case nor a
  // leading `./` is evened out.
  EXPECT_EQ(index.find(0, "src/a.ts"), 3u);
  EXPECT_EQ(index.find(0, "src/A.ts"), 1u);
  EXPECT_EQ(index.find(1, "src/a.ts"), 2u);
  EXPECT_EQ(index.find(1, "src/A.ts"), std::nullopt);
  EXPECT_EQ(index.find(0, "./src/a.ts"), std::nullopt);
}

TEST(PythonRoots, MarkersByExactFileName) {
  Files files;
  files.add("pyproject.toml", "")
      .add("svc/Setup.py", "")
      .add("svc/requirements.txt", "")
      .add("web/requirements-dev.txt", "", 1)
      .add("x/requirements.in", "")
      .add("y/requirements", "")
      .add("z/Requirements.txt", "")
      .add("tools/manage.py", "")
      .add("tools/setup.cfg", "")
      .add("tools/setup.py", "");
  auto roots = python_roots(files.view());
  // A folder with several markers appears once. In `svc` it is requirements.txt that counts, as
  // `Setup.py` has the wrong case, and the root of the repository is the empty folder name.
  EXPECT_EQ(roots, (std::set<std::pair<uint64_t, std::string_view>>{{0, ""}, {0, "svc"}, {0, "tools"}, {1, "web"}}));
}

TEST(ExtractWith, LanguagesOnlyForSourceFilesButIndexForAll) {
  ParseCache cache;
  Files files;
  files.add("package.json", "{}").add("tsconfig.json", "{}");
  Resolvers r;
  // Static, so that the lambda can write to it without a capture.
  static std::optional<size_t> found;
  // The Java slot runs even without Java files, and here it serves to look into the path index
  // while the context is alive.
  r.java = [](Context& ctx) { found = ctx.paths.find(0, "tsconfig.json"); };
  Output out = extract_with(files.view(), {}, {}, Options{1, &cache, nullptr, &r});
  EXPECT_TRUE(out.langs.empty());
  EXPECT_EQ(found, 1u);
}

}  // namespace
}  // namespace tiravelon::code
