// Declarations of a front-end source: names and spans, the declarations citing or matching a
// name, the text defining a name, local values, object keys and the objects arguments name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/regex.hpp"
#include "discover/front/calls.hpp"
#include "discover/front/front.hpp"

namespace tiravelon::front {
namespace {

// The names of the declarations of `text`, in order.
std::vector<std::string> names(std::string_view text) {
  std::vector<std::string> out;
  for (const Decl& d : declarations(text)) out.push_back(d.name);
  return out;
}

std::string span(std::string_view text, const Decl& d) { return std::string(text.substr(d.start, d.end - d.start)); }

TEST(Declarations, NamesInProductionOrder) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      // Two default-exported objects: only the first one's members count.
      {"export default {\n  load() {},\n  list: () => 1,\n};\nexport default {\n  other: () => 2,\n};\n",
       {"default.list"}},
      // An indented class field holding an object, under its bare name; the class's first `=`
      // opens that object too, so its members are also listed under the class.
      {"class A {\n  private api = {\n    get: (u) => u,\n  };\n}\n", {"api", "api.get", "A", "A.get"}},
      // Methods of an unindented class; control words and the constructor are none.
      {"class Http {\n  constructor(a) {}\n  get(url) {\n    if (x) {\n    }\n    while (busy) {\n    }\n  }\n  async "
       "post<T>(u: string): Promise<T> {\n  }\n}\n",
       {"Http", "Http.get", "Http.post"}},
      // The first `=` of a span followed by an object: its function members under the name.
      {"export const api = {\n  list: async () => 1,\n  item: function (id) {},\n  size: 3,\n};\nfunction f() {}\n",
       {"api", "api.list", "api.item", "f"}},
      // An indented declaration never starts a span.
      {"function a() {\n  const inner = 1;\n}\n", {"a"}},
      {"", {}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(names(text), want) << text;
}

TEST(Declarations, SpansEndAtTheNextSiblingOrClosingBrace) {
  std::string_view text = "const api = {\n  a: () => 1,\n  b: () => 2,\n};\nconst next = 3;\n";
  auto decls = declarations(text);
  ASSERT_EQ(decls.size(), 4u);
  EXPECT_EQ(span(text, decls[0]), "const api = {\n  a: () => 1,\n  b: () => 2,\n};\n");
  // A member starts before the blanks its pattern took in and ends where the next one starts.
  EXPECT_EQ(span(text, decls[1]), "\n  a: () => 1,\n");
  EXPECT_EQ(span(text, decls[2]), "  b: () => 2,\n");
  EXPECT_EQ(decls[3].end, text.size());
  // An object whose closing brace is missing ends at the end of the text.
  std::string_view open = "const o = {\n  a: () => 1,\n";
  EXPECT_EQ(declarations(open).back().end, open.size());
}

TEST(Declarations, CitingAName) {
  std::string_view text =
      "import { load } from './x';\n"
      "export const api = {\n  list: () => load(),\n  other: () => 1,\n};\n"
      "function viaMember() { return x.load(); }\n"
      "function viaOwner() { return load.y(); }\n"
      "function spaced() { return load .y; }\n"
      "// function commented() { load(); }\n"
      "function direct() { load(); }\n"
      "function load() { load(); }\n";
  // api.list cites it and prunes its owner api; members and owners after dots do not count.
  EXPECT_EQ(declarations_citing(text, "load"), (std::vector<std::string>{"api.list", "direct"}));
  EXPECT_EQ(declarations_citing(text, "absent"), std::vector<std::string>{});
  // A dotted name counts at word boundaries only; the name's owners are never returned.
  EXPECT_EQ(declarations_citing("const api = {\n  list: () => 1,\n};\nfunction u() { api.list(); }\n", "api.list"),
            std::vector<std::string>{"u"});
}

TEST(Declarations, MatchingAPattern) {
  Regex re(R"(fetch\()");
  EXPECT_EQ(declarations_matching("const api = {\n  a: () => fetch('/a'),\n  b: () => 1,\n};\nfunction c() {}\n", re),
            std::vector<std::string>{"api.a"});
}

TEST(Declarations, LocalDefinition) {
  std::string_view text = "function build(a) {\n  let opts: Opts = { method: 'POST' }, other = 2;\n}\n";
  EXPECT_EQ(local_definition(text, "build"), text);
  // No declaration of that name: the variable declaration up to the end of its initialiser.
  EXPECT_EQ(local_definition(text, "opts"), "let opts: Opts = { method: 'POST' }");
  EXPECT_EQ(local_definition(text, "missing"), std::nullopt);
}

TEST(Declarations, LocalValue) {
  std::string_view text = "const url = '/a';\nlet url = '/b';\nfetch(url);\nconst url = '/c';\n";
  size_t call = text.find("fetch");
  const std::pair<const char*, const char*> cases[] = {
      {"url", "'/b'"},       // the later declaration before the position wins
      {"(url)", "'/b'"},     // a parenthesised name resolves inside
      {" (a)(b) ", "(a)(b)"},  // the first parenthesis does not close at the end
      {"api.url", "api.url"},
      {"make()", "make()"},
      {"unknown", "unknown"},
  };
  for (auto [expr, want] : cases) EXPECT_EQ(local_value(expr, text, call), want) << expr;
  EXPECT_EQ(local_value("url", text, 0), "url");
}

TEST(Declarations, ObjectKey) {
  const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
      {"{ method: 'POST', url: '/x' }", "url", "'/x'"},
      {"{ 'method': \"PUT\" }", "method", "\"PUT\""},
      {"{ \"url\": u }", "url", "u"},
      {"{ url, method }", "method", "method"},  // a shorthand property
      {"{ headers: { url: 'no' }, list: [url, 2], url: 'yes' }", "url", "'yes'"},
      {"{ a: 1 }", "url", std::nullopt},
      {"options", "url", std::nullopt},
      {"{}", "url", std::nullopt},
  };
  for (const auto& [object, key, want] : cases) EXPECT_EQ(object_key(object, key), want) << object;
}

TEST(ObjectValue, NamedObjectsAndFactories) {
  const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
      {"const options = { method: 'POST', url: '/a' };", "options", "{ method: 'POST', url: '/a' }"},
      {"const config = () => ({ url: '/x' });", "config()", "{ url: '/x' }"},
      {"const config = () => { const u = 1; return { url: '/y' }; };", "config()", "{ url: '/y' }"},
      {"const config = () => { return base; };", "config()", std::nullopt},
      {"const options = { a: 1 };", "options.headers", std::nullopt},
      {"const opts = { a: 1 };", "opts || {}", std::nullopt},
      {"const options = makeOptions();", "options", std::nullopt},
      {"const o = { a: 1", "o", "{ a: 1"},
  };
  for (const auto& [text, argument, want] : cases) EXPECT_EQ(object_value(text, argument), want) << text;
}

}  // namespace
}  // namespace tiravelon::front
