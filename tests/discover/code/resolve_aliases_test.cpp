// Path aliases: the SvelteKit library alias, webpack aliases and module folders, tsconfig paths
// and base folders; and the evaluation of webpack folder expressions.
#include <gtest/gtest.h>

#include "discover/code/webpack.hpp"
#include "resolve_support.hpp"

namespace tiravelon::code {
namespace {

using testing::imports_of;
using testing::resolve;
using testing::Tree;
using V = std::vector<std::string>;

// Pieces keep their surrounding spaces, so callers have to trim them.
TEST(SplitTop, CommasOutsideBrackets) {
  using S = std::vector<std::string_view>;
  EXPECT_EQ(split_top("a: 1, b: [2, 3], c: f(4, 5),"), (S{"a: 1", " b: [2, 3]", " c: f(4, 5)"}));
  // Quotes do not protect a comma, only brackets do: 'x,y' is cut in two.
  EXPECT_EQ(split_top("'x,y', z"), (S{"'x", "y'", " z"}));
  // An empty piece at the front is kept, while a blank one at the end is dropped. That is why a
  // trailing comma adds no entry.
  EXPECT_EQ(split_top(",a, "), (S{"", "a"}));
  EXPECT_EQ(split_top(""), S{});
}

// The third argument is the folder of the configuration, and results are paths from the root of
// the tree: with "web", the parts '..' and 'shared' give "shared". A path that climbs above the
// root has no value, so '../../up' from "web" yields nullopt.
TEST(WebpackPath, Expressions) {
  const char* config =
      "const path = require('path');\n"
      "const SRC_DIR = path.resolve(__dirname, 'app');\n"
      "let SRC = './lib';\n"
      "const A = B;\nconst B = A;\n"
      "var $deep = path.join(SRC_DIR, 'x')\n";
  // Constants are looked up in the configuration text and may build on each other: $deep joins
  // SRC_DIR, which is "web/app", with 'x' and gives "web/app/x". A and B refer to each other, and
  // the lookup has to end with no value instead of looping. Calls other than path.resolve and
  // path.join, template strings and unknown names have no value either.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"__dirname", "web"},
      {"path.resolve(__dirname, 'src')", "web/src"},
      {"path.join(__dirname, '..', 'shared')", "shared"},
      {"path.resolve(__dirname, './././src')", "web/src"},
      {"'./src'", "web/src"},
      {"\"src'", "web/src"},
      {"'src',", "web/src"},
      {"'src' ,", std::nullopt},
      {"path.resolve(__dirname, '../../up')", std::nullopt},
      {"'../../up'", std::nullopt},
      {"SRC_DIR", "web/app"},
      {"path.resolve(__dirname, SRC)", "web/lib"},
      {"path.resolve('x', SRC)", "web/lib"},
      {"$deep", "web/app/x"},
      {"A", std::nullopt},
      {"UNDEFINED", std::nullopt},
      {"process.cwd()", std::nullopt},
      {"require('path').resolve('x')", std::nullopt},
      {"path.resolve()", std::nullopt},
      {"`src`", std::nullopt},
      {",", std::nullopt},
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(webpack_path(expr, config, "web"), want) << expr;
}

TEST(SvelteKitLib, NearestConfigurationDecides) {
  // Both configurations lie in web, and the .js one is used: its library folder is the default
  // src/lib, although the .ts one names src/other. The alias needs a slash or the end after it, so
  // "$libx" does not reach src/libx.ts.
  Tree tree{{"web/svelte.config.js", "export default { kit: {} };"},
            {"web/svelte.config.ts", "export default { kit: { files: { lib: 'src/other' } } };"},
            {"web/src/routes/+page.svelte", "<script>import Button from '$lib/ui/Button.svelte';\nimport lib from '$lib';</script>"},
            {"web/src/lib/ui/Button.svelte", ""},
            {"web/src/lib/index.ts", ""},
            {"web/src/libx.ts", ""},
            {"web/src/routes/x.ts", "import '$libx';\n"}};
  // Bare "$lib" leads to the index file of the library folder. Columns count from the start of the
  // line in the .svelte file, so the script tag is included in 1:29.
  auto r = resolve(tree);
  EXPECT_EQ(r.imports, (V{"web/src/routes/+page.svelte -> web/src/lib/ui/Button.svelte sveltekit.lib-alias@1 1:29",
                          "web/src/routes/+page.svelte -> web/src/lib/index.ts sveltekit.lib-alias@1 2:18"}));
  // An external is recorded even for an import that was resolved, so "$lib" appears here and among
  // the imports above.
  EXPECT_EQ(r.externals, (V{"web/src/routes/+page.svelte: $lib", "web/src/routes/x.ts: $libx"}));

  // A nearer configuration that customises the library folder makes the alias fail, and
  // tsconfig paths are not tried.
  Tree custom{{"svelte.config.js", ""},
              {"app/svelte.config.mjs", "const config = { kit: { files: { lib: 'src/components' } } };"},
              {"app/tsconfig.json", "{\"compilerOptions\": {\"paths\": {\"$lib/*\": [\"src/components/*\"]}}}"},
              {"app/src/components/a.ts", ""},
              {"app/src/lib/a.ts", ""},
              {"app/src/main.ts", "import '$lib/a';\n"}};
  // Both a.ts files are there to be missed: src/lib would be the default folder and src/components
  // the tsconfig target. The import stays unresolved and leaves only its last segment as an
  // imported name.
  EXPECT_EQ(resolve(custom).imported_names, V{"0:a"});

  // Without any svelte.config file "$lib" means nothing, even though src/lib/a.ts exists.
  Tree none{{"src/lib/a.ts", ""}, {"src/main.ts", "import '$lib/a';\n"}};
  EXPECT_EQ(imports_of(none), V{});
}

TEST(WebpackAlias, EntriesAndModuleFolders) {
  // The entries cover the kinds of alias: a prefix ('@'), an exact name (the trailing $ of vue$),
  // a quoted key, a value that cannot be evaluated, and a folder outside src. src/utils.ts and
  // src/utils/ exist side by side so that 'utils' and 'utils/a' lead to different places.
  Tree tree{{"webpack.config.js",
             "const path = require('path');\n"
             "module.exports = {\n"
             "  resolve: {\n"
             "    alias: {\n"
             "      '@': path.resolve(__dirname, 'src'),\n"
             "      vue$: 'vue/dist/vue.esm.js',\n"
             "      \"utils\": path.resolve(__dirname, 'src/utils'),\n"
             "      broken: process.env.X,\n"
             "      lodash: path.resolve(__dirname, 'vendor/lodash'),\n"
             "    },\n"
             "    modules: [path.resolve(__dirname, 'src'), 'node_modules'],\n"
             "  },\n"
             "};\n"},
            {"src/x.ts", ""},
            {"src/utils.ts", ""},
            {"src/utils/a.ts", ""},
            {"src/utilsx.ts", ""},
            {"vue/dist/vue.esm.js", ""},
            {"vendor/lodash/fp.js", ""},
            {"src/components/Nav.vue", ""},
            {"src/app.ts",
             "import '@/x';\nimport 'vue';\nimport 'vue/x';\nimport 'utils';\nimport 'utils/a';\n"
             "import 'utilsx';\nimport 'broken/x';\nimport 'components/Nav';\nimport 'lodash/fp';\n"}};
  auto r = resolve(tree);
  EXPECT_EQ(r.imports, (V{"src/app.ts -> src/x.ts webpack.alias@1 1:9",
                          "src/app.ts -> vue/dist/vue.esm.js webpack.alias@1 2:9",
                          "src/app.ts -> src/utils.ts webpack.alias@1 4:9",
                          "src/app.ts -> src/utils/a.ts webpack.alias@1 5:9",
                          "src/app.ts -> src/utilsx.ts webpack.alias@1 6:9",
                          "src/app.ts -> src/components/Nav.vue webpack.alias@1 8:9",
                          "src/app.ts -> vendor/lodash/fp.js webpack.alias@1 9:9"}));
  // "vue/x" matches no alias entry but is no module-folder file either; "broken/x" matched an
  // entry whose value cannot be evaluated, so module folders are not tried.
  EXPECT_EQ(r.imported_names, (V{"0:path", "0:x"}));
  // Being listed here does not mean unresolved: utils and lodash also have edges above. Each
  // package appears once per file, so 'vue' and 'vue/x' share one entry.
  EXPECT_EQ(r.externals, (V{"webpack.config.js: path", "src/app.ts: broken", "src/app.ts: components", "src/app.ts: lodash",
                            "src/app.ts: utils", "src/app.ts: utilsx", "src/app.ts: vue"}));
}

// The root configuration has an alias block but no resolve around it, so a.ts gets no edge
// although src/x.ts exists. In sub, './lib' is taken from the folder of that configuration, which
// gives sub/lib/x.ts.
TEST(WebpackAlias, ConfigurationWithoutResolveIsIgnored) {
  Tree tree{{"webpack.config.js", "module.exports = { alias: { '@': './src' } };"},
            {"sub/webpack.config.ts", "export default { resolve: { alias: { '@': './lib' } } };"},
            {"src/x.ts", ""},
            {"sub/lib/x.ts", ""},
            {"a.ts", "import '@/x';\n"},
            {"sub/b.ts", "import '@/x';\n"}};
  EXPECT_EQ(imports_of(tree), V{"sub/b.ts -> sub/lib/x.ts webpack.alias@1 1:9"});
}

TEST(TsconfigPaths, PatternsThenBaseUrl) {
  Tree tree{{"tsconfig.json",
             "{\"compilerOptions\": {\"baseUrl\": \".\", \"paths\": {\n"
             "  \"@app/*\": [\"src/missing/*\", \"src/app/*\"],\n"
             "  \"exact\": [\"src/exact.ts\"],\n"
             "  \"twice/*\": [\"src/*/*\"],\n"
             "  \"*\": [\"types/*\"]\n"
             "}}}"},
            {"src/app/core/x.ts", ""},
            {"src/exact.ts", ""},
            {"src/k/k.ts", ""},
            {"utils/date.ts", ""},
            {"types/t.d.ts", ""},
            {"main.ts",
             "import '@app/core/x';\nimport 'exact';\nimport 'exact/y';\nimport 'twice/k';\n"
             "import 'utils/date';\nimport 't';\n"}};
  auto r = resolve(tree);
  // 'utils/date' fits the pattern "*", but types/utils/date is no file, so the base folder
  // supplies utils/date.ts. 't' does succeed through "*", with the .d.ts ending added.
  EXPECT_EQ(r.imports, (V{"main.ts -> src/app/core/x.ts ts.paths@1 1:9", "main.ts -> src/exact.ts ts.paths@1 2:9",
                          "main.ts -> src/k/k.ts ts.paths@1 4:9", "main.ts -> utils/date.ts ts.paths@1 5:9",
                          "main.ts -> types/t.d.ts ts.paths@1 6:9"}));
  EXPECT_EQ(r.imported_names, V{"0:y"});
  // A scoped name keeps two segments, hence "@app/core", while other names are cut at the first
  // slash.
  EXPECT_EQ(r.externals, (V{"main.ts: @app/core", "main.ts: exact", "main.ts: t", "main.ts: twice", "main.ts: utils"}));
}

// web inherits the base folder lib from its parent but declares paths itself. The targets start
// from web, so '@/a' must give web/src/a.ts; lib/src/a.ts exists to catch a lookup from the
// inherited base.
TEST(TsconfigPaths, ChildPathsResolveFromTheirOwnFolder) {
  Tree tree{{"tsconfig.json", "{\"compilerOptions\": {\"baseUrl\": \"lib\"}}"},
            {"web/tsconfig.json", "{\"extends\": \"../tsconfig.json\", \"compilerOptions\": {\"paths\": {\"@/*\": [\"./src/*\"]}}}"},
            {"web/src/a.ts", ""},
            {"lib/src/a.ts", ""},
            {"web/main.ts", "import '@/a';\n"}};
  EXPECT_EQ(imports_of(tree), V{"web/main.ts -> web/src/a.ts ts.paths@1 1:9"});
}

}  // namespace
}  // namespace tiravelon::code
