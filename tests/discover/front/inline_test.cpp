// Constant inlining in URL expressions: class fields read through this, string members of
// imported objects, imported constants and helper functions of this file and imported ones.
#include <gtest/gtest.h>

#include <string>

#include "discover/front/calls.hpp"

namespace tiravelon::front {
namespace {

// File 0 holds the expression; file 1 is what every import of file 0 resolves to.
Infos two_files(std::string_view here, std::string_view there) {
  Infos infos;
  infos.push_back(file_info("src/here.ts", here));
  infos.push_back(file_info("src/config.ts", there));
  return infos;
}

const Resolve TO_FILE_1 = [](size_t, uint32_t) -> std::optional<size_t> { return 1; };

std::string inlined(std::string_view here, std::string_view there, std::string_view expression, uint8_t depth = 0) {
  return inline_constants(0, expression, two_files(here, there), TO_FILE_1, depth);
}

TEST(InlineConstants, FieldsReadThroughThis) {
  const std::pair<const char*, const char*> cases[] = {
      {"  private readonly baseUrl = environment.apiUrl;", "environment.apiUrl + '/users'"},
      {"  private baseUrl = this.config.url;", "this.baseUrl + '/users'"},
      {"  private baseUrl = () => x;", "this.baseUrl + '/users'"},
      {"  private baseUrl = ['a'];", "this.baseUrl + '/users'"},
  };
  for (auto [field, want] : cases) {
    std::string here = std::string("class S {\n") + field + "\n}\n";
    EXPECT_EQ(inlined(here, "", "this.baseUrl + '/users'"), want) << field;
  }
  // A field followed by '(' is a method call.
  EXPECT_EQ(inlined("class S {\n  private load = 'x';\n}\n", "", "this.load()"), "this.load()");
}

TEST(InlineConstants, MembersOfImportedObjects) {
  std::string_view here = "import { API } from './config';\n";
  std::string_view there = "export const API = {\n  users: '/api/users',\n  price: '$12',\n};\n";
  EXPECT_EQ(inlined(here, there, "API.users + id"), "'/api/users' + id");
  EXPECT_EQ(inlined(here, there, "myAPI.users + x.API.users"), "myAPI.users + x.API.users");
  // The value goes in literally: a '$' in it is no group reference.
  EXPECT_EQ(inlined(here, there, "API.price"), "'$12'");
  // A namespace import takes part in neither members nor constants.
  EXPECT_EQ(inlined("import * as API from './config';\n", there, "API.users"), "API.users");
}

TEST(InlineConstants, ImportedConstantsAndHelpers) {
  std::string_view here =
      "import { BASE, getBase, userUrl as remoteUser } from './config';\n"
      "const LOCAL = '/local';\n"
      "const userUrl = (id) => `/users/${id}`;\n";
  std::string_view there =
      "export const BASE = '/api';\n"
      "export const getBase = () => '/base';\n"
      "export const userUrl = (id: number) => `${BASE}/u/${id}`;\n";
  const std::pair<const char*, const char*> cases[] = {
      {"`${BASE}/items`", "`/api/items`"},  // the placeholder dissolves into the template
      {"BASE + '/items'", "'/api' + '/items'"},
      {"getBase() + '/x'", "'/base'() + '/x'"},  // a zero-parameter arrow of another file is a constant
      {"userUrl(42)", "'/users/{}'"},            // a local helper with its whole argument list
      {"remoteUser(7) + '/edit'", "'/api/u/{}' + '/edit'"},  // its body inlined in its own file
      {"LOCAL + '/x'", "LOCAL + '/x'"},  // plain constants of the same file are left to the evaluation
      {"a+a", "a+a"},
  };
  for (auto [expression, want] : cases) EXPECT_EQ(inlined(here, there, expression), want) << expression;
}

TEST(InlineConstants, ValuesThatCannotBeInlined) {
  std::string_view here = "import { A, B } from './config';\n";
  std::string_view there = "export const A = '$x';\nexport const B = \"it's\";\n";
  EXPECT_EQ(inlined(here, there, "A + B"), "A + B");
  // A file without facts, and any expression at depth 4, come back unchanged.
  EXPECT_EQ(inline_constants(5, "BASE", two_files(here, there), TO_FILE_1, 0), "BASE");
  EXPECT_EQ(inlined("import { BASE } from './config';\n", "export const BASE = '/api';\n", "BASE", 4), "BASE");
  EXPECT_EQ(inlined("import { BASE } from './config';\n", "export const BASE = '/api';\n", "BASE", 3), "'/api'");
}

TEST(InlineConstants, HelpersUsedOverAndOverAreWorkedOutOnce) {
  // Four levels of helpers, each calling the next 64 times; none evaluates (the last returns its
  // argument), so every use stays in the text. Trying each use on its own, with the body of each
  // inlined again below it, took 64^4 lookups (minutes); a definition is now worked out once per
  // expression.
  constexpr int USES = 64;
  auto calls = [](std::string_view name) {
    std::string out;
    for (int i = 0; i < USES; ++i) out += std::string(i ? " + " : "") + std::string(name) + "(x)";
    return out;
  };
  std::string here;
  for (int level = 0; level < 4; ++level) {
    here += "const h" + std::to_string(level) + " = (x) => " + calls("h" + std::to_string(level + 1)) + ";\n";
  }
  here += "const h4 = (x) => x;\nconst u = (id) => `/u/${id}`;\n";
  const std::string expression = calls("h0");
  EXPECT_EQ(inlined(here, "", expression), expression);
  // A helper that evaluates is still replaced at each of its uses.
  EXPECT_EQ(inlined(here, "", "u(1) + h0(2) + u(3)"), "'/u/{}' + h0(2) + '/u/{}'");
}

TEST(ConstDefinition, ArrowsAndValues) {
  auto def = [](std::string_view text) { return const_definition(text, 0); };
  using Def = std::optional<std::pair<std::vector<std::string>, std::string>>;
  EXPECT_EQ(def("async (a = 1, b: string) => `/x/${a}`, next"), (Def{{{"a", "b"}, "`/x/${a}`"}}));
  EXPECT_EQ(def("id => '/u/' + id;"), (Def{{{"id"}, "'/u/' + id"}}));
  EXPECT_EQ(def("'/plain';"), (Def{{{}, "'/plain'"}}));
  EXPECT_EQ(def("() => { return 1; }"), std::nullopt);
  EXPECT_EQ(def("{ a: 1 }"), std::nullopt);
}

}  // namespace
}  // namespace tiravelon::front
