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

// Declarations of other files: (namespace, type, entry index).
struct World {
  std::vector<std::tuple<std::string, std::string, size_t>> types{};
  std::vector<std::tuple<std::string, std::string, size_t>> extensions{};
  std::vector<std::string> namespaces{};
  std::vector<UsingKind> globals{};

  TypeIndex type_index{};
  ExtensionIndex extension_index{};
  KnownNamespaces known{};

  void build() {
    type_index.clear();
    extension_index.clear();
    known.clear();
    for (const auto& [ns, name, e] : types) type_index[{ns, name}].push_back(e);
    for (const auto& [ns, name, e] : extensions) extension_index[name].emplace_back(ns, e);
    for (const std::string& n : namespaces) {
      std::string_view p = n;
      while (true) {
        known.insert(p);
        size_t dot = p.rfind('.');
        if (dot == std::string_view::npos) break;
        p = p.substr(0, dot);
      }
    }
  }
};

// The entries found for the reference `ref` (qualifier|name, as the summary describes it) that
// occurs at the first "@" of `text`, the "@" removed before parsing.
std::vector<size_t> find_at(World& w, std::string text, const Ref& ref) {
  size_t marker = text.find('@');
  text.erase(marker, 1);
  Summary s = summary_of(text);
  w.build();
  Lookup lookup{s, w.type_index, w.extension_index, w.known, w.globals};
  Ref r = ref;
  r.offset = static_cast<uint32_t>(marker);
  return lookup.find(r);
}

Ref plain(std::string name, std::string qualifier = "") { return Ref{std::move(name), std::move(qualifier), 0, false, RefKind::plain}; }

TEST(CSharpLookup, LevelsInnermostFirst) {
  std::string text =
      "using System;\n"
      "namespace Shop.Orders { using Shop.Common; class A { int x; } }\n"
      "namespace Shop.Orders { class B { } }\n";
  Summary s = summary_of(text);
  World w;
  w.globals = {UsingKind{UsingKind::Tag::namespace_, "", "Project.Wide"},
               UsingKind{UsingKind::Tag::alias, "J", "Ignored.Here"}};
  w.build();
  Lookup lookup{s, w.type_index, w.extension_index, w.known, w.globals};
  auto show = [](const std::vector<Level>& levels) {
    std::vector<std::string> out;
    for (const Level& l : levels) {
      std::string line;
      for (std::string_view n : l) line += (line.empty() ? "" : ",") + std::string(n.empty() ? "<global>" : n);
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
    // Only "Shop" is declared: "Shop.Orders" is no namespace, the type index is not consulted.
    World w{.types = {{"Shop.Orders", "Order", 1}}, .namespaces = {"Shop"}};
    EXPECT_THAT(find_at(w, "namespace Shop.Api { class C { @Orders.Order o; } }", plain("Order", "Orders")), IsEmpty());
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
