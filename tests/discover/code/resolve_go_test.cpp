// Go import paths to package files through the module paths of the target's go.mod files:
// nested modules, repositories, package choice and what stays external.
#include <gtest/gtest.h>

#include "discover/code/resolve_go.hpp"
#include "resolve_support.hpp"

namespace tiravelon::code {
namespace {

using testing::imports_of;
using testing::resolve;
using testing::Tree;
using V = std::vector<std::string>;

// Leading blanks, tabs, CRLF endings and quotes around the path are accepted, and later module
// lines are ignored. A line counts only if it is the whole word module with a non-empty path, so
// the third case skips three lines before it reaches "ok".
TEST(GoModulePath, FirstModuleLine) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"module corp/m\n", "corp/m"},
      {"// c\r\n  module\t\"corp/q\"  \r\nmodule later\n", "corp/q"},
      {"module\nmodules x\nmodule \"\"\nmodule  ok\n", "ok"},
      {"go 1.22\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(go_module_path(text), want) << text;
}

TEST(ResolveGo, NestedModulesAndThePackageRoot) {
  // The most specific module wins: "corp/m/sub/x" belongs to corp/m/sub and is looked up from the
  // folder sub. x/x.go would be hit if the rest "x" were looked up from the root instead.
  Tree tree{{"go.mod", "module corp/m\n"},
            {"root.go", "package m\n"},
            {"sub/go.mod", "module corp/m/sub\n"},
            {"sub/x/x.go", "package x\n"},
            {"x/x.go", "package wrong\n"},
            {"cmd/main.go",
             "package main\n\nimport (\n\t\"fmt\"\n\t\"corp/m\"\n\t\"corp/m/sub/x\"\n\t\"corp/mx\"\n\tm2 \"corp/m/none\"\n)\n"}};
  auto r = resolve(tree);
  // Importing the module path itself gives the files of its root folder. The column is 3 because a
  // tab and the opening quote come first.
  EXPECT_EQ(r.imports, (V{"cmd/main.go -> root.go go.module-path@1 5:3", "cmd/main.go -> sub/x/x.go go.module-path@1 6:3"}));
  // "corp/mx" shares only letters with corp/m, as a module path must end at a slash. "corp/m/none"
  // is inside the module but has no folder, so it stays external as well.
  EXPECT_EQ(r.externals, (V{"cmd/main.go: corp/m/none", "cmd/main.go: corp/mx", "cmd/main.go: fmt"}));
}

// An import names a folder, and each file of the one chosen package gets an edge. In store that is
// package store with three files, not main with one; in two, alpha and beta have two files each
// and beta is taken. A folder holding only main still resolves, as cmds shows.
TEST(ResolveGo, PackageChoiceInAFolder) {
  Tree tree{{"go.mod", "module corp/app\n"},
            {"store/a.go", "package store\n"},
            {"store/b.go", "package store\n"},
            {"store/c.go", "package store\n"},
            {"store/tool.go", "package main\n"},
            {"store/store_test.go", "package store_test\nimport \"corp/app/store\"\n"},
            {"two/a.go", "package alpha\n"},
            {"two/b.go", "package alpha\n"},
            {"two/c.go", "package beta\n"},
            {"two/d.go", "package beta\n"},
            {"cmds/a.go", "package main\n"},
            {"cmds/b.go", "package main\n"},
            {"tests/only_test.go", "package tests\n"},
            {"main.go", "package main\nimport (\n\"corp/app/store\"\n\"corp/app/two\"\n\"corp/app/cmds\"\n\"corp/app/tests\"\n)\n"}};
  auto r = resolve(tree);
  // store_test.go is never a target, yet as an importer it reaches the three files of its own
  // folder.
  EXPECT_EQ(r.imports, (V{"store/store_test.go -> store/a.go go.module-path@1 2:9",
                          "store/store_test.go -> store/b.go go.module-path@1 2:9",
                          "store/store_test.go -> store/c.go go.module-path@1 2:9",
                          "main.go -> store/a.go go.module-path@1 3:2",
                          "main.go -> store/b.go go.module-path@1 3:2",
                          "main.go -> store/c.go go.module-path@1 3:2",
                          "main.go -> two/c.go go.module-path@1 4:2",
                          "main.go -> two/d.go go.module-path@1 4:2",
                          "main.go -> cmds/a.go go.module-path@1 5:2",
                          "main.go -> cmds/b.go go.module-path@1 5:2"}));
  // tests holds nothing but a _test.go file, so there is no package to link to.
  EXPECT_EQ(r.externals, V{"main.go: corp/app/tests"});
}

TEST(ResolveGo, ModulesAcrossRepositories) {
  // The last argument of add is the number of the repository. corp/lib is declared in repository 0
  // alone, so app.go in repository 1 can be linked to it. corp/twice is declared in both 2 and 3:
  // use.go lives in 3, one of the two, and is linked, while other.go in 4 has no declaration of
  // its own to prefer and the import stays external.
  Tree tree;
  tree.add("go.mod", "module corp/lib\n", 0).add("util/u.go", "package util\n", 0);
  tree.add("app.go", "package main\nimport \"corp/lib/util\"\n", 1);
  tree.add("go.mod", "module corp/twice\n", 2).add("t/t.go", "package t\n", 2);
  tree.add("go.mod", "module corp/twice\n", 3).add("t/t.go", "package t\n", 3);
  tree.add("use.go", "package main\nimport \"corp/twice/t\"\n", 3);
  tree.add("other.go", "package main\nimport \"corp/twice/t\"\n", 4);
  auto r = resolve(tree);
  EXPECT_EQ(r.imports, (V{"app.go -> util/u.go go.module-path@1 2:9", "use.go -> t/t.go go.module-path@1 2:9"}));
  EXPECT_EQ(r.externals, V{"other.go: corp/twice/t"});
}

}  // namespace
}  // namespace tiravelon::code
