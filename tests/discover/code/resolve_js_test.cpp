// JavaScript-family specifiers: file probing, relative and rooted paths, package names and the
// names left unresolved.
#include <gtest/gtest.h>

#include "discover/code/resolve_js.hpp"
#include "resolve_support.hpp"

namespace tiravelon::code {
namespace {

using testing::imports_of;
using testing::resolve;
using testing::Tree;
using V = std::vector<std::string>;

// The path that `find_js(path)` picks among `present`.
std::string probe(std::vector<std::string> present, std::string_view path) {
  std::vector<Input> inputs;
  // The loop takes references because an Input is a view: a copy of the path would be gone before
  // the index is searched.
  for (const std::string& p : present) inputs.push_back(Input{p, {}, {}, 0});
  PathIndex index(inputs);
  auto hit = find_js(index, 0, path);
  // One Input was made per path in the same order, so the file index that find_js returns is also
  // a position in `present`.
  return hit ? present[*hit] : "none";
}

// Each case lists its files in an order other than the expected preference, or adds near misses,
// so a search that took the first file present would fail.
TEST(FindJs, ProbesExtensionsThenScriptToTypeScriptThenIndex) {
  // Without an extension the order runs .ts, .tsx, .d.ts, then .svelte, and a file beside the
  // folder beats the folder's index. With a script extension the exact file comes first, then the
  // path with an extension added (button.js.ts), then the extension replaced (button.ts). For
  // a.cjs the replacement a.ts still beats a.cts. A .css path gets no such replacement.
  const std::tuple<std::vector<std::string>, const char*, const char*> cases[] = {
      {{"s/util.js", "s/util.d.ts", "s/util.tsx", "s/util.ts", "s/util/index.ts"}, "s/util", "s/util.ts"},
      {{"s/util.js", "s/util.d.ts", "s/util.tsx"}, "s/util", "s/util.tsx"},
      {{"s/util.js", "s/util.d.ts"}, "s/util", "s/util.d.ts"},
      {{"s/util/index.ts", "s/util.svelte"}, "s/util", "s/util.svelte"},
      {{"s/util/index.js", "s/util/index.cts"}, "s/util", "s/util/index.cts"},
      {{"b/button.js", "b/button.js.ts", "b/button.ts"}, "b/button.js", "b/button.js"},
      {{"b/button.js.ts", "b/button.ts"}, "b/button.js", "b/button.js.ts"},
      {{"b/button.cts", "b/button.tsx"}, "b/button.js", "b/button.tsx"},
      {{"a.cts", "a.ts"}, "a.cjs", "a.ts"},
      {{"a.ts"}, "a.css", "none"},
      // A '.' in a folder name makes no extension.
      {{"v1.js/x.ts"}, "v1.js/x", "v1.js/x.ts"},
      {{"index.ts"}, "", "index.ts"},
  };
  for (const auto& [present, path, want] : cases) EXPECT_EQ(probe(present, path), want) << path;
}

// A scoped name needs two non-empty parts, so "@scope", "@/x" and "@a//x" give nothing. A query is
// not cut off at this level: "lodash?x" comes back whole.
TEST(NpmPackage, NamesOfBareSpecifiers) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"react", "react"},          {"@a/b/c", "@a/b"},       {"lodash/fp", "lodash"},
      {"@scope", std::nullopt},    {"@/x", std::nullopt},    {"@a//x", std::nullopt},
      {"node:fs", std::nullopt},   {"#internal", std::nullopt}, {"./x", std::nullopt},
      {"/abs", std::nullopt},      {"", std::nullopt},       {"lodash?x", "lodash?x"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(npm_package(text), want) << text;
}

TEST(ResolveJs, RelativeAndRootedSpecifiers) {
  Tree tree{{"web/src/app.ts",
             "import u from './util';\n"
             "import d from './data.json?raw';\n"
             "import x from '../../x';\n"
             "import y from '../../../y';\n"
             "import logo from '/assets/logo.svg';\n"
             "import self from './app';\n"
             "import s from './styles.css?inline';\n"
             "import React from 'react';\n"},
            {"web/src/util.ts", "export const u = 1;\n"},
            {"web/src/data.json", "{}"},
            {"x.ts", ""},
            {"y.ts", ""},
            {"web/src/assets/logo.svg", ""}};
  auto r = resolve(tree);
  // The query ?raw is dropped before the file lookup. '/assets/logo.svg' is found under web/src,
  // so a leading slash does not mean only the repository's top. Columns point just inside the
  // opening quote.
  EXPECT_EQ(r.imports, (V{"web/src/app.ts -> web/src/util.ts - 1:16",
                          "web/src/app.ts -> web/src/data.json - 2:16",
                          "web/src/app.ts -> x.ts - 3:16",
                          "web/src/app.ts -> web/src/assets/logo.svg - 5:19"}));
  EXPECT_EQ(r.externals, V{"web/src/app.ts: react"});
  // What stays unresolved is recorded by its last segment without extension or query:
  // './styles.css?inline' becomes styles. Only react, a bare specifier, is an external name as
  // well.
  EXPECT_EQ(r.imported_names, (V{"0:react", "0:styles", "0:y"}));
}

// '.' from lib/a/b.js becomes the path lib/a, which is probed like any other and so finds
// lib/a.ts. '..' becomes lib, which has no file of that name and falls to lib/index.js.
TEST(ResolveJs, DotSpecifiersNameTheFolder) {
  Tree beside{{"lib/a/b.js", "require('.');\nrequire('..');\n"}, {"lib/a.ts", ""}, {"lib/index.js", ""}};
  EXPECT_EQ(imports_of(beside), (V{"lib/a/b.js -> lib/a.ts - 1:10", "lib/a/b.js -> lib/index.js - 2:10"}));
}

// The two lists cut the specifier differently: '@scope/ui/button' gives the package @scope/ui as
// external and the last segment button as bare name.
TEST(ResolveJs, UnresolvedScopedPackage) {
  Tree tree{{"app.tsx", "import { Button } from '@scope/ui/button';\nimport 'lodash/fp';\n"}};
  auto r = resolve(tree);
  EXPECT_EQ(r.imports, V{});
  EXPECT_EQ(r.externals, (V{"app.tsx: @scope/ui", "app.tsx: lodash"}));
  EXPECT_EQ(r.imported_names, (V{"0:button", "0:fp"}));
}

TEST(ResolveJs, MarkupFilesAreResolvedGoFilesAreNot) {
  Tree tree{{"ui/App.vue", "<script setup>\nimport Nav from './Nav.vue'\n</script>\n"},
            {"ui/Nav.vue", ""},
            {"cmd/main.go", "package main\nimport \"./util\"\n"},
            {"cmd/util.ts", ""}};
  EXPECT_EQ(imports_of(tree), V{"ui/App.vue -> ui/Nav.vue - 2:18"});
}

// The only b.ts belongs to repository 1. The miss is recorded under the importer's repository, 0,
// and a relative specifier gives no external name.
TEST(ResolveJs, OnlyTheImportersRepository) {
  Tree tree;
  tree.add("a.ts", "import './b';\n", 0).add("b.ts", "", 1);
  auto r = resolve(tree);
  EXPECT_EQ(r.imports, V{});
  EXPECT_EQ(r.imported_names, V{"0:b"});
}

}  // namespace
}  // namespace tiravelon::code
