// Class and interface declarations with their bases, attribute blocks and bodies, and the
// controller kind that their bases give.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "discover/legacy/legacy.hpp"

namespace tiravelon::legacy {
namespace {

std::vector<TypeDecl> of(std::string_view text) {
  const Source s{7, text};
  return types(std::span<const Source>(&s, 1));
}

// "name[bases]{body}" per declaration.
std::vector<std::string> shown(std::string_view text) {
  std::vector<std::string> out;
  for (const TypeDecl& d : of(text)) {
    out.push_back(fmt::format("{}[{}]{{{}}}", d.name, fmt::join(d.bases, "|"), text.substr(d.start, d.end - d.start)));
  }
  return out;
}

TEST(LegacyTypes, NamesBasesAndBodies) {
  const std::pair<std::string_view, std::vector<std::string>> cases[] = {
      {"class HomeController : System.Web.Mvc.Controller { int x; }", {"HomeController[Controller]{ int x; }"}},
      {"class A : Controller, IDisposable {}", {"A[Controller|IDisposable]{}"}},
      {"class A : Base<int, string> {}", {"A[Base|string>]{}"}},
      {"class A<T> : Base<T> where T : class {}", {"A[Base]{}"}},
      {"class A : Base where T : class {}", {"A[Base where T : class]{}"}},
      {"class A :,B {}", {"A[|B]{}"}},
      // Only white space between ':' and '{': the list is that space.
      {"class A : {}", {"A[]{}"}},
      {"class A :{}", {}},
      {"class A<T {}", {}},
      {"class A<T> B {}", {}},
      {"class A : B", {}},
      // Classes first, then interfaces; nested declarations have their own bodies.
      {"interface I : J { } class O { class N : O { } }", {"O[]{ class N : O { } }", "N[O]{ }", "I[]{ }"}},
      {"class Open : Controller { void F() { \"}\" ", {"Open[Controller]{ void F() { \"}\" }"}},
      {"class X {} classy Y {} myclass Z {}", {"X[]{}"}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(shown(text), want) << text;
}

TEST(LegacyTypes, FileAndOffsetsOfTheBody) {
  const std::string text = "namespace N {\n  class A : B {\n    int x;\n  }\n}\n";
  const std::vector<TypeDecl> d = of(text);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].file, 7u);
  EXPECT_EQ(d[0].start, text.find("{\n    int") + 1);
  EXPECT_EQ(d[0].end, text.find("}\n}"));
}

TEST(LegacyTypes, HeadIsTheAttributeBlockAbove) {
  const std::string text =
      "using System;\r\n"
      "[ServiceContract]\r\n"
      "   \r\n"
      "  [Other(\"x\")]\r\n"
      "public interface IOrders { }\r\n"
      "[RoutePrefix(\"api\")] public class AController : Controller { }\r\n"
      "class C {}\r\n";
  const std::vector<TypeDecl> d = of(text);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].name, "AController");
  EXPECT_EQ(d[0].head, "[RoutePrefix(\"api\")] public ");
  // A line that starts with '[' joins the block, even when it holds a declaration.
  EXPECT_EQ(d[1].name, "C");
  EXPECT_EQ(d[1].head, "[RoutePrefix(\"api\")] public class AController : Controller { }\r\n");
  EXPECT_EQ(d[2].name, "IOrders");
  EXPECT_EQ(d[2].head, "[ServiceContract]\r\n   \r\n  [Other(\"x\")]\r\npublic ");
  EXPECT_EQ(of("class Top {}").front().head, "");
}

