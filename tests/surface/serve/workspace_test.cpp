/*
 * Checks the serve layer through its free functions and one small throttle, mostly by comparing
 * literal inputs with literal results. Nearly all of it is pure computation on strings, paths and
 * numbers, so the paths named here need not exist. The exception is the editor launch, which runs
 * a stub program from a temporary folder under a replaced environment. Several tests are tables of
 * pairs whose loop streams the input, so a failure names the case that broke.
 */
#include "surface/serve/workspace.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../../env.hpp"
#include "surface/serve/cached.hpp"
#include "surface/serve/driven.hpp"
#include "surface/serve/editor.hpp"
#include "surface/serve/watch.hpp"
#include "discover/walk.hpp"

namespace tiravelon::serve {
namespace {

using cli::testing::recorded_args;
using cli::testing::ScopedEnv;
using cli::testing::stub_program;
using cli::testing::TempFolder;

TEST(Workspace, OnlyPlainRelativeNamesReachAFile) {
  // The explicit length 3 keeps the NUL inside the string; built from the bare literal, it would
  // end at "a" and become an ordinary accepted name.
  const std::pair<std::string, bool> cases[] = {
      {"src/a.ts", true}, {"src//a.ts", true}, {"../x", false},    {"src/../../x", false}, {"./src/a.ts", false},
      {"src/./a.ts", false}, {"/etc/passwd", false}, {"", false}, {std::string("a\0b", 3), false}, {"C:/x", true},
  };
  for (const auto& [rel, ok] : cases) EXPECT_EQ(file_in_repo("/repo", rel).has_value(), ok) << rel;
  EXPECT_EQ(*file_in_repo("/repo", "src//a.ts"), "/repo/src/a.ts");
}

TEST(Workspace, ExcerptAroundALine) {
  const std::string file = "l1\r\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10\nl11\nl12\nl13\nl14";
  auto doc = nlohmann::json::parse(excerpt_json(file, 2, 5, ""));
  EXPECT_EQ(doc["start"], 1);
  EXPECT_EQ(doc["lines"].size(), 11u);
  EXPECT_EQ(doc["lines"][0], "l1");
  EXPECT_EQ(doc["stale"], false);
  // dump() sorts keys by name, so this comparison says nothing about the member order of the
  // excerpt text itself.
  doc = nlohmann::json::parse(excerpt_json(file, 10, 1, discover::hash(file)));
  EXPECT_EQ(doc.dump(), R"({"lines":["l9","l10","l11"],"stale":false,"start":9})");
  EXPECT_EQ(nlohmann::json::parse(excerpt_json(file, 10, 1, "0123"))["stale"], true);
  // 30 - 20 = 10: the requested line is not pulled back to the file's 14 lines first, and an
  // uncapped 50 would have given a start of 1.
  EXPECT_EQ(nlohmann::json::parse(excerpt_json(file, 30, 50, ""))["start"], 10);  // context at most 20
}

TEST(Workspace, ExclusionListIsOneArrayOfTexts) {
  EXPECT_EQ(parse_exclusions(R"(["a","b/c"])"), (std::vector<std::string>{"a", "b/c"}));
  // An empty list is a valid result, distinct from the empty optional that malformed text gives.
  EXPECT_EQ(parse_exclusions("[]  \n"), std::vector<std::string>{});
  for (std::string bad : {R"(["a"] x)", R"(["a",1])", R"({"a":1})", "\"a\"", ""}) {
    EXPECT_FALSE(parse_exclusions(bad)) << bad;
  }
}

TEST(Editor, TemplateWordsOrTheKnownEditors) {
  // The path's space does not split the argument: words are separated before the placeholders are
  // filled.
  auto from_template = editor_commands("myedit --goto {file}:{line}:{column}", "/r/a b.ts", 12, 5);
  EXPECT_EQ(from_template, (std::vector<std::vector<std::string>>{{"myedit", "--goto", "/r/a b.ts:12:5"}}));
  auto known = editor_commands("   ", "/r/a.ts", 1, 1);
  ASSERT_EQ(known.size(), std::size(KNOWN_EDITORS));
  // These indexes pin the order of KNOWN_EDITORS, which is also the order of preference when
  // launching.
  EXPECT_EQ(known[0], (std::vector<std::string>{"code", "-g", "/r/a.ts:1:1"}));
  EXPECT_EQ(known[1][0], "cursor");
  EXPECT_EQ(known[3], (std::vector<std::string>{"zed", "/r/a.ts:1:1"}));
  EXPECT_EQ(known[4], (std::vector<std::string>{"idea", "--line", "1", "/r/a.ts"}));
  EXPECT_EQ(editor_commands(std::nullopt, "/r/a.ts", 1, 1), known);
}

TEST(Editor, StartsTheFirstEditorThatRuns) {
  TempFolder bin;
  // With only this empty folder on PATH, editors installed on the machine cannot be found, so the
  // first call must fail.
  ScopedEnv path("PATH", bin.path.string());
  ScopedEnv unset("TIRAVELON_EDITOR", std::nullopt);
  EXPECT_FALSE(open_in_editor("/r/a.ts", 3, 4));
  stub_program(bin.path, "cursor");
  EXPECT_TRUE(open_in_editor("/r/a.ts", 3, 4));
  EXPECT_EQ(recorded_args(bin.path, "cursor"), (std::vector<std::string>{"-g", "/r/a.ts:3:4"}));
}

TEST(Watch, OnlyChangesBelowTheTargetOutsideIgnoredAndExcludedFoldersCount) {
  const std::filesystem::path target = "/work/packages/shop";  // kept under an ignored name
  // A leading slash still means below the target, not the filesystem root.
  const auto excluded = excluded_folders(target, {"gen", "/build/out"});
  EXPECT_EQ(excluded, (std::vector<std::filesystem::path>{"/work/packages/shop/gen", "/work/packages/shop/build/out"}));
  // Folders match by whole components: excluding gen leaves gen2 alone, and excluding build/out
  // leaves the rest of build.
  const std::pair<std::string, bool> cases[] = {
      {"/work/packages/shop/src/a.ts", true},
      {"/work/packages/shop/node_modules/x/y.js", false},
      {"/work/packages/shop/a/b/.git/HEAD", false},
      {"/work/packages/shop/Bin/a.dll", true},
      {"/work/packages/shop/gen/a.ts", false},
      {"/work/packages/shop/gen2/a.ts", true},
      {"/work/packages/shop/build/out/x", false},
      {"/work/packages/shop/build/x", true},
  };
  for (const auto& [path, ok] : cases) EXPECT_EQ(relevant_path(path, target, excluded), ok) << path;
  using platform::ChangeKind;
  EXPECT_FALSE(counts({ChangeKind::modify_metadata, "/work/packages/shop/a.ts"}, target, excluded));
  EXPECT_TRUE(counts({ChangeKind::modify_name, "/work/packages/shop/a.ts"}, target, excluded));
}

TEST(Progress, ANewStepAlwaysPassesOneStepOncePer40Ms) {
  Throttle t;
  EXPECT_TRUE(t.pass(4, 1000));
  EXPECT_FALSE(t.pass(4, 1010));
  EXPECT_TRUE(t.pass(5, 1011));
  // 1051 - 1011 is exactly 40, so the bound is inclusive and counts from the last report that
  // passed.
  EXPECT_TRUE(t.pass(5, 1051));
  EXPECT_FALSE(t.pass(5, 1000));  // a clock that went back counts as no time
}

TEST(Progress, ReportTextKeepsItsMemberOrder) {
  discover::Progress p;
  p.step = 5;
  p.files = 3;
  p.nodes = {{"api", 2, "shop"}};
  p.pairs = {{0, 1, 4}};
  // Compared as raw text because parsing into nlohmann::json would lose the member order.
  EXPECT_EQ(progress_text(p),
            R"({"step":5,"files":3,"bytes":0,"repos":0,"units":0,"links":0,"done":0,"total":0,)"
            R"("nodes":[{"name":"api","weight":2,"group":"shop"}],"pairs":[[0,1,4]]})");
}

TEST(CachedAnalysis, AgeOfTheMap) {
  // Ages are in milliseconds and round down: 3'599'000 is 59 min 59 s and reads as 59 min. Hours
  // run up to 47; days begin at 48 hours.
  const std::pair<uint64_t, std::string> cases[] = {
      {30'000, "il y a moins d'une minute"}, {3'599'000, "il y a 59 min"}, {3'600'000, "il y a 1 h"},
      {47 * 3'600'000ull + 59 * 60'000, "il y a 47 h"}, {48 * 3'600'000ull, "il y a 2 jours"},
  };
  for (const auto& [age, phrase] : cases) EXPECT_EQ(age_phrase(age), phrase) << age;
}

}  // namespace
}  // namespace tiravelon::serve
