// Front-end source files and what their modules import and export.
#include <gtest/gtest.h>

#include <string>

#include "core/regex.hpp"
#include "discover/front/front.hpp"
#include "discover/front/patterns.hpp"

namespace tiravelon::front {
namespace {

using Binding = std::pair<uint32_t, std::string>;

// EXPECT rather than ASSERT lets the loop go on after a failure, so one run names every pattern
// that does not compile.
TEST(FrontPatterns, AllCompile) {
  for (std::string_view p : PATTERNS) EXPECT_TRUE(Regex::try_new(p)) << p;
}

TEST(FrontSource, ScriptAndComponentExtensions) {
  // Letter case does not matter, and only the end of the file name counts: lib.ts/README fails
  // because its .ts belongs to a folder, while a bare .ts passes without a stem.
  const std::pair<const char*, bool> cases[] = {
      {"web/src/App.tsx", true}, {"a/b.MJS", true},  {"Page.VUE", true},     {"types/x.d.ts", true},
      {"x.svelte", true},        {"x.json", false},  {"Makefile", false},    {"lib.ts/README", false},
      {"x.", false},             {".ts", true},      {"app.component.html", false},
  };
  for (auto [path, want] : cases) EXPECT_EQ(is_front_source(path), want) << path;
}

TEST(ImportBindings, DefaultNamedNamespaceAndTypeImports) {
  ImportBindings got = import_bindings(
      "// import Gone from './gone'\n"
      "import Api, { get as fetchOne, type Item } from './api';\n"
      "import * as client from \"./client\";\n"
      "import {\n  a,\n  b as c,\n} from\n  './spread';\n"
      "import type { T } from './types';\n"
      "import './side-effect';\n");
  EXPECT_EQ(got, (ImportBindings{
                     {"Api", Binding{2, "default"}},
                     {"fetchOne", Binding{2, "get"}},
                     {"Item", Binding{2, "Item"}},
                     {"client", Binding{3, "*"}},
                     {"a", Binding{8, "a"}},
                     {"c", Binding{8, "b"}},
                     {"T", Binding{9, "T"}},
                 }));
}

TEST(ImportBindings, LazyImportsWinOverStaticOnes) {
  ImportBindings got = import_bindings(
      "import Page from './Old';\n"
      "const Page = lazy(() => import('./Page'));\n"
      "const Admin = defineAsync({ loader: () => import('./Admin') });\n");
  EXPECT_EQ(got, (ImportBindings{{"Page", Binding{2, "default"}}, {"Admin", Binding{3, "default"}}}));
}

TEST(ImportBindings, CarriageReturnsKeepLines) {
  ImportBindings got = import_bindings("/* a\r\n b */\r\nimport x from './x';\r\n");
  EXPECT_EQ(got, (ImportBindings{{"x", Binding{3, "default"}}}));
}

TEST(ImportBindings, ListsThatNeverClose) {
  // Each list would be read on to the end of the text; one that meets a ';' or a '{' before its
  // '}' is no list.
  std::string text;
  // Every one of these heads meets the brace of the next import before any closing one, so none
  // binds a name.
  for (int i = 0; i < 50'000; ++i) text += "import {\n";
  text += "import { a } from './a';\nimport b, { c as d } from './b';\nimport { e; f } from './e';\n";
  ImportBindings got = import_bindings(text);
  EXPECT_EQ(got, (ImportBindings{{"a", Binding{50'001, "a"}}, {"b", Binding{50'002, "default"}},
                                 {"d", Binding{50'002, "c"}}}));
}

TEST(ImportBindings, LazyLoadersAfterDeclarationsWithoutSemicolons) {
  // Every declaration would be read on to the loader at the end and past it.
  std::string text;
  for (int i = 0; i < 40'000; ++i) text += "const a = f({\n";
  text += "() => import('./a')\nconst store = createStore({ state: {" + std::string(2000, ' ') + "} })\n"
          "const Admin = defineAsync({ loader: () => import('./Admin') })\n";
  EXPECT_EQ(import_bindings(text), (ImportBindings{{"a", Binding{40'001, "default"}}, {"Admin", Binding{40'003, "default"}}}));
}

TEST(Exports, DeclarationsDefaultsCommonJsAndLists) {
  // Keys are the exported names and values the names behind them, so load is found under default.
  EXPECT_EQ(exports("export { load as default, save };\nexport const api = 1;\nexport async function go() {}\n"),
            (Exports{{"default", "load"}, {"save", "save"}, {"api", "api"}, {"go", "go"}}));
  // A CommonJS assignment overrides an `export default`, and a list overrides both.
  EXPECT_EQ(exports("export default class Shop {}\nmodule.exports = legacy;\n"), (Exports{{"default", "legacy"}}));
  EXPECT_EQ(exports("export default main;\nmodule.exports = legacy;\nexport { other as default } from './o';\n"),
            (Exports{{"default", "other"}}));
  EXPECT_EQ(exports("const x = 1;"), Exports{});
}

TEST(IdLike, NamesHoldingIdentifiers) {
  for (const char* yes : {"id", "ID", "userId", "user_id", "slug", "Number", "ORDER_ID", "postSlug"}) {
    EXPECT_TRUE(id_like(yes)) << yes;
  }
  // Starting with the letters id is not enough: idea and identifier are refused, as is an empty
  // name.
  for (const char* no : {"user", "idea", "identifier", "", "total"}) EXPECT_FALSE(id_like(no)) << no;
}

}  // namespace
}  // namespace tiravelon::front
