// Which files declare what one C# name occurrence denotes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "csharp_support.hpp"
#include "discover/code/csharp_lookup.hpp"

namespace tiravelon::csharp {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Declarations of other files: (namespace, type, entry index); their namespaces are declared, as
// those of every file are, and so are `namespaces`.
struct World {
  std::vector<std::tuple<std::string, std::string, size_t>> types{};
  std::vector<std::tuple<std::string, std::string, size_t>> extensions{};
  std::vector<std::string> namespaces{};
  std::vector<UsingKind> globals{};

  NamespaceTree tree{};
  TypeIndex type_index{};
  ExtensionIndex extension_index{};
  std::vector<NamespaceTree::Id> nodes{};  // of the searching file's own entries

  /// Declares everything, then the namespaces of the searching file's summary `s`.
  void build(const Summary& s) {
    tree = NamespaceTree();
    type_index.clear();
    extension_index.clear();
    auto declared = [&](const std::string& ns) { return ns.empty() ? NamespaceTree::GLOBAL : tree.declare(NamespaceTree::NONE, ns); };
    for (const auto& [ns, name, e] : types) type_index[{declared(ns), name}].push_back(e);
    for (const auto& [ns, name, e] : extensions) extension_index[name].emplace_back(declared(ns), e);
    for (const std::string& n : namespaces) declared(n);
    nodes = declare_namespaces(tree, s);
  }

