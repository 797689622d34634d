// The smell rules of TypeScript, TSX and JavaScript files: empty catch, SQL built at run time,
// await in a loop, with their messages and positions.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "discover/code/specs.hpp"
#include "discover/antipatterns/antipatterns.hpp"
#include "discover/antipatterns/js.hpp"
#include "../parsed.hpp"

namespace tiravelon::antipatterns {
namespace {

using V = std::vector<std::string>;

// This calls the JavaScript pass directly, not the dispatcher, so findings are compared in the
// order `js::from_tree` appends them.
V smells_of(code::Lang lang, std::string_view text) {
  code::ParserPool pool;
  auto tree = tiravelon::testing::parsed(pool.parser(lang), text);
  // Without this marker a failed parse would look like a text with no smell and pass the cases
  // that expect an empty list.
  if (!tree) return {"no tree"};
  std::vector<Smell> found;
  js::from_tree(lang, tree->root(), text, found);
  V out;
  for (const Smell& s : found) {
    // The weak mark is part of the line, so an expected text without ` weak` also checks that the
    // finding is a strong one.
    out.push_back(fmt::format("{}:{} {}{} {}", s.line, s.col, s.rule, s.weak ? " weak" : "", s.message));
  }
  return out;
}

struct Case {
  const char* text;
  V expected;
};

void run(const std::vector<Case>& cases, code::Lang lang = code::Lang::javascript) {
  for (const Case& c : cases) EXPECT_EQ(smells_of(lang, c.text), c.expected) << c.text;
}

TEST(JsSmells, EmptyCatch) {
  // The position is that of the block's opening brace, not of the keyword: in `try { f() } catch
  // (e) {}` the brace is character 23. With no binding the message speaks of the exception in
  // general; a destructuring pattern is quoted as written. A comment or even a lone `;` is enough
  // to silence the rule.
  run({
      {"try { f() } catch (e) {}", {"1:23 js.empty-catch@1 `catch` vide : `e` ignorée sans trace"}},
      {"try { f() } catch {}", {"1:19 js.empty-catch@1 `catch` vide : l'exception ignorée sans trace"}},
      {"try {} catch ({ message }) {\n  \n}",
       {"1:28 js.empty-catch@1 `catch` vide : `{ message }` ignorée sans trace"}},
      {"try { f() } catch (e) { /* ignoré */ }", {}},
      {"try { f() } catch (e) { ; }", {}},
      {"try { f() } catch (e) { log(e) }", {}},
  });
}

TEST(JsSmells, SqlConcatenation) {
  // A chain of `+` gives one finding, for the outermost sum. The long chain's excerpt is cut to 60
  // characters: 59 of the source, ending in `' ORDE`, then the ellipsis. Sums of literals alone
  // are fixed text and stay quiet.
  run({
      {"db.query('SELECT * FROM users WHERE id = ' + id)",
       {"1:10 js.sql-concatenation@1 weak Texte SQL construit à l'exécution (`'SELECT * FROM users WHERE id = ' + "
        "id`) : risque d'injection SQL"}},
      {"q('SELECT a FROM t WHERE x = ' + x + ' AND y = ' + y + ' ORDER BY z')",
       {"1:3 js.sql-concatenation@1 weak Texte SQL construit à l'exécution (`'SELECT a FROM t WHERE x = ' + x + ' "
        "AND y = ' + y + ' ORDE…`) : risque d'injection SQL"}},
      {"q('SELECT 1' + ' FROM t')", {}},
      {"q(a + b)", {}},
      {"q(count + 1)", {}},
      {"const s = ('delete from ' + table) + ' where 1';",
       {"1:11 js.sql-concatenation@1 weak Texte SQL construit à l'exécution (`('delete from ' + table) + ' where "
        "1'`) : risque d'injection SQL"}},
      // Placeholders built at run time are not values.
      {"q('SELECT * FROM t WHERE id IN (' + ids.map(() => '?').join(',') + ')')", {}},
      {"q('update t set ' + 'a = 1')", {}},
      // Line feeds inside the pieces do not hide the statement.
      {"q('select *\\n' + `\nfrom t where a = ` + a)",
       {"1:3 js.sql-concatenation@1 weak Texte SQL construit à l'exécution (`'select *\\n' + ``) : risque "
        "d'injection SQL"}},
  });
}

TEST(JsSmells, SqlTemplate) {
  // A tagged template is not reported, nor is one without substitutions. Joined `?` markers are
  // accepted, but the same shape producing `'${i}'` puts values in the text and is reported. In
  // the last case the line feed before `set` does not prevent the match, while the excerpt ends
  // there.
  run({
      {"q(`SELECT * FROM users WHERE id = ${id}`)",
       {"1:3 js.sql-concatenation@1 weak Texte SQL construit à l'exécution (``SELECT * FROM users WHERE id = ${id}``) "
        ": risque d'injection SQL"}},
      {"sql`SELECT * FROM users WHERE id = ${id}`", {}},
      {"q(`SELECT * FROM users`)", {}},
      {"q(`SELECT * FROM t WHERE id IN (${ids.map(() => '?').join(',')})`)", {}},
      {"q(`SELECT * FROM t WHERE id IN (${Array(n).fill('?').join(', ')})`)", {}},
      {"q(`SELECT * FROM t WHERE id IN (${ids.map(i => `'${i}'`).join(',')})`)",
       {"1:3 js.sql-concatenation@1 weak Texte SQL construit à l'exécution (``SELECT * FROM t WHERE id IN "
        "(${ids.map(i => `'${i}'`).join…`) : risque d'injection SQL"}},
      // A '+' inside a substitution is judged through its template.
      {"q(`SELECT * FROM t WHERE a = ${'x' + y}`)",
       {"1:3 js.sql-concatenation@1 weak Texte SQL construit à l'exécution (``SELECT * FROM t WHERE a = ${'x' + y}``) : risque d'injection SQL"}},
      // The pattern's caseless matching folds the long s of a lookalike keyword.
      {"q(`inſert into t values (${a})`)",
       {"1:3 js.sql-concatenation@1 weak Texte SQL construit à l'exécution (``inſert into t values (${a})``) : "
        "risque d'injection SQL"}},
      {"q(`update t\nset a = ${a}`)",
       {"1:3 js.sql-concatenation@1 weak Texte SQL construit à l'exécution (``update t`) : risque d'injection "
        "SQL"}},
  });
}

TEST(JsSmells, AwaitInLoop) {
  const std::string tail = " : les attentes s'enchaînent une par une au lieu d'être lancées ensemble";
  // What counts is whether the wait runs again on each turn: the iterated expression and the `for`
  // initialiser run once and are quiet, while the update and the `while` condition are reported. A
  // callback's own function ends the search for a loop. Waits in the body of a `for await` are
  // quiet, but a `for await` nested in another loop is itself reported.
  run({
      {"async function f(xs) {\n  for (const x of xs) { await save(x) }\n}",
       {"2:25 js.await-in-loop@1 weak `await` dans une boucle `for…of/in` (ligne 2)" + tail}},
      {"async function f() { for (const x of await load()) {} }", {}},
      {"while (c) { items.forEach(async (i) => { await f(i) }) }", {}},
      {"async function f() { for await (const x of s) { await g(x) } }", {}},
      {"async function f() {\n  for (;;) {\n    for await (const x of s) {}\n  }\n}",
       {"3:5 js.await-in-loop@1 weak `for await` dans une boucle `for` (ligne 2)" + tail}},
      {"async function f() { for (let i = await n(); i < 3; i++) {} }", {}},
      {"async function f() { for (;; await tick()) {} }",
       {"1:30 js.await-in-loop@1 weak `await` dans une boucle `for` (ligne 1)" + tail}},
      {"async function f() { while (await more()) {} }",
       {"1:29 js.await-in-loop@1 weak `await` dans une boucle `while` (ligne 1)" + tail}},
      {"async function f() { do { await x() } while (c) }",
       {"1:27 js.await-in-loop@1 weak `await` dans une boucle `do…while` (ligne 1)" + tail}},
      {"async function f() { for (const k in o) { if (k) { await g(k) } } }",
       {"1:52 js.await-in-loop@1 weak `await` dans une boucle `for…of/in` (ligne 1)" + tail}},
      {"async function f() { await g() }", {}},
      // Nested waits each climb to the same loop.
      {"async function f() { for (;;) { await (await g()) } }",
       {"1:33 js.await-in-loop@1 weak `await` dans une boucle `for` (ligne 1)" + tail,
        "1:40 js.await-in-loop@1 weak `await` dans une boucle `for` (ligne 1)" + tail}},
  });
}

TEST(JsSmells, SameRulesInTypeScriptAndTsx) {
  // The type annotations and `as any` need a TypeScript grammar. The two findings expected are the
  // await in the `for` loop and the empty catch.
  const char* text = "async function f(xs: string[]) { try { for (const x of xs) { await g(x as any) } } catch (e: any) {} }";
  for (code::Lang lang : {code::Lang::typescript, code::Lang::tsx}) {
    EXPECT_EQ(smells_of(lang, text).size(), 2u) << code::lang_name(lang);
  }
}

TEST(JsSmells, Placeholders) {
  code::ParserPool pool;
  const auto& v = code::syntax::vocabulary(code::Lang::javascript);
  // This local type hides the outer `Case`. The repeated text must be a marker and nothing else:
  // `'?'`, `'@p'` and `$` with a computed number pass, while `'? OR 1=1'` does not.
  struct Case {
    const char* expression;
    bool expected;
  } cases[] = {
      {"ids.map(() => '?').join(',')", true},
      {"Array(n).fill('?').join(', ')", true},
      {"ids.map((_, i) => `$${i + 1}`).join(', ')", true},
      {"cols.map(c => `:${c}`).join(',')", false},  // ":" alone is no marker
      {"ids.map(() => '@p').join(',')", true},
      {"ids.join(',')", false},
      {"ids.map(() => '? OR 1=1').join(',')", false},
      {"ids.map(() => ':').join(',')", false},
      {"'?'.repeat(n)", true},
      {"f('?')", false},
  };
  for (const Case& c : cases) {
    std::string text = c.expression;
    auto tree = tiravelon::testing::parsed(pool.parser(code::Lang::javascript), text);
    // The assertion ends the test when a text does not parse, before the tree is dereferenced
    // below.
    ASSERT_TRUE(tree);
    // Steps from the program to its expression statement, then to the expression itself, which is
    // the node to be judged.
    code::syntax::Node expression = tree->root().named_child(0).named_child(0);
    EXPECT_EQ(js::placeholders(v, expression, text), c.expected) << c.expression;
  }
}

TEST(Excerpt, FirstLineTrimmedAndCut) {
  EXPECT_EQ(short_("  select * \nfrom t"), "select *");
  EXPECT_EQ(short_("a\r\nb"), "a");
  EXPECT_EQ(short_(""), "");
  std::string sixty(60, 'x');
  EXPECT_EQ(short_(sixty), sixty);
  std::string sixty_one;
  // Each `é` takes two bytes, so with the `z` this text has 61 characters in 121 bytes. The
  // expected result keeps 59 characters and adds the ellipsis, 60 in all, which shows that the
  // limit counts characters, not bytes.
  for (int i = 0; i < 60; ++i) sixty_one += "é";
  sixty_one += "z";
  EXPECT_EQ(short_(sixty_one), [] {
    std::string s;
    for (int i = 0; i < 59; ++i) s += "é";
    return s + "…";
  }());
  // An invalid byte becomes U+FFFD, written here as its three UTF-8 bytes. The literals are split
  // because a hex escape takes in every hex digit that follows, and `b` is one.
  EXPECT_EQ(short_("a\xff" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Excerpt, SqlPattern) {
  const Regex& sql = sql_pattern();
  EXPECT_TRUE(sql.is_match("SELECT * FROM t "));
  EXPECT_TRUE(sql.is_match("delete from t"));
  EXPECT_TRUE(sql.is_match("insert into t (a) values (1)"));
  EXPECT_TRUE(sql.is_match("Replace INTO t VALUES (1)"));
  EXPECT_TRUE(sql.is_match("update t set a = 1"));
  EXPECT_FALSE(sql.is_match("selected items from the list"));
  // The text between `select` and `from` may not cross a line feed, so callers that join pieces of
  // source must deal with line feeds themselves.
  EXPECT_FALSE(sql.is_match("select a\nb from t "));
  EXPECT_FALSE(sql.is_match("reselect x from y "));
}

}  // namespace
}  // namespace tiravelon::antipatterns
