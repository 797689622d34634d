// Argument measuring, literal bodies, same-file lookups, expression evaluation and URL paths.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/regex.hpp"
#include "discover/clients/patterns.hpp"
#include "discover/clients/strings.hpp"

namespace tiravelon::clients {
namespace {

using endpoints::Family;

TEST(ClientPatterns, AllCompile) {
  for (std::string_view p : PATTERNS) EXPECT_TRUE(Regex::try_new(p)) << p;
}

TEST(ArgumentScans, TopLevelEndAndCallLen) {
  const std::pair<const char*, size_t> ends[] = {
      {"a, (b), c) rest", 1},
      {"\"x,y\", z", 5},
      {"'a\\'b', c", 6},  // an escaped quote does not end the string
      {"`a\\`, b", 4},    // inside backticks a backslash escapes nothing
      {") x", 0},
      {"'ab\\", 4},
      {"", 0},
      {"f(a, b); c", 7},
  };
  for (auto [text, want] : ends) EXPECT_EQ(top_level_end(text), want) << text;

  const std::pair<const char*, size_t> lens[] = {
      {"a, (b), c) rest", 9}, {"abc", 3}, {"", 0}, {"')' )", 4}, {"'\\' )", 4},
  };
  for (auto [text, want] : lens) EXPECT_EQ(call_len(text), want) << text;
}

TEST(Literal, PrefixQuoteAndClosingQuote) {
  EXPECT_EQ(literal("r'/raw/{x}'", 'r', "\"'"), "/raw/{x}");
  EXPECT_EQ(literal("$\"a{b}\"", '$', "\""), "a{b}");
  EXPECT_EQ(literal("f''", 'f', "\"'"), "");
  EXPECT_FALSE(literal("f'", 'f', "'"));
  EXPECT_FALSE(literal("f'x\"", 'f', "\"'"));
  EXPECT_FALSE(literal("$'x'", '$', "\""));
  EXPECT_FALSE(literal("r\"x\"", 'f', "\""));
}

TEST(Assignment, TakesTheLastBeforeOrTheOnlyOne) {
  const std::string twice_before = "u = '/a'\nu = '/b'\ncall(u)\n";
  EXPECT_EQ(assignment("u", twice_before, twice_before.find("call")), "'/b'");
  const std::string once_after = "call(u)\nu = '/late'\n";
  EXPECT_EQ(assignment("u", once_after, 0), "'/late'");
  const std::string twice_after = "call(u)\nu = '/a'\nu = '/b'\n";
  EXPECT_FALSE(assignment("u", twice_after, 0));
  // An equality test is no assignment; several names on one line keep the first value.
  EXPECT_FALSE(assignment("u", "if (u == '/a') {}", 100));
  EXPECT_EQ(assignment("a", "let a = '/x', b = '/y';", 100), "'/x'");
  EXPECT_EQ(assignment("p", "p := \"/go\"\n", 100), "\"/go\"");
  // A name holding pattern syntax matches only itself.
  EXPECT_FALSE(assignment("a.b", "axb = '/no'", 100));
}

// The index of one text answers every lookup as the search of the whole text does.
TEST(Assignment, ScopeIndexGivesTheSearchResults) {
  const std::string source =
      "a = '/1'; b = a = '/2'\n"
      "this.url = '/3'\nself.base := \"/4\"\n"
      "xurl = '/no'; url == x; url = = y\n"
      "cfg.x.url = '/5';\n.url = '/6'\n"
      "café = '/7'\nid\n  =\n  '/8'\n"
      "z = '/9', w = '/10'\n";
  const char* names[] = {"a", "b", "url", "this.url", "base", "self.base", "x.url", ".url", "caf\xc3\xa9",
                         "id", "z", "w", "missing", "é", "cfg", "x"};
  std::vector<std::optional<std::string_view>> searched;
  for (const char* n : names) {
    for (size_t before : {size_t{0}, size_t{30}, source.size()}) searched.push_back(assignment(n, source, before));
  }
  AssignmentScope scope(source);
  size_t k = 0;
  for (const char* n : names) {
    for (size_t before : {size_t{0}, size_t{30}, source.size()}) {
      EXPECT_EQ(assignment(n, source, before), searched[k++]) << n << " before " << before;
    }
  }
  // Another text at another address is searched as before.
  const std::string other = "a = '/other'";
  EXPECT_EQ(assignment("a", other, 100), "'/other'");
}

TEST(Evaluate, LiteralsConcatenationsInterpolationsAndNames) {
  struct Case {
    Family language;
    const char* source;
    const char* expression;
    std::optional<std::string> want;
  };
  const std::string abs = "http://localhost:8080";
  const Case cases[] = {
      {Family::javascript, "const BASE = 'http://localhost:8080';\nconst USERS = `${BASE}/users`;\n",
       "USERS + '/' + id", abs + "/users/{}"},
      {Family::javascript, "", "base + '/x'", std::nullopt},
      {Family::javascript, "", "'/api/users?id=' + id", "/api/users?id={}"},
      {Family::javascript, "", "'/a' +", "/a{}"},
      {Family::javascript, "", "fn('/a' + b)", std::nullopt},
      {Family::go, "", "fmt.Sprintf(\"/users/%d/orders/%s\", id, x)", "/users/{}/orders/{}"},
      {Family::go, "", "fmt.Sprintf(path, id)", std::nullopt},
      {Family::csharp, "var baseUrl = \"http://localhost:8080\";", "$\"{baseUrl}/api/{id:N0}\"", abs + "/api/{}"},
      {Family::csharp, "", "@\"/v/{a,5}\"", "/v/{}"},
      {Family::python, "self.base = 'http://localhost:8080'", "f'{self.base}/items/{item_id}'", abs + "/items/{}"},
      {Family::python, "", "r'/raw/{x}'", "/raw/{x}"},
      {Family::python, "path = '/p'", "self.self.path", "/p"},
      {Family::javascript, "this.url = '/a';", "this.url", "/a"},
      {Family::javascript, "", "`/x/${y}`", "/x/{}"},
      {Family::javascript, "", "`/a/${b + 1}/c`", "/a/{}/c"},
      {Family::javascript, "", "`/a/${b`", "/a/"},
      {Family::javascript, "", "`/a/${}`", "/a/{}"},
      {Family::csharp, "", "`/x/${y}`", "/x/${y}"},  // backticks are plain quotes outside JavaScript
      {Family::javascript, "", "'it''s'", "it''s"},
      {Family::javascript, "cfg.url = '/c'", "cfg.url", std::nullopt},
      {Family::javascript, "", "42", std::nullopt},
      {Family::javascript, "", "   ", std::nullopt},
      {Family::javascript, "a = b\nb = c\nc = d\nd = e\ne = '/x'\n", "b", "/x"},
      {Family::javascript, "a = b\nb = c\nc = d\nd = e\ne = '/x'\n", "a", std::nullopt},  // depth limit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(evaluate(c.expression, c.source, std::string_view(c.source).size(), c.language, 0), c.want)
        << c.expression;
  }
  EXPECT_FALSE(evaluate("'/x'", "", 0, Family::javascript, 5));
}

// A field that its class gives a value again holds one known only at run time, wherever the
// class sets it: its first value, or the value set last before the call, is no address. Inside a
// scope of the text the classes are read once, with the same results.
TEST(Evaluate, FieldsTheirClassSetsAgainAreUnknown) {
  struct Case {
    Family language;
    std::string source;  ///< the call is the first "CALL"
    const char* expression;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {Family::javascript, "class C {\n  private url = '';\n  get() { CALL }\n  set(b) { this.url = b + '/x'; }\n}",
       "this.url", std::nullopt},
      {Family::javascript, "class C {\n  url = '/a';\n  constructor() { this.url = '/b'; }\n  get() { CALL }\n}",
       "this.url", std::nullopt},
      {Family::javascript, "class C {\n  url = '/api';\n  constructor(v) { this.url += '/' + v; }\n  get() { CALL }\n}",
       "this.url", std::nullopt},
      {Family::javascript, "class C {\n  url = '';\n  get() { CALL }\n  set(b) { this.url = b; }\n}",
       "`${this.url}/x`", "{}/x"},
      {Family::javascript, "class C {\n  url = '';\n  get() { CALL }\n  set(b) { this.url = b; }\n}",
       "this.url + '/x'", std::nullopt},
      {Family::javascript,
       "class C {\n  url = '';\n  get() { const u = this.url + '/x'; CALL }\n  set(b) { this.url = b; }\n}", "u",
       std::nullopt},
      // Never set again, set by another class of the text, or never declared with a value: as
      // any name, the value assigned last before the call.
      {Family::javascript, "class C {\n  url = '/a';\n  get() { CALL }\n}", "this.url", "/a"},
      {Family::javascript, "class A {\n  url = '/a';\n  get() { CALL }\n}\nclass B {\n  url = '/b';\n  set() { this.url = 'x'; }\n}",
       "this.url", "/a"},
      {Family::javascript, "class C {\n  constructor() { this.url = '/c'; }\n  get() { CALL }\n}", "this.url", "/c"},
      // A name read without this is no field.
      {Family::javascript, "class C {\n  url = '';\n  get() { const url = '/l'; CALL }\n  set(b) { this.url = b; }\n}",
       "url", "/l"},
      // Other languages read their fields as before.
      {Family::csharp, "class C {\n  url = \"/a\";\n  void Get() { CALL }\n  void Set() { this.url = b; }\n}",
       "this.url", "/a"},
  };
  for (const Case& c : cases) {
    const size_t call = c.source.find("CALL");
    EXPECT_EQ(evaluate(c.expression, c.source, call, c.language, 0), c.want) << c.source;
    AssignmentScope scope(c.source);
    EXPECT_EQ(evaluate(c.expression, c.source, call, c.language, 0), c.want) << c.source;
    EXPECT_EQ(evaluate(c.expression, c.source, call, c.language, 0), c.want) << c.source;
  }
}

TEST(UrlPath, SchemeHostQueryAndParameters) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"http://localhost:8080/api/items/:id?x=1", "/api/items/{}"},
      {"http://localhost:8080", "/"},
      {"http://localhost:{}", "/"},  // an unknown port
      {"http://{}/x/{}", "/x/{}"},
      {"http://api{}.example.com", std::nullopt},
      {"{}/users", std::nullopt},
      {"{}", std::nullopt},
      {"", "/"},
      {"?q=1", "/"},
      {"/api/users{}", "/api/users"},
      {"/api/users/{}", "/api/users/{}"},
      {"/a/{}{}", "/a/{}"},
      {"x{}", "/x{}"},
      {"users/{id}/", "/users/{}/"},
      {"/a b", "/a"},
      {"/a\xe2\x80\x83" "b", "/a"},  // Unicode white space
      {"//a//b#top", "/a//b"},
      {"/x'\"", "/x"},
      {"//admin:hunter2@files.example/x", "/files.example/x"},  // no userinfo, even without a scheme
      // A user part made of placeholders stands before the host, not in it.
      {"http://{}:{}@config:8888", "/"},
      {"http://user:{}@config", "/"},
      {"http://{}@api/x/{}", "/x/{}"},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(url_path(url), want) << url;
}

}  // namespace
}  // namespace tiravelon::clients
