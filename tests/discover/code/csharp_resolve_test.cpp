// C# name resolution within project boundaries, and the C# phase of import resolution.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "csharp_support.hpp"
#include "discover/code/csharp_resolve.hpp"
#include "core/hash.hpp"
#include "discover/code/extract.hpp"

namespace tiravelon::csharp {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// C# files and project files of one or more repositories, resolved together. File indexes are
// positions in `cs` plus 100, so that they differ from entry indexes.
struct Target {
  std::vector<std::tuple<uint64_t, std::string, std::string>> cs{};      // repo, path, text
  std::vector<std::tuple<uint64_t, std::string, std::string>> projects{};  // repo, path, text

  // Summarises and resolves the files, then renders each link as "from -> to line:column" in the
  // order `resolve` returns them. That order is part of what the tests check, since ElementsAre
  // compares position by position.
  std::vector<std::string> resolved() const {
    std::vector<Summary> summaries;
    for (const auto& [repo, path, text] : cs) summaries.push_back(summary_of(text));
    std::vector<FileEntry> entries;
    // The entries hold pointers into `summaries`, so that vector must be complete first: a later
    // push_back could move its elements and leave the pointers dangling.
    for (size_t i = 0; i < cs.size(); ++i) {
      entries.push_back(FileEntry{std::get<1>(cs[i]), 100 + i, std::get<0>(cs[i]), &summaries[i]});
    }
    // Project files are keyed by repository and path, so the same path in two repositories gives
    // two projects, while a path repeated within one repository keeps the last text.
    Projects map;
    for (const auto& [repo, path, text] : projects) map.insert_or_assign({repo, path}, project(path, text));
    std::vector<std::string> out;
    for (const Found& f : resolve(entries, map)) {
      // Undoes the shift by 100: a link from 102 to 100 goes from the third file of `cs` to the
      // first.
      const auto& [repo, from, from_text] = cs[f.from - 100];
      const std::string& to = std::get<1>(cs[f.to - 100]);
      // The offset of a mediatr link counts in the text of the target, where the handler names the
      // request, while that of any other link counts in the source.
      const std::string& cited = f.mediatr ? std::get<2>(cs[f.to - 100]) : from_text;
      // Offset 0 is printed as a bare "0" and not turned into a position, as links that come from
      // using directives carry no place in the text.
      out.push_back(fmt::format("{} -> {}{} {}", from, to, f.mediatr ? " mediatr" : "",
                                f.offset == 0 ? std::string("0") : at(cited, f.offset)));
    }
    return out;
  }
};

// `items` goes into the ItemGroup as it stands, so each item brings its own indentation and
// newline.
std::string csproj(std::string items = "") {
  return "<Project Sdk=\"Microsoft.NET.Sdk\">\n  <ItemGroup>\n" + items + "  </ItemGroup>\n</Project>\n";
}

// Even two files of one folder stay unlinked when no project owns them.
TEST(CSharpResolve, NoProjectNoLink) {
  Target t{.cs = {{0, "a/A.cs", "class A { B b; }"}, {0, "a/B.cs", "class B {}"}}};
  EXPECT_THAT(t.resolved(), IsEmpty());
}

TEST(CSharpResolve, ProjectMembership) {
  // The deepest project folder owns a file; a root project owns the rest.
  Target t{.cs = {{0, "src/App/Controllers/Home.cs", "class Home { Api a; Root r; }"},
                  {0, "src/App/Api/Api.cs", "class Api { Home h; }"},
                  {0, "Root.cs", "class Root { Home h; }"},
                  {0, "src/App/Uses.cs", "class Uses { Api a; Home h; }"}},
           .projects = {{0, "src/App/App.csproj", csproj()},
                        {0, "src/App/Api/Api.csproj", csproj()},
                        {0, "Root.csproj", csproj()}}};
  // Uses.cs and Home.cs both fall to App.csproj, so one link remains. Api.cs lies under the deeper
  // Api.csproj and Root.cs falls to Root.csproj; with no references between the projects, the
  // names that cross them find nothing.
  EXPECT_THAT(t.resolved(), ElementsAre("src/App/Uses.cs -> src/App/Controllers/Home.cs 1:21"));

  // Of two project files in one folder the one whose path sorts last owns it; the other has no
  // member, so nothing changes.
  Target two{.cs = {{0, "p/A.cs", "class A { B b; }"}, {0, "p/B.cs", "class B {}"}},
             .projects = {{0, "p/A.csproj", csproj()}, {0, "p/B.csproj", csproj()}}};
  EXPECT_THAT(two.resolved(), ElementsAre("p/A.cs -> p/B.cs 1:11"));
}

TEST(CSharpResolve, ReferencesGiveVisibilityOneWay) {
  // Tool.cs names App.Main in full, yet gets no link back: App references Lib, and Lib does not
  // reference App. The backslashes in the Include path are read as folder separators.
  Target t{.cs = {{0, "src/App/Main.cs", "namespace App; using Lib; class Main { Tool t; }"},
                  {0, "src/Lib/Tool.cs", "namespace Lib; class Tool { App.Main m; }"}},
           .projects = {{0, "src/App/App.csproj", csproj("    <ProjectReference Include=\"..\\Lib\\Lib.csproj\" />\n")},
                        {0, "src/Lib/Lib.csproj", csproj()}}};
  EXPECT_THAT(t.resolved(), ElementsAre("src/App/Main.cs -> src/Lib/Tool.cs 1:40"));

  // Reference paths compare byte for byte: "lib" is not "Lib".
  std::get<2>(t.projects[0]) = csproj("    <ProjectReference Include=\"..\\lib\\Lib.csproj\" />\n");
  EXPECT_THAT(t.resolved(), IsEmpty());

  // A reference into another repository is never followed.
  Target other{.cs = {{0, "App/Main.cs", "using Lib; class Main { Tool t; }"}, {1, "Lib/Tool.cs", "namespace Lib; class Tool {}"}},
               .projects = {{0, "App/App.csproj", csproj("    <ProjectReference Include=\"../Lib/Lib.csproj\" />\n")},
                            {1, "Lib/Lib.csproj", csproj()}}};
  // From App/ the reference leads to Lib/Lib.csproj, a path that exists in repository 1 only,
  // while the referring project is in repository 0.
  EXPECT_THAT(other.resolved(), IsEmpty());
}

TEST(CSharpResolve, PairsOnceOffsetsAndUsingLinks) {
  // Both directives of Use.cs lead to Helpers.cs, one through the static class and one through the
  // alias of a generic type, and together give one pair at offset 0.
  Target t{.cs = {{0, "Use.cs", "using static A.B.Helpers;\nusing X = A.B.Box<int>;\nclass Use { Part p; Part q; }"},
                  {0, "Part1.cs", "partial class Part { Part other; }"},
                  {0, "Part2.cs", "partial class Part {}"},
                  {0, "Helpers.cs", "namespace A.B { static class Helpers {} class Box<T> {} }"}},
           .projects = {{0, "All.csproj", csproj()}}};
  // A partial type links to each of its files, but not a file to itself; "q" repeats pairs.
  EXPECT_THAT(t.resolved(), ElementsAre("Use.cs -> Helpers.cs 0", "Use.cs -> Part1.cs 3:13", "Use.cs -> Part2.cs 3:13",
                                        "Part1.cs -> Part2.cs 1:22"));
}

TEST(CSharpResolve, MediatRDispatch) {
  // One handler gives two links in opposite directions. Both print 1:37, the place of Ping in
  // h.cs, because the dispatch link from p.cs cites the handler's text.
  Target t{.cs = {{0, "h.cs", "class PingHandler : IRequestHandler<Ping, string> {}"},
                  {0, "p.cs", "record Ping : IRequest<string>;"}},
           .projects = {{0, "x.csproj", csproj()}}};
  EXPECT_THAT(t.resolved(), ElementsAre("h.cs -> p.cs 1:37", "p.cs -> h.cs mediatr 1:37"));
}

TEST(CSharpResolve, CompileItemsJoinAnotherProject) {
  // Util.cs belongs to Shared by its folder and to Lib by the Compile item, so it sees the types
  // of both, although neither project references the other.
  Target t{.cs = {{0, "src/Shared/Util.cs", "class Util { Api a; Lib l; }"},
                  {0, "src/Lib/Lib.cs", "class Lib {}"},
                  {0, "src/Shared/Api.cs", "class Api {}"}},
           .projects = {{0, "src/Lib/Lib.csproj", csproj("    <Compile Include=\"..\\Shared\\Util.cs\" />\n")},
                        {0, "src/Shared/Shared.csproj", csproj()}}};
  EXPECT_THAT(t.resolved(), ElementsAre("src/Shared/Util.cs -> src/Shared/Api.cs 1:14", "src/Shared/Util.cs -> src/Lib/Lib.cs 1:21"));
}

TEST(CSharpResolve, ProjectUsingsAndGlobalUsings) {
  // The global using in A.cs also serves B.cs, as both are in one project. Thing at 1:11 and Other
  // at 1:20 are both declared in M.cs, so the single pair keeps the earlier place.
  Target t{.cs = {{0, "A.cs", "global using Models;\nclass A {}"},
                  {0, "B.cs", "class B { Thing t; Other o; }"},
                  {0, "M.cs", "namespace Models { class Thing {} }\nnamespace Extra { class Other {} }"}},
           .projects = {{0, "p.csproj", csproj("    <Using Include=\"Extra\" />\n    <Using Include=\"Skipped\" Alias=\"S\" />\n")}}};
  EXPECT_THAT(t.resolved(), ElementsAre("B.cs -> M.cs 1:11"));
}

// Reads in binary mode so that line endings stay as on disk and offsets are not shifted. A file
// that cannot be opened gives an empty string.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(CSharpImports, TwoProjectFixture) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(TIRAVELON_FIXTURES) / "csharp" / "two-projects";
  std::vector<std::string> paths;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Paths are relative to the fixture with forward slashes, so the expected strings hold on
    // every platform.
    if (e.is_regular_file()) paths.push_back(fs::relative(e.path(), root).generic_string());
  }
  // Directory iteration has no specified order. Sorting fixes the input indexes, and must come
  // before the texts are read, since texts[i] belongs to paths[i].
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> texts;
  for (const std::string& p : paths) texts.push_back(read_file(root / p));
  std::vector<code::Input> inputs;
  for (size_t i = 0; i < paths.size(); ++i) inputs.push_back(code::Input{paths[i], texts[i], {}, 0});

  code::Analysers analysers{.csharp = code::csharp_summary};
  code::Resolvers resolvers{.csharp = code::csharp_imports};
  code::ParseCache cache;
  code::Output out = code::extract_with(inputs, {}, {}, code::Options{1, &cache, &analysers, &resolvers});

  std::vector<std::string> got;
  for (const code::Import& i : out.imports) {
    // Indexes in an import are positions in `inputs`, which follow `paths`. When an evidence file
    // is set, line and column lie in that file: the dispatch from Ping.cs cites 6:44 of
    // PingHandler.cs.
    got.push_back(fmt::format("{} -> {} {} {}:{}{}", paths[i.from], paths[i.to], i.rule.value_or("-"), i.line,
                              i.column, i.evidence_file ? " in " + paths[*i.evidence_file] : ""));
  }
  // The alias directive of HomeController also names Order, at offset 0, but its names came first.
  EXPECT_THAT(got, ElementsAre(
      "src/App/Controllers/HomeController.cs -> src/Lib/AuditAttribute.cs csharp.name-lookup@1 5:2",
      "src/App/Controllers/HomeController.cs -> src/Lib/Orders/Order.Lines.cs csharp.name-lookup@1 8:28",
      "src/App/Controllers/HomeController.cs -> src/Lib/Orders/Order.cs csharp.name-lookup@1 8:28",
      "src/App/PingHandler.cs -> src/Lib/Ping.cs csharp.name-lookup@1 6:44",
      "src/App/Program.cs -> src/Lib/Orders/Order.Lines.cs csharp.name-lookup@1 3:17",
      "src/App/Program.cs -> src/Lib/Orders/Order.cs csharp.name-lookup@1 3:17",
      "src/App/Program.cs -> src/Lib/Common/Describing.cs csharp.name-lookup@1 4:25",
      "src/App/Program.cs -> src/Lib/Ping.cs csharp.name-lookup@1 5:34",
      "src/Lib/Common/Describing.cs -> src/Lib/Orders/Order.Lines.cs csharp.name-lookup@1 7:40",
      "src/Lib/Common/Describing.cs -> src/Lib/Orders/Order.cs csharp.name-lookup@1 7:40",
      "src/Lib/Ping.cs -> src/App/PingHandler.cs csharp.mediatr-dispatch@1 6:44 in src/App/PingHandler.cs"));
  EXPECT_THAT(out.externals, IsEmpty());
}

