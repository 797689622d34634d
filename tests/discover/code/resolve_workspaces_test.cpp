// Workspace packages: the package.json subset, export conditions, subpath maps and patterns, the
// legacy entry fields, and which workspace carries a name.
#include <gtest/gtest.h>

#include "discover/code/package_json.hpp"
#include "discover/code/workspaces.hpp"
#include "resolve_support.hpp"

namespace tiravelon::code {
namespace {

using testing::imports_of;
using testing::resolve;
using testing::Tree;
using V = std::vector<std::string>;

// Wraps the value in a minimal manifest, so each case runs through the real reader as well as
// pick_condition.
std::optional<std::string> pick(std::string_view exports_json, std::vector<std::string> conditions = {}) {
  auto pkg = read_package_json(fmt::format("{{\"exports\": {}}}", exports_json));
  EXPECT_TRUE(pkg) << exports_json;
  // EXPECT_TRUE records a failure but does not stop the function, so this check has to come before
  // `exports` is dereferenced.
  if (!pkg || !pkg->exports) return std::nullopt;
  return pick_condition(*pkg->exports, conditions);
}

// `import` is accepted without being asked for and stands first, so asking for `require` changes
// nothing. `node` counts only when it is passed in, and the search then goes on inside its nested
// object.
TEST(PickCondition, DocumentOrderDecides) {
  const char* esm_first = R"({"import": "./esm/index.js", "require": "./cjs/index.js"})";
  EXPECT_EQ(pick(esm_first), "./esm/index.js");
  EXPECT_EQ(pick(esm_first, {"require"}), "./esm/index.js");
  const char* node_first = R"({"node": {"default": "./n.js"}, "default": "./d.js"})";
  EXPECT_EQ(pick(node_first), "./d.js");
  EXPECT_EQ(pick(node_first, {"node"}), "./n.js");
  EXPECT_EQ(pick(R"(["./a.js", "./b.js"])"), "./a.js");
  // In a list, null is passed over and the next entry is tried.
  EXPECT_EQ(pick(R"([null, "./b.js"])"), "./b.js");
  // In an object, an accepted key with null ends the search: the later `default` is not used.
  EXPECT_EQ(pick(R"({"types": null, "default": "./d.js"})"), std::nullopt);
  EXPECT_EQ(pick(R"("./index.js")", {"x"}), "./index.js");
  EXPECT_EQ(pick(R"({"browser": "./b.js"})"), std::nullopt);
  EXPECT_EQ(pick(R"({"default": "./\u0061.js"})"), "./a.js");
}

// Exports are kept as a list of pairs, not a map by key, because the order and the repeats decide
// later lookups. The value `true` is kept as kind `other`, and the unknown "scripts" member is
// skipped however it is nested.
TEST(PackageJsonReader, KeepsDocumentOrderAndRepeatedKeys) {
  auto pkg = read_package_json(R"({"name": "x", "exports": {"b": "1", "a": [true, "2"], "b": "3"},
                                   "main": "m.js", "types": null, "scripts": {"deep": [[{}]]}})");
  ASSERT_TRUE(pkg) << pkg.error().display();
  ASSERT_TRUE(pkg->exports);
  ASSERT_EQ(pkg->exports->map.size(), 3u);
  EXPECT_EQ(pkg->exports->map[0].first, "b");
  EXPECT_EQ(pkg->exports->map[1].second.list[0].kind, Exports::Kind::other);
  EXPECT_EQ(pkg->exports->map[2].second.str, "3");
  EXPECT_EQ(pkg->main, "m.js");
  EXPECT_EQ(pkg->types, std::nullopt);