  Lookup lookup(const Summary& s) const { return Lookup{s, nodes, tree, type_index, extension_index, globals}; }
};

// The entries found for the reference `ref` (qualifier|name, as the summary describes it) that
// occurs at the first "@" of `text`, the "@" removed before parsing.
std::vector<size_t> find_at(World& w, std::string text, const Ref& ref) {
  size_t marker = text.find('@');
  text.erase(marker, 1);
  Summary s = summary_of(text);
  w.build(s);
  Ref r = ref;
  r.offset = static_cast<uint32_t>(marker);
  return w.lookup(s).find(r);
}

Ref plain(std::string name, std::string qualifier = "") { return Ref{std::move(name), std::move(qualifier), 0, false, RefKind::plain}; }

// Names join as the summary spells them: after the enclosing name and a '.', alone after an empty
// one; every dotted prefix of a declared name is known.
TEST(NamespaceTree, NamesPrefixesAndTheEmptyName) {
  using Id = NamespaceTree::Id;
  NamespaceTree tree;
  EXPECT_FALSE(tree.known(NamespaceTree::GLOBAL));
  Id ab = tree.declare(NamespaceTree::NONE, "A.B");
  Id abc = tree.declare(ab, "C");
  EXPECT_EQ(tree.name(abc), "A.B.C");
  EXPECT_EQ(tree.find(NamespaceTree::NONE, "A.B.C"), abc);
  EXPECT_EQ(tree.find(ab, "C"), abc);
  EXPECT_EQ(tree.prefix(abc), ab);
  EXPECT_EQ(tree.name(tree.prefix(ab)), "A");
  EXPECT_EQ(tree.prefix(tree.prefix(ab)), NamespaceTree::NONE);
  EXPECT_TRUE(tree.known(tree.find(NamespaceTree::NONE, "A")));
  EXPECT_EQ(tree.find(NamespaceTree::NONE, "A.X"), NamespaceTree::NONE);
  EXPECT_FALSE(tree.known(NamespaceTree::NONE));
  // An empty name is the global namespace, and a name inside it stands alone.
  EXPECT_EQ(tree.declare(NamespaceTree::NONE, ""), NamespaceTree::GLOBAL);
  EXPECT_TRUE(tree.known(NamespaceTree::GLOBAL));
  EXPECT_EQ(tree.declare(NamespaceTree::GLOBAL, "A.B"), ab);
  // A leading '.' keeps an empty first segment: ".D" is no "D", and its prefix is the empty name.
  Id dot_d = tree.declare(NamespaceTree::NONE, ".D");
  EXPECT_EQ(tree.name(dot_d), ".D");
  EXPECT_EQ(tree.find(NamespaceTree::NONE, "D"), NamespaceTree::NONE);
  EXPECT_EQ(tree.prefix(dot_d), NamespaceTree::GLOBAL);
}

TEST(CSharpLookup, LevelsInnermostFirst) {
  std::string text =
      "using System;\n"
      "namespace Shop.Orders { using Shop.Common; class A { int x; } }\n"
      "namespace Shop.Orders { class B { } }\n";
  Summary s = summary_of(text);
  World w{.namespaces = {"System", "Shop.Common", "Project.Wide"}};
  w.globals = {UsingKind{UsingKind::Tag::namespace_, "", "Project.Wide"},
               UsingKind{UsingKind::Tag::alias, "J", "Ignored.Here"}};
  w.build(s);
  Lookup lookup = w.lookup(s);
  auto show = [&](const std::vector<Level>& levels) {
    std::vector<std::string> out;
    for (const Level& l : levels) {
      std::string line;
      for (NamespaceTree::Id n : l) {
        std::string name = n == NamespaceTree::GLOBAL ? "<global>" : n == NamespaceTree::NONE ? "?" : w.tree.name(n);
        line += (line.empty() ? "" : ",") + name;
      }
      out.push_back(line);
    }
    return out;
  };
  auto inside_a = static_cast<uint32_t>(text.find("int x"));
  EXPECT_THAT(show(lookup.levels(inside_a)),
              ElementsAre("Shop.Orders,Shop.Common", "Shop", "<global>", "System,Project.Wide"));
  // A sibling block does not see the first block's using.
  auto inside_b = static_cast<uint32_t>(text.find("class B"));
  EXPECT_THAT(show(lookup.levels(inside_b)), ElementsAre("Shop.Orders", "Shop", "<global>", "System,Project.Wide"));
  EXPECT_THAT(show(lookup.levels(0)), ElementsAre("<global>", "System,Project.Wide"));
}

TEST(CSharpLookup, SimpleNames) {
  {
    // The enclosing namespace wins over a namespace opened by a using.
    World w{.types = {{"Shop.Orders", "Order", 1}, {"Shop.Legacy", "Order", 2}}};
    EXPECT_THAT(find_at(w, "using Shop.Legacy;\nnamespace Shop.Orders { class C { @Order o; } }", plain("Order")), ElementsAre(1));
  }
  {
    // Two namespaces of one level: both files.
    World w{.types = {{"A", "Order", 1}, {"B", "Order", 2}}};
    EXPECT_THAT(find_at(w, "using A;\nusing B;\nclass C { @Order o; }", plain("Order")), ElementsAre(1, 2));
  }
  {
    // The global namespace comes before the file-level usings.
    World w{.types = {{"", "Order", 3}, {"A", "Order", 1}}};
    EXPECT_THAT(find_at(w, "using A;\nclass C { @Order o; }", plain("Order")), ElementsAre(3));
  }
  {
    // Attributes: "XAttribute" first, then "X", within the first level holding either.
    World w{.types = {{"Shop", "Obsolete", 4}, {"Shop", "ObsoleteAttribute", 5}, {"", "Obsolete", 6}}};
    Ref r{"Obsolete", "", 0, false, RefKind::attribute};
    EXPECT_THAT(find_at(w, "namespace Shop { [@Obsolete] class C {} }", r), ElementsAre(5, 4));
  }
  {
    // An alias settles the name, without searching the levels.
    World w{.types = {{"Shop.Text", "JsonTool", 7}, {"", "Json", 8}}};
    EXPECT_THAT(find_at(w, "using Json = Shop.Text.JsonTool;\nclass C { @Json j; }", plain("Json")), ElementsAre(7));
    World none{.types = {{"", "L", 8}}};
    EXPECT_THAT(find_at(none, "using L = Shop.Box<int>;\nclass C { @L j; }", plain("L")), IsEmpty());
    World global{.types = {{"Lib", "Thing", 9}}, .globals = {UsingKind{UsingKind::Tag::alias, "T", "Lib.Thing"}}};
    EXPECT_THAT(find_at(global, "class C { @T t; }", plain("T")), ElementsAre(9));
  }
  {
    World w{.types = {{"Elsewhere", "Order", 1}}};
    EXPECT_THAT(find_at(w, "class C { @Order o; }", plain("Order")), IsEmpty());
  }
}

TEST(CSharpLookup, QualifiedNames) {
  {
    World w{.types = {{"Shop.Orders", "Order", 1}}, .namespaces = {"Shop.Orders"}};
    EXPECT_THAT(find_at(w, "namespace Shop.Api { class C { @Orders.Order o; } }", plain("Order", "Orders")), ElementsAre(1));
    EXPECT_THAT(find_at(w, "class C { @Shop.Orders.Order o; }", plain("Order", "Shop.Orders")), ElementsAre(1));
  }
  {
    // A qualifier that names no declared namespace from any level finds nothing.
    World w{.types = {{"Shop.Orders", "Order", 1}}};
    EXPECT_THAT(find_at(w, "namespace Shop.Api { class C { @Billing.Order o; } }", plain("Order", "Billing")), IsEmpty());
  }
  {
    // The alias head of a qualifier is expanded.
    World w{.types = {{"Shop.Text.JsonTool", "Parse", 2}}, .namespaces = {"Shop.Text.JsonTool"}};
    EXPECT_THAT(find_at(w, "using Json = Shop.Text.JsonTool;\nclass C { @Json.Parse p; }", plain("Parse", "Json")), ElementsAre(2));
  }
}

TEST(CSharpLookup, ExtensionMethodsInScope) {
  World w{.extensions = {{"Shop.Linq", "Where", 1}, {"", "Where", 2}, {"Other", "Where", 3}}};
  Ref member{"Where", "", 0, false, RefKind::member};
  EXPECT_THAT(find_at(w, "namespace Shop.Linq.Deep { class C { void M() { xs.@Where(); } } }", member), ElementsAre(1, 2));
  EXPECT_THAT(find_at(w, "using Shop.Linq;\nclass C { void M() { xs.@Where(); } }", member), ElementsAre(1, 2));
  EXPECT_THAT(find_at(w, "class C { void M() { xs.@Where(); } }", member), ElementsAre(2));
  World g{.extensions = {{"Shop.Linq", "Where", 1}}, .globals = {UsingKind{UsingKind::Tag::namespace_, "", "Shop.Linq"}}};
  EXPECT_THAT(find_at(g, "class C { void M() { xs.@Where(); } }", member), ElementsAre(1));
  // A member reference never falls back to types.
  World t{.types = {{"", "Where", 4}}};
  EXPECT_THAT(find_at(t, "class C { void M() { xs.@Where(); } }", member), IsEmpty());
}

}  // namespace
}  // namespace tiravelon::csharp
