// TypeScript project configuration: the nearest tsconfig or jsconfig of a folder, its "extends"
// chain among the scanned files only, comments and trailing commas, and what each file overrides.
#include <gtest/gtest.h>

#include "discover/code/tsconfig.hpp"
#include "resolve_support.hpp"

namespace tiravelon::code {
namespace {

using testing::Tree;

// Member order matters, because members are initialised in the order they are declared: the inputs
// are views of the strings that `tree` owns, and the path index is built from those inputs. Moving
// `tree` below either of them would build the views from an unset tree.
struct Configs {
  Tree tree;
  std::vector<Input> inputs;
  PathIndex paths;
  TsConfigs memo;
  explicit Configs(Tree t) : tree(std::move(t)), inputs(tree.inputs()), paths(inputs) {}
  // Gives null when no configuration applies to the folder in that repository, so a test may
  // dereference the result only where its tree has one. Lookups share one memo, which the size
  // check below relies on.
  const TsConfig* at(std::string_view folder, uint64_t repo = 0) {
    return memo.for_file(repo, folder, paths, inputs);
  }
};

// Builds an expected value. The fields `legacy` and `conditions` keep their defaults, and a test
// that needs them sets them afterwards.
TsConfig config(std::string base, std::vector<std::pair<std::string, std::vector<std::string>>> paths = {},
                bool has_base_url = false) {
  TsConfig c;
  c.base = std::move(base);
  c.paths = std::move(paths);
  c.has_base_url = has_base_url;
  return c;
}

TEST(StripJsonc, CommentsAndTrailingCommas) {
  // Only comments and trailing commas go; the white space around them stays, which is why the
  // output can hold a space before a bracket. Comment marks inside a string are text, also after
  // an escaped quote. A block comment that never closes swallows the rest of the input.
  const std::pair<const char*, const char*> cases[] = {
      {"{\"a\": 1, // note\n}", "{\"a\": 1 \n}"},
      {"[1, 2,\n]", "[1, 2\n]"},
      {"{\"a\": \"x // y /* z */\"}", "{\"a\": \"x // y /* z */\"}"},
      {"{\"a\": \"q\\\"//\"}", "{\"a\": \"q\\\"//\"}"},
      {"/* head */{\"a\": 1}", "{\"a\": 1}"},
      {"{\"a\": 1} // end", "{\"a\": 1} "},
      {"{\"a\": 1 /* open", "{\"a\": 1 "},
      {"{\"a\": 1, \"b\": 2}", "{\"a\": 1, \"b\": 2}"},
      {"{\"a\": 1 / 2}", "{\"a\": 1 / 2}"},
      // A comment between a trailing comma and the closing bracket still makes the comma trail.
      {"{\"a\": 1, /* last */ }", "{\"a\": 1  }"},
      {"[\"x\", // more later\n  // and here\n]", "[\"x\" \n  \n]"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(strip_jsonc(in), want) << in;
}

TEST(TsConfigs, NearestFileAnswersEveryFolderOnTheWay) {
  Configs c(Tree{{"tsconfig.json", "{\"compilerOptions\": {\"baseUrl\": \".\"}}"}, {"src/app/x.ts", ""}});
  const TsConfig* found = c.at("src/app");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, config("", {}, true));
  // The walk passes src/app, src and the top folder, and all three answers are remembered.
  EXPECT_EQ(c.memo.size(), 3u);
  EXPECT_EQ(c.at("src"), c.at("src"));
  EXPECT_EQ(*c.at("src"), *found);
  // Repository 1 has no configuration, and the one of repository 0 must not answer for it.
  EXPECT_EQ(c.at("src", 1), nullptr);
}

// The broken web/tsconfig.json does not hand over to web/jsconfig.json: the search goes on in the
// parent folder and ends at the top tsconfig. In js, which has no tsconfig, the jsconfig is read,
// and its baseUrl "src" becomes js/src.
TEST(TsConfigs, InvalidTsconfigSkipsTheJsconfigBesideIt) {
  Configs c(Tree{{"tsconfig.json", "{\"compilerOptions\": {\"paths\": {}}}"},
                 {"web/tsconfig.json", "{ not json"},
                 {"web/jsconfig.json", "{\"compilerOptions\": {\"baseUrl\": \"src\"}}"},
                 {"js/jsconfig.json", "{\"compilerOptions\": {\"baseUrl\": \"src\"}}"}});
  EXPECT_EQ(*c.at("web"), config(""));
  EXPECT_EQ(*c.at("js"), config("js/src", {}, true));
}

// Two commas trail: one before a line comment and one after the inner object.
TEST(TsConfigs, CommentedTrailingCommaIsStillAConfiguration) {
  Configs c(Tree{{"tsconfig.json",
                  "{\n  \"compilerOptions\": {\n    \"baseUrl\": \"src\", // sources\n  },\n}\n"}});
  ASSERT_NE(c.at(""), nullptr);
  EXPECT_EQ(*c.at(""), config("src", {}, true));
}

TEST(TsConfigs, ExtendsChainsFollowScannedFilesOnly) {
  Tree tree{{"base.json", "{\"compilerOptions\": {\"baseUrl\": \"lib\", \"customConditions\": [\"dev\", 3]}}"},
            {"app/tsconfig.json", "{\"extends\": \"../base\"}"},
            {"pkg/tsconfig.json", "{\"extends\": \"some-package/tsconfig.json\"}"},
            {"up/tsconfig.json", "{\"extends\": \"../../../etc/x\"}"},
            {"abs/tsconfig.json", "{\"extends\": \"/etc/passwd\"}"},
            {"arr/tsconfig.json", "{\"extends\": [\"./base\"]}"},
            {"gone/tsconfig.json", "{\"extends\": \"./missing.json\"}"}};
  Configs c(tree);
  // A baseUrl counts from the folder of the file that states it, so app inherits "lib", not
  // "app/lib". The number 3 among the conditions is dropped. "../base" finds base.json without its
  // extension.
  TsConfig inherited = config("lib", {}, true);
  inherited.conditions = {"dev"};
  EXPECT_EQ(*c.at("app"), inherited);
  // An "extends" that leads to no scanned file does not spoil the configuration: it stays valid,
  // with its own folder as base.
  for (const char* folder : {"pkg", "up", "abs", "arr", "gone"}) EXPECT_EQ(*c.at(folder), config(folder)) << folder;
}

TEST(TsConfigs, FiveExtendsStepsAtMost) {
  Tree tree;
  tree.add("tsconfig.json", "{\"extends\": \"./c1\"}");
  for (int i = 1; i <= 6; ++i) {
    // c1 to c4 just point to the next file, and c6 holds a baseUrl that would show up in the
    // result if the chain were followed too far.
    std::string options = i == 6 ? "{\"compilerOptions\": {\"baseUrl\": \"six\"}}"
                                 : fmt::format("{{\"extends\": \"./c{}.json\"}}", i + 1);
    // c5 both extends c6 and sets an option, so the result shows that c5 itself was read. "Node10"
    // also checks that the upper-case spelling counts as legacy.
    if (i == 5) options = "{\"extends\": \"./c6\", \"compilerOptions\": {\"moduleResolution\": \"Node10\"}}";
    tree.add(fmt::format("c{}.json", i), options);
  }
  Configs c(tree);
  TsConfig want = config("");
  want.legacy = true;  // c5 is the last file read: c6 would be a sixth step
  EXPECT_EQ(*c.at(""), want);
}

TEST(TsConfigs, OverridesAlongTheChain) {
  Tree tree{{"tsconfig.base.json",
             "{\"compilerOptions\": {\"baseUrl\": \".\", \"moduleResolution\": \"node\",\n"
             "  \"paths\": {\"~/*\": [\"src/*\"], \"*\": [\"types/*\"], \"app/*\": [\"src/app/*\"], \"one\": \"x\"}}}"},
            {"web/tsconfig.json",
             "{\"extends\": \"../tsconfig.base.json\", \"compilerOptions\": {\"paths\": {\"@/*\": [\"./src/*\", 1]}}}"},
            {"keep/tsconfig.json", "{\"extends\": \"../tsconfig.base\"}"},
            {"bundler/tsconfig.json",
             "{\"extends\": \"../tsconfig.base.json\", \"compilerOptions\": {\"moduleResolution\": \"bundler\"}}"},
            {"up/tsconfig.json", "{\"compilerOptions\": {\"baseUrl\": \"../..\"}}"},
            {"list/tsconfig.json", "[1]"}};
  Configs c(tree);
  TsConfig keep = config("", {{"app/*", {"src/app/*"}}, {"one", {}}, {"~/*", {"src/*"}}, {"*", {"types/*"}}}, true);
  keep.legacy = true;
  EXPECT_EQ(*c.at("keep"), keep);
  // A file's own "paths" replaces the inherited map as a whole, and the base moves to the folder
  // of the file that set it, web. The inherited baseUrl flag and legacy mode survive.
  TsConfig web = config("web", {{"@/*", {"./src/*"}}}, true);
  web.legacy = true;
  EXPECT_EQ(*c.at("web"), web);
  TsConfig bundler = keep;
  bundler.legacy = false;
  EXPECT_EQ(*c.at("bundler"), bundler);
  // A baseUrl that climbs above the top leaves the base at the file's folder, yet still counts as
  // given.
  EXPECT_EQ(*c.at("up"), config("up", {}, true));
  // Valid JSON that is not an object is accepted as a configuration without options, unlike text
  // that does not parse.
  EXPECT_EQ(*c.at("list"), config("list"));
}

}  // namespace
}  // namespace tiravelon::code