// The declarations are found by hand past their name; they are what the whole pattern matches.
TEST(LegacyTypes, SameAsTheWholePattern) {
  const Regex cls(R"(\bclass\s+(\w+)\s*(?:<[^>{]*>)?\s*(?::\s*([^{]+))?\{)");
  const Regex itf(R"(\binterface\s+(\w+)\s*(?:<[^>{]*>)?\s*(?::\s*[^{]+)?\{)");
  const std::string_view texts[] = {
      "class A<T> : B<T>, C { class D<X {} class E : { } interface F<G> : H { } }",
      "class A < T > \n :\n B\u3000{}class B<>{} class C<{> {} class D : E<{}",
      "class A<T> class B<U> : V {} interface I<J interface K {",
      "class class A {} interface interface I {} class\tT\n<U>\n{ }",
      "class A : \u3000{} class B :\n\n{}",
  };
  for (std::string_view text : texts) {
    std::vector<std::string> want;
    for (const Regex* re : {&cls, &itf}) {
      for (const Match& m : re->find_all(text)) {
        std::vector<std::string_view> bases;
        if (re == &cls && m.has(2)) {
          for (std::string_view b : split(m.group(2), ',')) bases.push_back(short_(b));
        }
        want.push_back(fmt::format("{}@{}[{}]", m.group(1), m.end(), fmt::join(bases, "|")));
      }
    }
    std::vector<std::string> got;
    for (const TypeDecl& d : of(text)) got.push_back(fmt::format("{}@{}[{}]", d.name, d.start, fmt::join(d.bases, "|")));
    EXPECT_EQ(got, want) << text;
  }
}

TEST(LegacyTypes, HostileShapesStayLinear) {
  // Each unfinished declaration would send the pattern to the far brace, and each nested body
  // would be counted to the end of the text.
  std::string unfinished, nested;
  for (int i = 0; i < 100000; ++i) unfinished += "class X<";
  unfinished += "{}";
  for (int i = 0; i < 50000; ++i) nested += "class N{";
  EXPECT_TRUE(of(unfinished).empty());
  const std::vector<TypeDecl> deep = of(nested);
  ASSERT_EQ(deep.size(), 50000u);
  EXPECT_EQ(deep.back().end, nested.size());
}

TEST(LegacyControllerKind, FollowsBasesThroughTheIndex) {
  // Declarations "Name : Base, …", one per line.
  auto kind_in = [](std::string_view decls, std::string_view name) {
    const std::vector<TypeDecl> d = of(decls);
    TypeIndex index;
    for (const TypeDecl& t : d) index.insert_or_assign(t.name, &t);
    auto k = controller_kind(name, index, 0);
    return !k ? std::string("none") : *k == ControllerKind::mvc ? std::string("mvc") : std::string("web_api");
  };
  std::string chain8, chain9;
  for (int i = 0; i < 8; ++i) chain8 += fmt::format("class C{} : C{} {{}}\n", i, i + 1);
  chain8 += "class C8 : Controller {}\n";
  for (int i = 0; i < 9; ++i) chain9 += fmt::format("class C{} : C{} {{}}\n", i, i + 1);
  chain9 += "class C9 : Controller {}\n";
  std::string wide = "class W : ";
  for (int i = 0; i < 2000; ++i) wide += "W, ";
  wide += "X {}";
  const std::tuple<std::string, std::string_view, std::string_view> cases[] = {
      {"class HomeController : System.Web.Mvc.Controller {}", "HomeController", "mvc"},
      {"class A : AsyncController {}", "A", "mvc"},
      {"class OrdersController : BaseApi {} class BaseApi : ApiController {}", "OrdersController", "web_api"},
      {"class OrdersController : IDisposable, BaseController {} class BaseController : Controller {}",
       "OrdersController", "mvc"},
      {"class OrdersController : BaseController {}", "OrdersController", "none"},
      {"class Controller {}", "Controller", "none"},
      {"class A : B {} class B : A {}", "A", "none"},
      {chain8, "C0", "mvc"},
      {chain9, "C0", "none"},
      {wide, "W", "none"},
      {"class Part : Controller {} class Part {}", "Part", "none"},
      {"class Part {} class Part : Controller {}", "Part", "mvc"},
  };
  for (const auto& [decls, name, want] : cases) EXPECT_EQ(kind_in(decls, name), want) << decls.substr(0, 80);
}

}  // namespace
}  // namespace tiravelon::legacy