  // A manifest may also be an array, read by position: the second element is the types entry and
  // the fourth is main.
  auto as_array = read_package_json(R"([null, "t.d.ts", null, "m.js"])");
  ASSERT_TRUE(as_array);
  EXPECT_EQ(as_array->types, "t.d.ts");
  EXPECT_EQ(as_array->main, "m.js");
  EXPECT_FALSE(as_array->exports);
}

// A field of the wrong type, a repeated "main", cut-off text and text after the end are all
// refused, although repeated keys inside "exports" are kept. Nesting of 200 levels is refused even
// inside a member that would otherwise be skipped.
TEST(PackageJsonReader, Refusals) {
  std::string deep = std::string(200, '[') + std::string(200, ']');
  for (std::string text : {std::string("{\"main\": 1}"), std::string("{\"main\": \"a\", \"main\": \"b\"}"),
                           std::string("[1, 2]"), std::string("[null, null, null, null, null]"),
                           std::string("\"x\""), std::string("{\"main\": \"a\""), std::string("{} x"),
                           std::string("{\"types\": {}}"), "{\"other\": " + deep + "}"}) {
    EXPECT_FALSE(read_package_json(text)) << text;
  }
  auto err = read_package_json("[]");
  ASSERT_FALSE(err);
  EXPECT_NE(err.error().message().find("struct PackageJson"), std::string::npos);
}

TEST(SubpathTarget, ExactKeyThenLongestPattern) {
  auto pkg = read_package_json(R"({"exports": {"./*": "./src/*.ts", "./components/*": "./src/components/*.tsx",
                                               "./icons/*.svg": "./icons/*.svg", "./x": "./x.ts", "./*": "./later/*"}})");
  ASSERT_TRUE(pkg);
  const auto& entries = pkg->exports->map;
  // Joins the target with the text that the star matched. An exact key has no such text, which
  // leaves the trailing space in "./x.ts ".
  auto target = [&](std::string_view key) -> std::string {
    auto hit = subpath_target(entries, key);
    return hit ? hit->first->str + " " + hit->second : "none";
  };
  EXPECT_EQ(target("./x"), "./x.ts ");
  EXPECT_EQ(target("./components/card"), "./src/components/*.tsx card");
  EXPECT_EQ(target("./icons/home.svg"), "./icons/*.svg home");
  EXPECT_EQ(target("./other"), "./later/* other");
  EXPECT_EQ(target("."), "none");
}

// The package holds files at several places, so the path of a hit tells which route found it. The
// workspace name is registered separately, and a manifest without "name", or one that does not
// parse, can still be reached as @org/ui.
Tree ui_tree(std::string manifest) {
  Tree tree;
  tree.add("packages/ui/package.json", std::move(manifest));
  tree.add("packages/ui/src/index.ts").add("packages/ui/src/button.tsx").add("packages/ui/src/components/card.tsx");
  tree.add("packages/ui/button.ts").add("packages/ui/index.ts").add("packages/ui/lib/main.ts");
  tree.workspace("packages/ui", "@org/ui");
  return tree;
}

TEST(WorkspacePackage, SubpathExports) {
  Tree tree = ui_tree(R"({"name": "@org/ui", "main": "lib/main.js",
    "exports": {".": {"types": "./src/index.ts"}, "./button": {"default": "./src/button.tsx"},
                "./components/*": "./src/components/*.tsx"}})");
  tree.add("app/main.ts",
           "import '@org/ui';\nimport '@org/ui/button';\nimport '@org/ui/card';\nimport '@org/ui/components/card';\n");
  auto r = resolve(tree);
  EXPECT_EQ(r.imports, (V{"app/main.ts -> packages/ui/src/index.ts npm.workspace-exports@1 1:9",
                          "app/main.ts -> packages/ui/src/button.tsx npm.workspace-exports@1 2:9",
                          "app/main.ts -> packages/ui/src/components/card.tsx npm.workspace-exports@1 4:9"}));
  EXPECT_EQ(r.externals, V{"app/main.ts: @org/ui"});
  EXPECT_EQ(r.imported_names, V{"0:card"});
}

// The conditions come from the importer's tsconfig, not from the package. app/a.ts gets
// `development`; b.ts lies outside app and takes `default`, where ./lib/main.js is found as
// lib/main.ts. An exports object made of conditions describes only the package root, so
// @org/ui/button gets no edge although packages/ui/button.ts exists.
TEST(WorkspacePackage, ConditionsFromTheTsconfig) {
  Tree tree = ui_tree(R"({"exports": {"development": "./src/button.tsx", "default": "./lib/main.js"}})");
  tree.add("app/tsconfig.json", R"({"compilerOptions": {"customConditions": ["development"]}})");
  tree.add("app/a.ts", "import '@org/ui';\nimport '@org/ui/button';\n").add("b.ts", "import '@org/ui';\n");
  EXPECT_EQ(imports_of(tree), (V{"app/a.ts -> packages/ui/src/button.tsx npm.workspace-exports@1 1:9",
                                 "b.ts -> packages/ui/lib/main.ts npm.workspace-exports@1 1:9"}));
}

// "moduleResolution": "node" turns the exports map off. The typings entry names a file that is not
// in the tree, so the search goes on to "main". A subpath is then a plain path within the package
// folder: button.ts, not src/button.tsx.
TEST(WorkspacePackage, LegacyResolutionIgnoresExports) {
  Tree tree = ui_tree(R"({"exports": {".": "./src/index.ts"}, "typings": "./missing.d.ts", "main": "./lib/main.js"})");
  tree.add("tsconfig.json", R"({"compilerOptions": {"moduleResolution": "node"}})");
  tree.add("a.ts", "import '@org/ui';\nimport '@org/ui/button';\n");
  EXPECT_EQ(imports_of(tree), (V{"a.ts -> packages/ui/lib/main.ts npm.workspace-exports@1 1:9",
                                 "a.ts -> packages/ui/button.ts npm.workspace-exports@1 2:9"}));

  Tree bare = ui_tree(R"({"name": "@org/ui"})");
  bare.add("a.ts", "import '@org/ui';\n");
  // With neither exports nor entry fields, the package folder is probed like any folder and its
  // index.ts answers, also without legacy mode.
  EXPECT_EQ(imports_of(bare), V{"a.ts -> packages/ui/index.ts npm.workspace-exports@1 1:9"});
}

TEST(WorkspacePackage, AMissGoesOnToTsconfigPathsButNeverToMain) {
  // A broken manifest, and an exports map without the subpath: no fall back to "main"; without
  // tsconfig paths the import stays unresolved, with them it resolves there.
  for (const char* manifest : {R"({"name": "@org/ui",)", R"({"exports": {"./button": "./src/button.tsx"}, "main": "lib/main.js"})"}) {
    Tree bare = ui_tree(manifest);
    bare.add("a.ts", "import '@org/ui';\n");
    EXPECT_EQ(imports_of(bare), V{}) << manifest;
    Tree tree = ui_tree(manifest);
    // There is no baseUrl, so the mapped path counts from the folder of the tsconfig, the top.
    tree.add("tsconfig.json", R"({"compilerOptions": {"paths": {"@org/ui": ["packages/ui/index.ts"]}}})");
    tree.add("a.ts", "import '@org/ui';\n");
    EXPECT_EQ(imports_of(tree), V{"a.ts -> packages/ui/index.ts ts.paths@1 1:9"}) << manifest;
  }
  // Exports into built files absent from the checkout, sources mapped by tsconfig paths.
  Tree dist = ui_tree(R"({"exports": {".": "./dist/index.js", "./*": "./dist/*.js"}})");
  dist.add("packages/ui/src/format.ts", "");
  dist.add("tsconfig.json", R"({"compilerOptions": {"baseUrl": ".", "paths": {"@org/ui/*": ["packages/ui/src/*"]}}})");
  dist.add("a.ts", "import '@org/ui/format';\n");
  EXPECT_EQ(imports_of(dist), V{"a.ts -> packages/ui/src/format.ts ts.paths@1 1:9"});
  // A hit in the workspace still ends the search, whatever the tsconfig paths say.
  Tree hit = ui_tree(R"({"exports": "./index.ts"})");
  hit.add("other.ts", "");
  hit.add("tsconfig.json", R"({"compilerOptions": {"paths": {"@org/ui": ["other.ts"]}}})");
  hit.add("a.ts", "import '@org/ui';\n");
  EXPECT_EQ(imports_of(hit), V{"a.ts -> packages/ui/index.ts npm.workspace-exports@1 1:9"});
  // A target above the repository's top folder.
  Tree up = ui_tree(R"({"exports": "../../../../x.ts"})");
  up.add("a.ts", "import '@org/ui';\n");
  // The package lies two folders deep and the target climbs four, so it leaves the repository. The
  // package's own index.ts is not taken instead.
  EXPECT_EQ(imports_of(up), V{});
}

TEST(WorkspacePackage, LocalRepositoryThenShortestFolder) {
  Tree tree;
  tree.add("far/ui/package.json", R"({"main": "far.ts"})", 1).add("far/ui/far.ts", "", 1);
  tree.add("a/package.json", R"({"main": "a.ts"})", 0).add("a/a.ts", "", 0);
  tree.add("longer/ui/package.json", R"({"main": "l.ts"})", 0).add("longer/ui/l.ts", "", 0);
  tree.add("b.ts", "import '@org/ui';\n", 0);
  tree.add("c.ts", "import '@org/ui';\n", 2);
  tree.add("d.ts", "import '@org/ui';\n", 1);
  // c.ts has no workspace in its own repository: the shortest folder wins, whatever its repository.
  tree.workspace("far/ui", "@org/ui", 1).workspace("longer/ui", "@org/ui", 0).workspace("a", "@org/ui", 0);
  EXPECT_EQ(imports_of(tree), (V{"b.ts -> a/a.ts npm.workspace-exports@1 1:9",
                                 "c.ts -> a/a.ts npm.workspace-exports@1 1:9",
                                 "d.ts -> far/ui/far.ts npm.workspace-exports@1 1:9"}));
}

}  // namespace
}  // namespace tiravelon::code
