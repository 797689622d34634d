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

// A field that its class gives a value again holds one known only at run time: it is not inlined,
// and its uses are written so that no evaluation looks the name up and takes its first value.
TEST(InlineConstants, FieldsTheirClassAssignsAgainStayUnknown) {
  const std::string_view field = "  private brandUrl: string = '/api/brands';\n";
  const std::string_view unknown = "(this.brandUrl) + '/x'";
  const std::string_view kept = "'/api/brands' + '/x'";
  const std::pair<std::string, std::string_view> cases[] = {
      {"export class S {\n" + std::string(field) +
           "  constructor(private config: Config) {\n"
           "    this.config.loaded$.subscribe(() => { this.brandUrl = this.config.purchaseUrl + '/api/brands'; });\n"
           "  }\n}\n",
       unknown},
      {"class S {\n" + std::string(field) + "  v2() { this . brandUrl += '/v2'; }\n}\n", unknown},
      {"class S {\n" + std::string(field) + "  load(s) { this.brandUrl ??= s.url; }\n}\n", unknown},
      // Reading, comparing or assigning another field is no assignment of this one.
      {"class S {\n" + std::string(field) +
           "  same() { return this.brandUrl === '' || this.brandUrl == x || this.brandUrl >= y; }\n"
           "  other() { this.brandUrls = []; this.brandUrlOf = 1; }\n}\n",
       kept},
      // Only the field's own class counts: another class of the file, a class declared inside one
      // of its methods; the word "class" in a string declares none.
      {"class S {\n" + std::string(field) + "}\nclass T {\n  set() { this.brandUrl = 'x'; }\n}\n", kept},
      {"class S {\n" + std::string(field) +
           "  make() { return class Inner { set() { this.brandUrl = 'x'; } }; }\n}\n",
       kept},
      {"class S {\n" + std::string(field) + "  kind(k) { if (k === 'class') { this.brandUrl = k; } }\n}\n",
       unknown},
  };
  for (const auto& [here, want] : cases) EXPECT_EQ(inlined(here, "", "this.brandUrl + '/x'"), want) << here;
  // Whatever its first value, even one never inlined.
  EXPECT_EQ(inlined("class S {\n  private base = this.config.url;\n  set() { this.base = 'x'; }\n}\n", "",
                    "`${this.base}/x`"),
            "`${(this.base)}/x`");
}

// A field read through this is the one of the class whose code holds the expression: two classes
// of one file may keep different addresses, or one assigned again, under the same field name.
TEST(InlineConstants, FieldsOfTheClassThatReadsThem) {
  const std::string here =
      "class Orders {\n  private url = '/api/orders';\n  get() { return fetch(this.url); }\n}\n"
      "class Receipts {\n  private url = '/api/receipts';\n  get() { return fetch(this.url); }\n}\n"
      "class Later {\n  private url = '';\n  get() { return fetch(this.url); }\n"
      "  set(base) { this.url = base; }\n}\n"
      "class Derived extends Orders {\n  get() { return fetch(this.url); }\n}\n"
      "class Resets extends Orders {\n  get() { return fetch(this.url); }\n  reset() { this.url = ''; }\n}\n";
  auto at = [&](size_t nth) {
    size_t p = 0;
    for (size_t k = 0; k <= nth; ++k) p = here.find("this.url)", p + 1);
    return p;
  };
  const Infos infos = two_files(here, "");
  auto inline_at = [&](size_t nth) { return inline_constants(0, "this.url", infos, TO_FILE_1, 0, at(nth)); };
  EXPECT_EQ(inline_at(0), "'/api/orders'");
  EXPECT_EQ(inline_at(1), "'/api/receipts'");
  EXPECT_EQ(inline_at(2), "(this.url)");
  // A class that declares no such field reads the first of the file (one it may inherit), unless
  // it gives the field a value itself.
  EXPECT_EQ(inline_at(3), "'/api/orders'");
  EXPECT_EQ(inline_at(4), "(this.url)");
  // Without a place, the first of the file.
  EXPECT_EQ(inline_constants(0, "this.url", infos, TO_FILE_1, 0), "'/api/orders'");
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

TEST(InlineConstants, DefinitionsKeptForManyExpressionsGiveTheSameAnswers) {
  // A file of helpers and constants calling each other, some of them imported, one whose body
  // runs into a template never closed; expressions of both files at every depth, asked in an
  // order that comes back to each name at another depth and from the other file.
  std::string here = "import { BASE, remote, shared } from './config';\n";
  std::string there = "export const BASE = '/api';\nexport const shared = (id) => `/s/${id}`;\n";
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i), next = std::to_string(i + 1);
    here += "const h" + n + " = (x) => h" + next + "(x) + '/" + n + "';\n";
    here += "const c" + n + " = `${BASE}/c" + n + "`;\n";
    there += "export const remote" + n + " = (id) => `${BASE}/r" + n + "/${id}`;\n";
    there += "const shared" + n + " = () => shared(" + n + ") + '/t';\n";
    there += "const h" + n + " = (x) => `/there/" + n + "/${x}`;\n";  // the same names as here
  }
  here += "const h8 = (x) => `/end/${x}`;\nexport const remote = (id) => h3(id) + c2;\n";
  there += "export const open = (x) => `/open/${x} + '";  // never closed
  std::vector<std::pair<size_t, std::string>> expressions;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 8; ++i) {
      const std::string n = std::to_string((i * 3 + round) % 8);
      expressions.emplace_back(0, "h" + n + "(1) + c" + n + " + remote(2) + shared(" + n + ")");
      expressions.emplace_back(1, "remote" + n + "(3) + shared" + n + "() + open(4) + BASE + h" + n + "(6)");
      expressions.emplace_back(0, "`${BASE}/x/${h" + n + "(5)}`");
    }
  }
  const Infos infos = two_files(here, there);
  std::vector<std::string> alone;
  for (uint8_t depth = 0; depth <= 4; ++depth) {
    for (const auto& [file, expression] : expressions) {
      alone.push_back(inline_constants(file, expression, infos, TO_FILE_1, depth));
    }
  }
  // Where every call once came back as written, there would be nothing to compare.
  ASSERT_NE(alone.front(), expressions.front().second);

  // Other facts with the same names: a memo made for `infos` does not answer for them.
  const Infos others = two_files(here, "export const BASE = '/other';\n");
  const std::string other_alone = inline_constants(0, "c1 + BASE", others, TO_FILE_1, 0);
  ASSERT_NE(other_alone, inline_constants(0, "c1 + BASE", infos, TO_FILE_1, 0));

  // As the call sites of a file read them: with the memos of the texts too.
  TextMemo here_memo(infos[0]->text), there_memo(infos[1]->text);
  InlineMemo memo(infos, TO_FILE_1);
  for (uint8_t depth = 4;; --depth) {  // the deepest first, so that shallower ones find them kept
    for (size_t e = 0; e < expressions.size(); ++e) {
      const auto& [file, expression] = expressions[e];
      EXPECT_EQ(inline_constants(file, expression, infos, TO_FILE_1, depth), alone[depth * expressions.size() + e])
          << "file " << file << ", depth " << int(depth) << ": " << expression;
    }
    if (depth == 0) break;
  }
  EXPECT_EQ(inline_constants(0, "c1 + BASE", others, TO_FILE_1, 0), other_alone);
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
