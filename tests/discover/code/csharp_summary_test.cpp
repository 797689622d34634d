// The summary of a C# file: namespaces, usings, declared types and extension methods, name
// references and handled messages; and the project-file text helpers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "csharp_support.hpp"
#include "discover/code/csharp_summary.hpp"

namespace tiravelon::csharp {
namespace {

using namespace testing;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

TEST(CSharpSummary, NamespacesBlockAndFileScoped) {
  const char* nested = "namespace A { namespace B.C { class D { class E {} } } }\n";
  Summary s = summary_of(nested);
  // Ends are exclusive: the last brace of A is character 56, so its end prints as column 57, and
  // B.C closes at character 54. The name of the inner entry is joined from its parents by
  // `full_name`.
  EXPECT_THAT(namespaces(s, nested), ElementsAre("A 1:1-1:57", "A.B.C 1:15-1:55"));
  // E, declared inside D, gets no entry: the list holds the outermost types.
  EXPECT_THAT(pairs(s, s.types), ElementsAre("A.B.C.D"));

  const char* scoped = "namespace A;\nusing X;\nclass C {}\n";
  s = summary_of(scoped);
  // A file-scoped namespace runs to the end of the text, final line feed included, which the
  // helper prints as `eof`.
  EXPECT_THAT(namespaces(s, scoped), ElementsAre("A 1:1-eof"));
  // The number after `in` is the index of the enclosing namespace entry, so a using after
  // `namespace A;` belongs to entry 0 and not to the whole file.
  EXPECT_THAT(usings(s), ElementsAre("X in 0"));
  EXPECT_THAT(pairs(s, s.types), ElementsAre("A.C"));

  // White space inside a dotted name goes; the items after a file-scoped declaration are walked
  // last to first.
  const char* spaced = "namespace Shop . Orders;\nclass A { X x; }\nclass B { Y y; }\n";
  s = summary_of(spaced);
  EXPECT_THAT(namespaces(s, spaced), ElementsAre("Shop.Orders 1:1-eof"));
  EXPECT_THAT(pairs(s, s.types), ElementsAre("Shop.Orders.B", "Shop.Orders.A"));
  EXPECT_THAT(refs(s), ElementsAre("Y", "X"));
}

// Each nested declaration keeps its own name and its enclosing entry, so the summary of deep
// nesting grows with the text, not with the square of the depth.
TEST(CSharpSummary, DeepNestingKeepsOwnNamesOnly) {
  // Deep enough that storing a full name per entry would show: the innermost path alone, 5000
  // letters joined by dots, has 9999 characters. The fields are therefore compared directly,
  // without the helpers that build full names.
  constexpr int DEPTH = 5000;
  std::string text;
  for (int i = 0; i < DEPTH; ++i) text += "namespace A { ";
  text += "class C {} ";
  for (int i = 0; i < DEPTH; ++i) text += "} ";
  Summary s = summary_of(text);
  ASSERT_EQ(s.namespaces.size(), static_cast<size_t>(DEPTH));
  for (int i = 0; i < DEPTH; ++i) {
    EXPECT_EQ(s.namespaces[i].name, "A");
    // The outermost entry has parent -1, which stands for the global namespace; every other entry
    // points at the one opened just before it.
    EXPECT_EQ(s.namespaces[i].parent, i - 1);
  }
  ASSERT_EQ(s.types.size(), 1u);
  // The class hangs on the innermost namespace, the last index, and its name carries no prefix.
  EXPECT_EQ(s.types[0], (Declared{DEPTH - 1, "C"}));
}

TEST(CSharpSummary, Usings) {
  const char* text =
      "global using static System.Math;\n"
      "using Json = global::System.Text.Json;\n"
      "global using Shop.Common;\n"
      "using L = Shop.Box<int>;\n"
      "using System . Linq;\n"
      "namespace Outer {\n"
      "  using Inner.Things;\n"
      "  using static Shop.Tools;\n"
      "}\n";
  // The alias target loses its `global::` prefix but keeps type arguments, and the blanks around
  // dots go. The usings inside the block carry index 0 of `Outer`, while those above it carry no
  // scope.
  EXPECT_THAT(usings(summary_of(text)),
              ElementsAre("global static System.Math", "Json=System.Text.Json", "global Shop.Common",
                          "L=Shop.Box<int>", "System.Linq", "Inner.Things in 0", "static Shop.Tools in 0"));
}

TEST(CSharpSummary, TypeDeclarations) {
  const char* text =
      "namespace Shop.Billing;\n"
      "public record Invoice(string Id, decimal Total);\n"
      "public record struct Money(decimal Amount);\n"
      "public readonly record struct Rate(decimal Value) { public record Nested; }\n"
      "public partial class Ledger { class Inner {} }\n"
      "public partial class Ledger { }\n"
      "interface IClock {}\n"
      "enum State { Open, Paid }\n"
      "delegate void Changed(Invoice invoice);\n"
      "struct Point {}\n";
  Summary s = summary_of(text);
  // The order is reversed because the declarations follow a file-scoped namespace. Both parts of
  // the partial `Ledger` stay as separate entries, so the list isn't free of duplicates, and the
  // nested `Nested` and `Inner` are left out.
  EXPECT_THAT(pairs(s, s.types), ElementsAre("Shop.Billing.Point", "Shop.Billing.Changed", "Shop.Billing.State",
                                          "Shop.Billing.IClock", "Shop.Billing.Ledger", "Shop.Billing.Ledger",
                                          "Shop.Billing.Rate", "Shop.Billing.Money", "Shop.Billing.Invoice"));
}

TEST(CSharpSummary, TopLevelStatementsDeclareProgram) {
  auto pairs_of_types = [](std::string_view text) {
    Summary s = summary_of(text);
    return pairs(s, s.types);
  };
  // Top-level statements count as a declaration of `Program` in the global namespace, hence no
  // prefix.
  EXPECT_THAT(pairs_of_types("var x = 1;\nSystem.Console.WriteLine(x);\n"), ElementsAre("Program"));
  // Statements after a file-scoped namespace declare no `Program`, neither in A nor globally.
  EXPECT_THAT(pairs_of_types("namespace A;\nSystem.Console.WriteLine(1);\n"), IsEmpty());
  // Usings before the statements don't matter, and types declared after them are still listed.
  EXPECT_THAT(pairs_of_types("using X;\nvar a = 1;\nrecord R(int A);\n"), ElementsAre("Program", "R"));
}

TEST(CSharpSummary, ExtensionMethodsAndHandlers) {
  const char* text =
      "namespace Shop.Linq {\n"
      "  static class Ext {\n"
      "    public static int Twice(this int x) => x * 2;\n"
      "    public static int Plain(int x) => x;\n"
      "    public int NotStatic(this int x) => x;\n"
      "  }\n"
      "  class H : IRequestHandler<Ping, string>, MediatR.INotificationHandler<Shop.Events.Paid>,\n"
      "            IRequestHandler<List<int>, int>, IOther<Pong> {}\n"
      "}\n";
  Summary s = summary_of(text);
  // An extension method needs both `static` and a `this` parameter: `Plain` lacks the second and
  // `NotStatic` the first. It is recorded under the namespace without its class `Ext`, since a
  // using of the namespace is what brings it into reach.
  EXPECT_THAT(pairs(s, s.extensions), ElementsAre("Shop.Linq.Twice"));
  // Two of the four base types count. `IOther` is no handler interface, and the message
  // `List<int>` is itself generic, so it gives no entry.
  ASSERT_EQ(s.handlers.size(), 2u);
  EXPECT_EQ(s.handlers[0].first, "Ping");
  EXPECT_EQ(at(text, s.handlers[0].second), "7:29");
  // Qualifiers are dropped on both sides: `MediatR.` doesn't hide the interface, and
  // `Shop.Events.Paid` is kept as its last part.
  EXPECT_EQ(s.handlers[1].first, "Paid");
  EXPECT_THAT(s.smells, IsEmpty());
}

TEST(CSharpSummary, References) {
  // Lists are compared whole, so order and repeats count. In `Foo.Bar.Baz()` the head is a
  // receiver (`Foo*`), then each member comes twice: plain (`.Bar`) and with the chain before it
  // (`Foo|Bar`). A parameter or field such as `order` gives no reference of its own but still
  // qualifies its member (`order|Total`). After `?.`, on a generic call, and for the first member
  // after a `global::` name, just the plain member stays.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"[Obsolete] class C {}", {"@Obsolete"}},
      {"[System.Obsolete] class C {}", {"System", "System|@Obsolete"}},
      {"class C { A.B.C f; }", {"A", "A|B", "A.B|C"}},
      {"class C { void M() { Foo.Bar.Baz(); } }", {"Foo*", ".Bar", "Foo|Bar", ".Baz", "Foo.Bar|Baz"}},
      {"class C { void M() { global::Foo.Bar(); } }", {"global", "Foo", ".Bar"}},
      {"class C { void M() { global::A.B.C(); } }", {"global", "A", ".B", ".C", "A.B|C"}},
      {"class C { void M() { a?.B(); x.Run<int>(); } }", {"a", ".B", "x*", ".Run"}},
      {"class C { void M() { @class.Go(); } }", {"class*", ".Go", "class|Go"}},
      {"class C { void M() { x = 1; Foo(out var y); } }", {"Foo"}},
      {"class C { void M(Order order) { var t = order.Total; } }", {"Order", ".Total", "order|Total"}},
      {"class C { int list; int M() => list.Count; }", {".Count", "list|Count"}},
      {"class C { int M(params int[] xs) => xs.Length; int this[params int[] ys] => ys.Length; }",
       {".Length", "xs|Length", ".Length", "ys|Length"}},
      {"class C : Base<Item>, IThing { }", {"Base", "Item", "IThing"}},
      {"class C { void M() { var s = nameof(Order); var t = typeof(Invoice); } }", {"nameof", "Order", "Invoice"}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(refs(summary_of(text)), want) << text;
}

TEST(CSharpSummary, LongChainsKeepNoLongQualifiers) {
  // Each member of `a.a.a…` names itself inside the chain before it, and each part of a long
  // qualified name inside the parts before it; past a few hundred bytes of qualifier (no name
  // space or type path is that long) only the plain references stay (a member reference for each
  // member), so the summary grows with the chain, not with its square.
  constexpr size_t PARTS = 20'000;
  // The chain has 39,999 characters. If each member stored everything before it, the qualifiers
  // would add up to 19,999 squared, about 400 million bytes.
  std::string chain = "a";
  for (size_t i = 1; i < PARTS; ++i) chain += ".a";
  // The number is the least count of unqualified references: one per part in an expression, but
  // one for a type name, whose later parts appear with a qualifier.
  const std::pair<std::string, size_t> cases[] = {
      {"class C { void M() { var x = " + chain + "; } }", PARTS},
      {"class C { " + chain + " f; }", 1},
  };
  for (const auto& [text, plain] : cases) {
    Summary s = summary_of(text);
    size_t qualified = 0, qualifier_bytes = 0;
    for (const Ref& r : s.refs) {
      if (r.qualifier.empty()) continue;
      ++qualified;
      qualifier_bytes += r.qualifier.size();
      EXPECT_LE(r.qualifier.size(), 256u);
    }
    EXPECT_GE(s.refs.size() - qualified, plain) << text.substr(0, 40);
    // A qualifier of k parts has 2k - 1 bytes, so 128 different ones fit under the limit of 256,
    // and together they take 128 * 128 = 16,384 bytes. The lower bound shows that short qualifiers
    // are still kept, the upper one that the long ones are gone.
    EXPECT_GT(qualified, 100u);
    EXPECT_LT(qualifier_bytes, 64u * 1024);
  }
  // A short chain keeps every qualifier.
  EXPECT_EQ(refs(summary_of("class C { void M() { a.b.c.d(); } }")),
            (std::vector<std::string>{"a*", ".b", "a|b", ".c", "a.b|c", ".d", "a.b.c|d"}));
}

TEST(CSharpSummary, DeclaredNamesAreNoReferences) {
  const char* text =
      "namespace N.M;\n"
      "using X = Y;\n"
      "class C<T> : IFoo {\n"
      "  enum E { Member }\n"
      "  event System.EventHandler Changed { add {} remove {} }\n"
      "  C() {}\n"
      "  ~C() {}\n"
      "  int Prop { get; set; }\n"
      "  void IFoo.Bar() {}\n"
      "  void M(int p, (int first, int second) pair) {\n"
      "    int local = 0;\n"
      "    foreach (var item in items) {}\n"
      "    try {} catch (Ex err) {}\n"
      "    void Inner() {}\n"
      "    Call(named: 1);\n"
      "    if (o is Shape { Width: var w } shape) {}\n"
      "    if (o is Shape s2) {}\n"
      "    var (d1, d2) = (1, 2);\n"
      "    var q = from a in xs let b = a join c in ys on a equals c into g select new { Label = b } into r select 0;\n"
      "    again: goto again;\n"
      "  }\n"
      "}\n";
  std::vector<std::string> got = refs(summary_of(text));
  // The match is on the exact described text, so it looks for a plain, unmarked reference; an
  // entry such as `.Bar` would not match `Bar`. The query names g and r are here because nothing
  // reads them after `into`.
  for (const char* declared : {"N", "M", "X", "C", "T", "E", "Member", "Changed", "Prop", "Bar", "p",
                               "first", "second", "pair", "local", "item", "err", "Inner", "named", "Width",
                               "w", "shape", "s2", "d1", "d2", "q", "g", "Label", "r", "again"}) {
    EXPECT_THAT(got, Not(Contains(std::string(declared)))) << declared;
  }
  // The query variables a, b and c are declared in the text too, but later clauses read them, and
  // such a read counts as a reference.
  for (const char* used : {"IFoo", "Ex", "Call", "Shape", "o", "items", "xs", "ys", "a", "b", "c"}) {
    EXPECT_THAT(got, Contains(std::string(used))) << used;
  }
}

TEST(ProjectText, Includes) {
  const char* text =
      "<Project>\n"
      "  <ItemGroup>\n"
      "    <Using Include=\"A.B\" />\n"
      "    <Using Include=\"C\" Alias=\"D\" />\n"
      "    <Using Include=\"S\" Static=\"true\" />\n"
      "    <UsingTask Include=\"E\" />\n"
      "    <Compile Include=\"..\\x.cs\" />\n"
      "    <Compile Remove=\"y.cs\" />\n"
      "    <Compile\n      Include=\"z.cs\"/>\n"
      "    <Compile Include=\"broken />\n"
      "  </ItemGroup>\n"
      "</Project>\n";
  // A `Using` with `Alias` or `Static` is left out, since it doesn't import a plain namespace, and
  // `UsingTask` must not match by its first letters.
  EXPECT_THAT(includes(text, "Using"), ElementsAre("A.B"));
  // Backslashes become slashes, and a line break before `Include` is accepted. `Remove` gives
  // nothing, nor does the value whose closing quote is missing.
  EXPECT_THAT(includes(text, "Compile"), ElementsAre("../x.cs", "z.cs"));
  EXPECT_THAT(includes(text, "ProjectReference"), IsEmpty());
  // A tag cut off by the end of the text ends the search without a result.
  EXPECT_THAT(includes("<Compile", "Compile"), IsEmpty());
}

TEST(ProjectText, Join) {
  // Only the relative part is normalised: the doubled slash in the folder `a//b` stays. Each `..`
  // takes one folder away, so `src/App` with `../Lib/Lib.csproj` drops `App`; a `..` with nothing
  // left to take is ignored, as in `../../b` from `a`. An empty relative path gives the folder
  // back without a trailing slash.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"", "a/./b/../c", "a/c"},
      {"a", "../../b", "b"},
      {"src/App", "../Lib/Lib.csproj", "src/Lib/Lib.csproj"},
      {"a//b", "c", "a//b/c"},
      {"a", "", "a"},
  };
  for (const auto& [folder, relative, want] : cases) EXPECT_EQ(join(folder, relative), want) << folder << " + " << relative;
}

}  // namespace
}  // namespace tiravelon::csharp
