// Python imports to modules and packages: project roots and their "src", the folder above the
// topmost package, namespace packages, relative levels and from-imports of submodules.
#include <gtest/gtest.h>

#include "resolve_support.hpp"

namespace tiravelon::code {
namespace {

using testing::imports_of;
using testing::resolve;
using testing::Tree;
using V = std::vector<std::string>;

// The folder with the marker file is the first root: for svc/app/main.py the module a.b is looked
// up as svc/a/b.py before svc/src/a/b.py, and both exist in the first tree.
TEST(ResolvePython, ProjectRootThenItsSrc) {
  Tree first{{"svc/pyproject.toml", ""},
             {"svc/app/main.py", "import a.b\n"},
             {"svc/a/b.py", ""},
             {"svc/src/a/b.py", ""}};
  EXPECT_EQ(imports_of(first), V{"svc/app/main.py -> svc/a/b.py python.module-path@1 1:8"});

  // With nothing under svc/a the search moves on to src, where the module is a folder and its
  // __init__.py stands for it.
  Tree package_in_src{{"svc/pyproject.toml", ""},
                      {"svc/app/main.py", "import a.b\n"},
                      {"svc/src/a/b/__init__.py", ""}};
  EXPECT_EQ(imports_of(package_in_src),
            V{"svc/app/main.py -> svc/src/a/b/__init__.py python.module-path@1 1:8"});

  Tree src_layout{{"proj/setup.cfg", ""},
                  {"proj/src/pkg/__init__.py", ""},
                  {"proj/src/pkg/other.py", "import os\nimport pkg.mod\n"},
                  {"proj/src/pkg/mod.py", ""}};
  auto r = resolve(src_layout);
  // proj/pkg/mod.py does not exist, so the hit comes from proj/src. The module os is in neither
  // place and becomes an external name.
  EXPECT_EQ(r.imports, V{"proj/src/pkg/other.py -> proj/src/pkg/mod.py python.module-path@1 2:8"});
  EXPECT_EQ(r.externals, V{"proj/src/pkg/other.py: os"});

  // A marker at the top of the repository: the top folder, then "src".
  Tree top{{"requirements-dev.txt", ""}, {"tools/run.py", "import lib.x\n"}, {"src/lib/x.py", ""}};
  // requirements-dev.txt is enough to mark a project, as pyproject.toml and setup.cfg are.
  EXPECT_EQ(imports_of(top), V{"tools/run.py -> src/lib/x.py python.module-path@1 1:8"});
}

// From lib/pkg/sub/mod.py the walk goes up while folders hold an __init__.py: sub and pkg do, lib
// does not. That makes lib the root, and pkg.util becomes lib/pkg/util.py.
TEST(ResolvePython, WithoutProjectRootTheFolderAboveTheTopmostPackage) {
  Tree tree{{"lib/pkg/__init__.py", ""},
            {"lib/pkg/sub/__init__.py", ""},
            {"lib/pkg/sub/mod.py", "from pkg.util import helper\n"},
            {"lib/pkg/util.py", ""}};
  EXPECT_EQ(imports_of(tree), V{"lib/pkg/sub/mod.py -> lib/pkg/util.py python.module-path@1 1:6"});

  // Every folder up to the top is a package: the root is the top folder.
  Tree all_packages{{"__init__.py", ""}, {"a/__init__.py", ""}, {"a/m.py", "import a.n\n"}, {"a/n.py", ""}};
  EXPECT_EQ(imports_of(all_packages), V{"a/m.py -> a/n.py python.module-path@1 1:8"});
}

// Neither ns nor ns/plugins has an __init__.py. The from-import therefore has no package file to
// link, only the submodule other.py, and its position is that of the module name, not of `other`.
TEST(ResolvePython, NamespacePackagesNeedNoInitFile) {
  Tree tree{{"pyproject.toml", ""},
            {"app/main.py", "import ns.plugins.mod\nfrom ns.plugins import other\n"},
            {"ns/plugins/mod.py", ""},
            {"ns/plugins/other.py", ""}};
  EXPECT_EQ(imports_of(tree), (V{"app/main.py -> ns/plugins/mod.py python.module-path@1 1:8",
                                 "app/main.py -> ns/plugins/other.py python.module-path@1 2:6"}));
}

// One dot means the importer's own folder and each further dot climbs one folder. These edges
// carry no rule id, shown as "-".
TEST(ResolvePython, RelativeLevels) {
  struct Case {
    Tree tree;
    V expected;
  };
  // In the first case x.py beats the package folder x. In the second the submodule x is found, so
  // a/b/__init__.py is not linked; in the third there is no x and that file is the answer. The
  // last two climb above the top folder (three dots from a/, two from the top) and give nothing,
  // although z.py and __init__.py wait at the top.
  const Case cases[] = {
      {{{"a/b/c.py", "from . import x\n"}, {"a/b/x.py", ""}, {"a/b/x/__init__.py", ""}},
       {"a/b/c.py -> a/b/x.py - 1:6"}},
      {{{"a/b/c.py", "from . import x\n"}, {"a/b/x/__init__.py", ""}, {"a/b/__init__.py", ""}},
       {"a/b/c.py -> a/b/x/__init__.py - 1:6"}},
      {{{"a/b/c.py", "from . import x\n"}, {"a/b/__init__.py", ""}}, {"a/b/c.py -> a/b/__init__.py - 1:6"}},
      {{{"a/b/c.py", "from ..m import y\n"}, {"a/m.py", ""}}, {"a/b/c.py -> a/m.py - 1:6"}},
      {{{"a/c.py", "from .. import z\n"}, {"z.py", ""}}, {"a/c.py -> z.py - 1:6"}},
      {{{"a/c.py", "from ... import z\n"}, {"z.py", ""}, {"__init__.py", ""}}, {}},
      {{{"c.py", "from .. import z\n"}, {"z.py", ""}, {"__init__.py", ""}}, {}},
  };
  // The failure message prints the first file's text, so the importing file has to come first in
  // each tree.
  for (const Case& c : cases) EXPECT_EQ(imports_of(c.tree), c.expected) << c.tree.files.front().text;
}

// Both names are submodules, so the package's own __init__.py gets no edge.
TEST(ResolvePython, FromImportsOfSubmodulesAndNames) {
  Tree both{{"pkg/__init__.py", ""}, {"pkg/a.py", ""}, {"pkg/b.py", ""}, {"main.py", "from pkg import a, b\n"}};
  EXPECT_EQ(imports_of(both), (V{"main.py -> pkg/a.py python.module-path@1 1:6",
                                 "main.py -> pkg/b.py python.module-path@1 1:6"}));

  // b is a name of the package: the package's own file joins, in file-index order.
  Tree one{{"pkg/__init__.py", ""}, {"pkg/a.py", ""}, {"main.py", "from pkg import a, b, a\n"}};
  // The repeated `a` in the import list yields a single record.
  EXPECT_EQ(imports_of(one), (V{"main.py -> pkg/__init__.py python.module-path@1 1:6",
                                "main.py -> pkg/a.py python.module-path@1 1:6"}));
}

// A package that imports itself gives neither an edge nor an external name. An absolute miss is
// reported by its first segment, numpy for numpy.linalg, while the relative miss .missing is not
// reported at all.
TEST(ResolvePython, UnresolvedAndSelfImports) {
  Tree tree{{"pkg/__init__.py", "import pkg\n"},
            {"pkg/m.py", "import numpy.linalg\nfrom .missing import x\nfrom requests import get\n"}};
  auto r = resolve(tree);
  EXPECT_EQ(r.imports, V{});
  EXPECT_EQ(r.externals, (V{"pkg/m.py: numpy", "pkg/m.py: requests"}));
}

// The module exists, but only in repository 1, so for the importer in repository 0 it counts as
// external.
TEST(ResolvePython, NeverCrossesRepositories) {
  Tree tree;
  tree.add("pyproject.toml", "", 0).add("app.py", "import shared.util\n", 0);
  tree.add("shared/util.py", "", 1);
  auto r = resolve(tree);
  EXPECT_EQ(r.imports, V{});
  EXPECT_EQ(r.externals, V{"app.py: shared"});
}

}  // namespace
}  // namespace tiravelon::code
