// Import facts of JavaScript-family, Python, Go and markup files: what each file wrote, at which
// line and column.
#include <gtest/gtest.h>

#include "discover/code/imports.hpp"
#include "support.hpp"
#include "../parsed.hpp"

namespace tiravelon::code {
namespace {

using testing::facts;
using V = std::vector<std::string>;

// One text and the facts expected from it, in order. `module` is followed by the specifier and the
// position of its first character inside the quotes: in `import a, { b } from './x'` the quote is
// character 22, so the position is 1:23.
struct Case {
  Lang lang;
  const char* text;
  V expected;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(facts(c.lang, c.text), c.expected) << lang_name(c.lang) << ": " << c.text;
  }
}

TEST(ImportFacts, JavaScriptFamily) {
  // Only a literal specifier counts: a template, a concatenation or a variable gives nothing, and
  // neither does `require.resolve` or `module.require`. An empty literal is still a fact, with
  // empty text at 1:9. A comment before the argument is skipped.
  run({
      {Lang::javascript, "import a, { b } from './x';", {"module ./x 1:23"}},
      {Lang::typescript, "const m = await import('./lazy.js')", {"module ./lazy.js 1:25"}},
      {Lang::javascript, "const m = import(`./${name}.js`)", {}},
      {Lang::javascript, "require(/* note */ 'fs')", {"module fs 1:21"}},
      {Lang::typescript, "import fs = require('fs');", {"module fs 1:22"}},
      {Lang::tsx, "import fs = require('fs');", {"module fs 1:22"}},
      {Lang::javascript, "export * from './all';", {"module ./all 1:16"}},
      {Lang::javascript, "export const x = 1;", {}},
      {Lang::javascript, "import '';", {"module  1:9"}},
      {Lang::typescript, "import type { T } from \"./types\";\nexport { a } from './a';",
       {"module ./types 1:25", "module ./a 2:20"}},
      {Lang::javascript, "require.resolve('x'); module.require('y'); require(name);", {}},
      {Lang::javascript, "require('a' + b)", {}},
      {Lang::javascript, "import './side.css';", {"module ./side.css 1:9"}},
      // Nested imports count; later `require` calls sort by offset with the static imports.
      {Lang::javascript,
       "function f() { return require('./late'); }\nimport x from './early';\nnamespace",
       {"module ./late 1:32", "module ./early 2:16"}},
      {Lang::tsx, "import React from 'react';\nconst e = <div>{require('é/ü')}</div>;",
       {"module react 1:20", "module é/ü 2:26"}},
  });
}

TEST(ImportFacts, JavaScriptRequireAfterImportsIsSortedByOffset) {
  const char* text = "const z = require('z');\nimport a from 'a';\nconst y = require('y');\nimport b from 'b';\n";
  // Static imports and `require` calls come out as one list in text order, not one kind after the
  // other.
  EXPECT_EQ(facts(Lang::javascript, text),
            (V{"module z 1:20", "module a 2:16", "module y 3:20", "module b 4:16"}));
}

TEST(ImportFacts, Python) {
  // After `py` come the module without its leading dots, the imported names, the number of dots
  // and the position. Names are the original ones, not the aliases: `a as b, c` gives `[a,c]`. A
  // star import leaves the list empty, `import a.b, c` gives one fact per module, and `__future__`
  // gives none.
  run({
      {Lang::python, "from ..pkg.mod import a as b, c", {"py pkg.mod [a,c] 2 1:6"}},
      {Lang::python, "from . import x", {"py  [x] 1 1:6"}},
      {Lang::python, "import os.path as p", {"py os.path [] 0 1:8"}},
      {Lang::python, "import a.b, c as d", {"py a.b [] 0 1:8", "py c [] 0 1:13"}},
      {Lang::python, "from pkg import *", {"py pkg [] 0 1:6"}},
      {Lang::python, "from __future__ import annotations", {}},
      {Lang::python, "def f():\n    import json\n", {"py json [] 0 2:12"}},
      {Lang::python, "from .models import (\n    User,\n    Group as G,\n)", {"py models [User,Group] 1 1:6"}},
  });
}

TEST(ImportFacts, Go) {
  // The package name comes first, without a position. An alias, `_` or `.` before the path isn't
  // kept, and a path in backquotes reads like a quoted one.
  run({
      {Lang::go, "package main\n", {"gopkg main"}},
      {Lang::go,
       "package store\n\nimport (\n\tf \"fmt\"\n\t_ \"database/sql\"\n\t. `strings`\n)\n",
       {"gopkg store", "module fmt 4:5", "module database/sql 5:5", "module strings 6:5"}},
      {Lang::go, "package a\nimport \"net/http\"\nfunc main() {}\n", {"gopkg a", "module net/http 2:9"}},
  });
}

TEST(ImportFacts, Markup) {
  // Markup is matched by keyword, not parsed, so even prose such as `or from 'here'` counts. The
  // keyword must begin a word: `reimported` and `isrc` don't match, `data-src` and `:src` do. A
  // value that is empty, holds a line break or contains braces gives nothing.
  run({
      {Lang::markup, "<script type=\"module\" src=\"./main.ts\"></script>", {"module ./main.ts 1:28"}},
      {Lang::markup, "<script>\nimport Button from './Button.svelte'\n</script>", {"module ./Button.svelte 2:21"}},
      {Lang::markup, "<script>import {a} from 'x'</script>", {"module x 1:26"}},
      {Lang::markup, "from 'a\nb'", {}},
      {Lang::markup, "import ''", {}},
      {Lang::markup, "<img data-src=\"a.png\"><img :src=\"b.png\"><img isrc=\"c.png\">",
       {"module a.png 1:16", "module b.png 1:34"}},
      {Lang::markup, "<p>reimported 'no' or from 'here'</p>", {"module here 1:29"}},
      {Lang::markup, "<script>img.src='logo.png'</script>", {"module logo.png 1:18"}},
      {Lang::markup, "<style>@import url('a.css'); @import 'b.css';</style>", {"module b.css 1:39"}},
      {Lang::markup, "<p>{{ from 'x{y}' }}</p>", {}},
      // Keyword order first, then text order.
      {Lang::markup, "import 'b'; x = require('c'); import y from 'a'",
       {"module a 1:46", "module b 1:9", "module c 1:26"}},
      {Lang::markup, "<script>import x from 'y'; syntax error ((( </script>", {"module y 1:24"}},
  });
}

TEST(ImportFacts, PythonImportNamesReader) {
  ParserPool pool;
  std::string text = "import a.b, c as d\n";
  auto tree = tiravelon::testing::parsed(pool.parser(Lang::python), text);
  // Stops the test here, since the lines below dereference the tree.
  ASSERT_TRUE(tree);
  const auto& v = syntax::vocabulary(Lang::python);
  syntax::Node statement = tree->root().named_child(0);
  // The reader gives the dotted names as written and drops the alias: `c as d` yields `c`.
  EXPECT_EQ(python_import_names(v, statement, text, v.id(syntax::F::name)),
            (std::vector<std::string_view>{"a.b", "c"}));
}

TEST(ImportFacts, JsStringReadsOnlyPlainLiterals) {
  ParserPool pool;
  std::string text = "f('a\\'b', `t`)";
  auto tree = tiravelon::testing::parsed(pool.parser(Lang::javascript), text);
  ASSERT_TRUE(tree);
  const auto& v = syntax::vocabulary(Lang::javascript);
  // Goes down from the root through the statement and the call to the argument list, whose
  // children are the two strings.
  syntax::Node args = tree->root().named_child(0).named_child(0).field(v.id(syntax::F::arguments));
  auto first = js_string(v, args.named_child(0), text);
  ASSERT_TRUE(first);
  // Escapes are not decoded: the backslash stays in the text, so it has four characters.
  EXPECT_EQ(first->text, "a\\'b");
  // The offset is that of the first character after the quote: `f`, the parenthesis and the quote
  // take bytes 0 to 2.
  EXPECT_EQ(first->offset, 3u);
  // A template literal is refused even when it has no substitution.
  EXPECT_FALSE(js_string(v, args.named_child(1), text));
}

}  // namespace
}  // namespace tiravelon::code
