// Java package, import and name facts.
#include <gtest/gtest.h>

#include "discover/code/java.hpp"
#include "support.hpp"
#include "../parsed.hpp"

namespace tiravelon::code {
namespace {

using testing::facts;
using V = std::vector<std::string>;

// Positions are one-based line:column pairs that point at the imported name, not at the keyword.
// The static import therefore sits at column 15, after the 14 characters of "import static ", and
// a plain one at column 8. The names line closes the list even when all three of its parts are
// empty.
TEST(JavaFacts, PackageAndImportsThenNames) {
  EXPECT_EQ(facts(Lang::java,
                  "package com.acme.app;\nimport java.util.List;\nimport static org.junit.Assert.assertEquals;\n"),
            (V{"package com.acme.app", "import java.util.List 2:8", "import org.junit.Assert.assertEquals 3:15",
               "names used=[] top=[] local=[]"}));
}

// In the names line, used holds each outside name once, at its first position: two fields of type
// B give only B@1:11, and C.X.call() gives only C. Lower-case receivers such as list are left out.
// Type parameters count as local, yet T is still listed as used. top follows source order, while
// local is sorted and includes nested types.
TEST(JavaFacts, Table) {
  struct Case {
    const char* text;
    V expected;
  } cases[] = {
      {"import java.util.*;", {"wildcard java.util", "names used=[] top=[] local=[]"}},
      {"import static java.lang.Math.*;", {"names used=[] top=[] local=[]"}},
      {"import java.util\n    .List;", {"import java.util.List 1:8", "names used=[] top=[] local=[]"}},
      {"@Deprecated package p.q;", {"package p.q", "names used=[] top=[] local=[]"}},
      {"class Foo<T extends Bar> {}", {"names used=[Bar@1:21] top=[Foo] local=[Foo,T]"}},
      {"class Foo<T> { T get() { return null; } }", {"names used=[T@1:16] top=[Foo] local=[Foo,T]"}},
      {"class A { Map.Entry<String, Integer> e; }",
       {"names used=[Map@1:11,String@1:21,Integer@1:29] top=[A] local=[A]"}},
      {"class A { void f() { list.add(x); Collections.sort(list); Runnable r = Util::parse; } }",
       {"names used=[Collections@1:35,Runnable@1:59,Util@1:72] top=[A] local=[A]"}},
      {"@Entity class A {}\n@javax.persistence.Table class B {}",
       {"names used=[Entity@1:2] top=[A,B] local=[A,B]"}},
      {"class A { B x; B y; Y.Z z; void f() { C.X.call(); } }",
       {"names used=[B@1:11,Y@1:21,C@1:39] top=[A] local=[A]"}},
      {"class Outer { class Inner {} interface I {} }\nenum E { X }\nrecord R(int a) {}\n@interface Ann {}",
       {"names used=[] top=[Outer,E,R,Ann] local=[Ann,E,I,Inner,Outer,R]"}},
      {"import a.b.Only;\nclass A extends Base {}", {"import a.b.Only 1:8", "names used=[Base@2:17] top=[A] local=[A]"}},
      {"class A { void f() { int x = MAX.value; } }", {"names used=[MAX@1:30] top=[A] local=[A]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(facts(Lang::java, c.text), c.expected) << c.text;
}

// N is nested in A, so it is not a top name; the others come back in source order.
TEST(JavaFacts, TopNamesReader) {
  ParserPool pool;
  std::string text = "class A { class N {} }\ninterface B {}\nenum C {}";
  auto tree = tiravelon::testing::parsed(pool.parser(Lang::java), text);
  // Stops the test here, because the next line dereferences the tree.
  ASSERT_TRUE(tree);
  EXPECT_EQ(java_top_names(tree->root(), text), (std::vector<std::string_view>{"A", "B", "C"}));
}

}  // namespace
}  // namespace tiravelon::code
