// Java imports and names to declaring files: single-type imports by the longest package prefix,
// same-package names, on-demand imports, and the repository preference for ambiguous names.
#include <gtest/gtest.h>

#include "resolve_support.hpp"

namespace tiravelon::code {
namespace {

using testing::imports_of;
using testing::resolve;
using testing::Tree;
using V = std::vector<std::string>;

// An imported name is cut from the right until a package that the tree declares is left, and the
// next segment is then the type. For com.acme.model.Outer.Inner the package is com.acme.model and
// the type Outer, so the edge goes to Outer.java. The static import loses its member trim in the
// same way.
TEST(ResolveJava, SingleTypeImportsThroughSourceRoots) {
  Tree tree{{"svc/src/main/java/com/acme/App.java",
             "package com.acme;\n"
             "import com.acme.util.Strings;\n"
             "import com.acme.model.Outer.Inner;\n"
             "import static com.acme.util.Strings.trim;\n"
             "import java.util.List;\n"
             "import static org.junit.Assert.assertEquals;\n"
             "import Foo;\n"
             "public class App { Strings s; Inner i; List<String> l; }\n"},
            {"svc/src/main/java/com/acme/util/Strings.java", "package com.acme.util;\npublic final class Strings {}\n"},
            {"svc/src/main/java/com/acme/model/Outer.java",
             "package com.acme.model;\npublic class Outer { public static class Inner {} }\n"}};
  auto r = resolve(tree);
  // Positions point at the first character of the imported name: column 8 after "import ", column
  // 15 after "import static ". The later uses of Strings and Inner in the class body add no second
  // record.
  EXPECT_EQ(r.imports,
            (V{"svc/src/main/java/com/acme/App.java -> svc/src/main/java/com/acme/util/Strings.java java.package-type@1 2:8",
               "svc/src/main/java/com/acme/App.java -> svc/src/main/java/com/acme/model/Outer.java java.package-type@1 3:8",
               "svc/src/main/java/com/acme/App.java -> svc/src/main/java/com/acme/util/Strings.java java.package-type@1 4:15"}));
  // An external name keeps at most two leading segments, so java.util.List becomes java.util. The
  // names come out sorted, with Foo first although it is imported last.
  EXPECT_EQ(r.externals, (V{"svc/src/main/java/com/acme/App.java: Foo",
                            "svc/src/main/java/com/acme/App.java: java.util",
                            "svc/src/main/java/com/acme/App.java: org.junit"}));
}

// The explicit import of lib.Bar claims the name Bar, so p/Bar.java gets no edge even though it
// shares the package. Widget is offered by both q and r and links to neither. Local is the nested
// class, which hides the one in r/Parts.java.
TEST(ResolveJava, SamePackageAndOnDemandNames) {
  Tree tree{{"p/Main.java",
             "package p;\nimport lib.Bar;\nimport q.*;\nimport r.*;\n"
             "class Main<T> { Helper h; Bar b; Widget w; Gadget g; Local l; T t; class Local {} }\n"},
            {"p/Helper.java", "package p;\nclass Helper {}\n"},
            {"p/Bar.java", "package p;\nclass Bar {}\n"},
            {"q/Widget.java", "package q;\npublic class Widget {}\n"},
            {"r/Widget.java", "package r;\npublic class Widget {}\n"},
            {"r/Parts.java", "package r;\npublic class Gadget {}\nclass Local {}\n"}};
  auto r = resolve(tree);
  // Gadget is found by its declaration, since no file carries its name.
  EXPECT_EQ(r.imports, (V{"p/Main.java -> p/Helper.java java.same-package@1 5:17",
                          "p/Main.java -> r/Parts.java java.on-demand-import@1 5:44"}));
  EXPECT_EQ(r.externals, V{"p/Main.java: lib.Bar"});
}

// one/App.java has a.Util in its own repository and takes that one. three/App.java sees two
// candidates, both in other repositories, and gets no edge. Dup is declared twice within package
// b, so the reference from User.java is dropped too.
TEST(ResolveJava, AmbiguityAndRepositories) {
  Tree tree;
  tree.add("one/a/Util.java", "package a;\npublic class Util {}\n", 0);
  tree.add("one/App.java", "import a.Util;\nclass App {}\n", 0);
  tree.add("two/a/Util.java", "package a;\npublic class Util {}\n", 1);
  tree.add("three/App.java", "import a.Util;\nclass App {}\n", 2);
  tree.add("one/b/Dup.java", "package b;\nclass Dup {}\n", 0);
  tree.add("one/b/Dup2.java", "package b;\nclass Dup {}\n", 0);
  tree.add("one/b/User.java", "package b;\nclass User { Dup d; User u; }\n", 0);
  tree.add("one/Self.java", "import Self;\nclass Self {}\n", 0);
  auto r = resolve(tree);
  EXPECT_EQ(r.imports, V{"one/App.java -> one/a/Util.java java.package-type@1 1:8"});
  // A name found but ambiguous gives no external name; a lone segment always does.
  EXPECT_EQ(r.externals, V{"one/Self.java: Self"});
}

TEST(ResolveJava, DefaultPackageAndFileNames) {
  Tree tree{{"Shapes.java", "class Circle {}\n"},
            {"Readme.JAVA", "class Doc {}\n"},
            {"Main.java", "class Main { Shapes s; Circle c; Readme r; }\n"}};
  EXPECT_EQ(imports_of(tree), (V{"Main.java -> Shapes.java java.same-package@1 1:14",
                                 "Main.java -> Shapes.java java.same-package@1 1:24"}));
}

}  // namespace
}  // namespace tiravelon::code