// A resolution that may reuse the last one's links finds what a fresh one finds, whichever of
// the files it reads changed since: each step is resolved after the one before it.
TEST(CSharpImports, ReusedLinksAreThoseOfAFreshResolution) {
  const std::string app = "using Lib;\nclass App { Order o; }";
  // Order and Line share one file, so when App.cs switches from one to the other the pair of files
  // stays the same and only its line moves, from 2 to 3. A stale link would show the old line.
  const std::string lib = "namespace Lib { class Order {} class Line {} }";
  const std::string reference = csproj("    <ProjectReference Include=\"../Lib/Lib.csproj\" />\n");
  using Files = std::vector<std::pair<std::string, std::string>>;  // path, text
  // The order matters, as each step differs from the one before by one change at most. Adding
  // Aa.cs shifts App.cs from index 0 to 1 and Order.cs from 3 to 4, so links kept by old index
  // would name the wrong files. The last step drops the reference while all sources stay the same,
  // and the link must go.
  const std::vector<std::pair<std::string, Files>> steps = {
      {"first", {{"App/App.cs", app}, {"App/App.csproj", reference}, {"Lib/Lib.csproj", csproj()}, {"Lib/Order.cs", lib}}},
      {"same again", {{"App/App.cs", app}, {"App/App.csproj", reference}, {"Lib/Lib.csproj", csproj()}, {"Lib/Order.cs", lib}}},
      {"a source's text", {{"App/App.cs", "using Lib;\n\nclass App { Line l; }"}, {"App/App.csproj", reference}, {"Lib/Lib.csproj", csproj()}, {"Lib/Order.cs", lib}}},
      {"a file before the others", {{"App/Aa.cs", "class Aa {}"}, {"App/App.cs", "using Lib;\n\nclass App { Line l; }"}, {"App/App.csproj", reference}, {"Lib/Lib.csproj", csproj()}, {"Lib/Order.cs", lib}}},
      {"a project's reference", {{"App/Aa.cs", "class Aa {}"}, {"App/App.cs", "using Lib;\n\nclass App { Line l; }"}, {"App/App.csproj", csproj()}, {"Lib/Lib.csproj", csproj()}, {"Lib/Order.cs", lib}}},
  };
  code::Analysers analysers{.csharp = code::csharp_summary};
  code::Resolvers resolvers{.csharp = code::csharp_imports};
  for (const auto& [what, files] : steps) {
    std::vector<std::string> hashes;
    // Equal texts hash alike, so a file keeps its hash from step to step until its text changes.
    for (const auto& [path, text] : files) hashes.push_back(blake3_hex(text));
    std::vector<code::Input> inputs;
    for (size_t i = 0; i < files.size(); ++i) inputs.push_back(code::Input{files[i].first, files[i].second, hashes[i], 0});
    // A new cache for each step, so no parse result passes from one step to the next through it.
    code::ParseCache cache;
    code::Options options{1, &cache, &analysers, &resolvers};
    const std::vector<code::Import> fresh = code::extract_with(inputs, {}, {}, options).imports;
    // Switched on only after the first run, so both runs get the same inputs and differ in this
    // option alone.
    options.reuse = true;
    EXPECT_EQ(code::extract_with(inputs, {}, {}, options).imports, fresh) << what;
  }
}

// A project file with an upper-case extension and a lone source that names no other type give no
// imports.
TEST(CSharpImports, ProjectFilesWithoutCSharpSources) {
  std::string project_text = csproj();
  std::vector<code::Input> inputs{{"App/App.CSPROJ", project_text, {}, 0}, {"App/x.cs", "class X {}", {}, 0}};
  code::Analysers analysers{.csharp = code::csharp_summary};
  code::Resolvers resolvers{.csharp = code::csharp_imports};
  code::ParseCache cache;
  EXPECT_THAT(code::extract_with(inputs, {}, {}, code::Options{1, &cache, &analysers, &resolvers}).imports, IsEmpty());
}

}  // namespace
}  // namespace tiravelon::csharp
