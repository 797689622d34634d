// Function definitions of a front-end source, their parameters with defaults and body spans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discover/front/calls.hpp"

namespace tiravelon::front {
namespace {

using Group = std::vector<std::pair<std::string, std::optional<std::string>>>;
using Groups = std::vector<Group>;

std::vector<FnDef> fns(std::string_view text) { return functions(text, declarations(text)); }

std::string body(std::string_view text, const FnDef& f) {
  return std::string(text.substr(f.body_start, f.body_end - f.body_start));
}

TEST(Functions, NamesParametersAndBodies) {
  struct Case {
    const char* text;
    const char* name;
    Groups params;
    const char* body;
  };
  const Case cases[] = {
      {"async function load(id, { page = 1, size }) { return 1; }", "load",
       {{{"id", std::nullopt}}, {{"{page", "1"}, {"{size", std::nullopt}}},
       " return 1; "},
      {"const fetchAll = async () => http.get(url), next = 1;", "fetchAll", {}, "http.get(url)"},
      {"const one = id => api.get(id);", "one", {{{"id", std::nullopt}}}, "api.get(id)"},
      // A return type between the parameters and the body is skipped up to the first brace.
      {"function typed(a: string): Promise<Item[]> { go(); }", "typed", {{{"a", std::nullopt}}}, " go(); "},
      {"export const api = {\n  list: (q) => get(q),\n};", "api.list", {{{"q", std::nullopt}}}, "get(q)"},
      {"class Http {\n  get(url) {\n    return url;\n  }\n}", "Http.get", {{{"url", std::nullopt}}},
       "\n    return url;\n  "},
      {"class S {\n  private refresh = async () => { go(); };\n}", "this.refresh", {}, " go(); "},
      // A plain call statement at a line start reads as a definition with an empty body.
      {"  setup(x);\n", "setup", {{{"x", std::nullopt}}}, ""},
      // An unclosed body runs to the end of the text.
      {"function open(a) { go(", "open", {{{"a", std::nullopt}}}, " go("},
  };
  for (const Case& c : cases) {
    auto got = fns(c.text);
    ASSERT_FALSE(got.empty()) << c.text;
    EXPECT_EQ(got[0].name, c.name) << c.text;
    EXPECT_EQ(got[0].defaults, c.params) << c.text;
    EXPECT_EQ(body(c.text, got[0]), c.body) << c.text;
    for (size_t g = 0; g < got[0].params.size(); ++g) EXPECT_EQ(got[0].params[g].size(), c.params[g].size());
  }
}

TEST(Functions, ControlStatementsAreNoDefinitions) {
  for (const char* text : {"  if (a) {}\n", "  for (;;) {}\n", "  while (x) {}\n", "  switch (v) {}\n",
                           "  catch (e) {}\n", "  return (a);\n", "  function (b) {}\n"}) {
    EXPECT_TRUE(fns(text).empty()) << text;
  }
}

TEST(Functions, AListThatNeverClosesIsNoParameterList) {
  // The head without a closing parenthesis is dropped, the heads around it are kept; a long
  // list and one whose bracket stands in a literal close where they close from their start.
  const std::string long_list = "function wide(" + std::string(10'000, ' ') + "a) { go(); }\n";
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"function a(x) {}\nexport default function Page(", {"a"}},
      {"export default function Page(export default function Page(", {}},
      {"function a(x) {}\nconst s = 'function b(';\nfunction c(y) {}\n", {"a", "c"}},
      {"function broken(a, b {\n  go();\n}\nfunction fine(c) {}\n", {"go", "fine"}},
      {long_list + "function f(", {"wide"}},
      {long_list + "const s = 'function b()';\nfunction c(y) {}\nfunction d(", {"wide", "b", "c"}},
  };
  for (const auto& [text, want] : cases) {
    std::vector<std::string> names;
    for (const FnDef& f : fns(text)) names.push_back(f.name);
    EXPECT_EQ(names, want) << text.substr(0, 80);
  }
  // 30,000 unclosed heads: none is a definition, and none keeps the text after it.
  std::string heads;
  for (int i = 0; i < 30'000; ++i) heads += "export default function Page(";
  EXPECT_TRUE(fns(heads).empty());
}

TEST(Functions, ExpressionBodiesThatRunToTheEndAreMeasuredOnce) {
  // 40,000 arrow functions, each the body of the one before: every body runs to the end of the
  // text, as its own scan finds, and after a long one the rest are measured through the memo.
  std::string text;
  for (int i = 0; i < 40'000; ++i) text += "const a = x => ";
  auto got = fns(text);
  ASSERT_EQ(got.size(), 40'000u);
  for (const FnDef& f : got) EXPECT_EQ(f.body_end, text.size());
  EXPECT_EQ(body(text, got.back()), "");
}

TEST(Functions, ParamsWithDefaults) {
  const std::pair<const char*, Groups> cases[] = {
      {"url, options = {}, ...rest", {{{"url", std::nullopt}}, {{"options", "{}"}}, {{"rest", std::nullopt}}}},
      {"id?: string", {{{"id", std::nullopt}}}},
      {"cb: (x) => void", {{{"cb", "> void"}}}},  // the first '=' splits it
      {"{ a, b: renamed = 2, ...others }: Opts = {}",
       {{{"{a", std::nullopt}, {"{b", "2"}, {"{others", std::nullopt}}}},
      {"", {}},
      {"a,,b", {{{"a", std::nullopt}}, {{"", std::nullopt}}, {{"b", std::nullopt}}}},
      {"a,", {{{"a", std::nullopt}}}},
      {"{}", {{}}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(params_with_defaults(text), want) << text;
}

}  // namespace
}  // namespace tiravelon::front
