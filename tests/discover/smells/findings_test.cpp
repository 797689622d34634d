// Smells turned into findings: subject, confidence, evidence, and the message in the scan's
// language.
#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "discover/antipatterns/antipatterns.hpp"
#include "discover/code/specs.hpp"
#include "discover/smells/csharp.hpp"
#include "discover/smells/findings.hpp"
#include "../parsed.hpp"

namespace tiravelon::discover {
namespace {

using smells::Smell;

// Puts the language back when a test ends, including when a failed ASSERT returns early, so that
// one test's `set_lang` does not leak into the next. Declare it before the first `set_lang`:
// `saved` is read when the guard is built.
struct LangGuard {
  Lang saved = lang();
  ~LangGuard() { set_lang(saved); }
};

// The keys of the smell maps below are indices into this array. The second entry has no value in
// its second field, to check that its evidence carries none either.
const FindingFile FILES[] = {
    {"shop", std::string_view("abc123"), "web/a.ts", "h0"},
    {"shop", std::nullopt, "api/b.py", "h1"},
};

TEST(Findings, FrenchFindingsKeepTheMessageAndNoAttributes) {
  LangGuard guard;
  set_lang(Lang::fr);
  // A smell is written as message, rule, line, column and the weak flag. File 1 is listed before
  // file 0 on purpose; the map sorts its keys, so file 0 comes out first.
  std::map<size_t, std::vector<Smell>> smells{
      {1, {{"`catch` vide : `e` ignorée sans trace", "js.empty-catch@1", 3, 5, false}}},
      {0, {{"Texte SQL construit à l'exécution (`q`) : risque d'injection SQL", "js.sql-concatenation@1", 2, 1, true},
           {"`catch` vide : l'exception ignorée sans trace", "js.empty-catch@1", 9, 2, false}}},
  };
  std::vector<Finding> out = findings(FILES, smells);
  // Stops the test here on a wrong count, since the checks below index up to `out[2]`.
  ASSERT_EQ(out.size(), 3u);
  // Lower file indices first, each file's smells in their order.
  EXPECT_EQ(out[0].rule, "js.sql-concatenation@1");
  EXPECT_EQ(out[0].subject, "file:shop:web/a.ts");
  // The weak flag decides the confidence: true gives `moyenne`, false gives `haute`, as `out[1]`
  // shows.
  EXPECT_EQ(out[0].confidence, Confidence::moyenne);
  EXPECT_EQ(out[0].message, "Texte SQL construit à l'exécution (`q`) : risque d'injection SQL");
  // In French the finding keeps the smell's own message and needs no key; the English test below
  // expects one.
  EXPECT_TRUE(out[0].attrs.empty());
  EXPECT_EQ(out[0].evidence, (Evidence{"repo:shop", "abc123", "web/a.ts", 2, 1, "h0"}));
  EXPECT_EQ(out[1].confidence, Confidence::haute);
  EXPECT_EQ(out[2].subject, "file:shop:api/b.py");
  EXPECT_EQ(out[2].evidence, (Evidence{"repo:shop", std::nullopt, "api/b.py", 3, 5, "h1"}));
}

TEST(Findings, EnglishFindingsAreTranslatedAndKeyed) {
  LangGuard guard;
  set_lang(Lang::en);
  // The two `await` smells have the same rule and file and differ in the loop line their message
  // quotes, 12 and 40, which is what the key comparison below relies on. The last message matches
  // no template.
  std::map<size_t, std::vector<Smell>> smells{
      {0,
       {{"`catch` vide : l'exception ignorée sans trace", "js.empty-catch@1", 1, 1, false},
        {"`await` dans une boucle `for` (ligne 12) : les attentes s'enchaînent une par une au lieu d'être lancées "
         "ensemble",
         "js.await-in-loop@1", 13, 3, true},
        {"`await` dans une boucle `for` (ligne 40) : les attentes s'enchaînent une par une au lieu d'être lancées "
         "ensemble",
         "js.await-in-loop@1", 41, 3, true},
        {"un message sans gabarit", "x.rule@1", 2, 2, false}}},
  };
  std::vector<Finding> out = findings(FILES, smells);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].message, "Empty `catch`: the exception ignored without a trace");
  // The key is the rule, the subject and the message, joined by `|`. The message in it stays
  // French although the finding shows English, so rewording a translation leaves the key as it
  // was.
  EXPECT_EQ(out[0].attrs.at("key"), "js.empty-catch@1|file:shop:web/a.ts|`catch` vide : l'exception ignorée sans trace");
  EXPECT_EQ(out[1].message,
            "`await` in a `for` loop (line 12): waits run one after another instead of being started together");
  // Messages that differ only in their digits share a key.
  EXPECT_EQ(out[1].attrs.at("key"), out[2].attrs.at("key"));
  // A message without a template passes through untranslated rather than being dropped, and still
  // gets its key.
  EXPECT_EQ(out[3].message, "un message sans gabarit");
  EXPECT_TRUE(out[3].attrs.contains("key"));
}

// Every rule's message goes back to its template in English, holes refilled and their reason
// phrases translated: the Go message whose template keeps a literal "{}", and the loop messages
// that write "for" where the shared template has a hole, included.
TEST(Findings, EnglishTranslatesTheMessageOfEveryRule) {
  LangGuard guard;
  struct Case {
    code::Lang lang;
    const char* text;
    const char* english;
  };
  // The `ExecuteScalar` case shows the round trip: "`ExecuteScalar` appelé dans une boucle `while`
  // (ligne 1) : un aller-retour par itération" is matched to its template, and the holes
  // `ExecuteScalar`, `while` and 1 are put into the English one. Most holes are copied as they
  // are, such as `IOException`, but a phrase like "toute exception" is itself translated, to "any
  // exception". A new rule or wording needs a case here to have its translation checked.
  const Case cases[] = {
      {code::Lang::go, "package p\nfunc f() {\n\tif err != nil {}\n}\n",
       "Empty `if err != nil {}`: the error is checked then ignored without a trace"},
      {code::Lang::go, "package p\nfunc f() {\n\tfor _, id := range ids { db.Exec(q, id) }\n}\n",
       "`db.Exec` called in a `for` loop (line 3): one round trip per iteration"},
      {code::Lang::go, "package p\nfunc f() {\n\tdb.Query(\"SELECT a FROM t WHERE id = \" + id)\n}\n",
       "SQL text concatenated then passed to `Query` (`\"SELECT a FROM t WHERE id = \" + id`): SQL injection risk; "
       "pass values as parameters (`$1`, `?`)"},
      {code::Lang::go, "package p\nfunc f() {\n\tdb.Exec(fmt.Sprintf(\"DELETE FROM t WHERE a=%d\", v))\n}\n",
       "SQL text formatted with fmt.Sprintf then passed to `Exec` (`fmt.Sprintf(\"DELETE FROM t WHERE a=%d\", v)`): "
       "SQL injection risk; pass values as parameters (`$1`, `?`)"},
      {code::Lang::go, "package p\nfunc fetch() {\n\tt := &http.Transport{}\n\tuse(t)\n}\n",
       "`http.Transport` created on every call of `fetch`: its connection pool is lost each time (transports are "
       "meant to be reused)"},
      {code::Lang::java, "class A { void m() { for (User u : us) { repo.save(u); } } }",
       "`repo.save` called in a `for` loop (line 1): one round trip per iteration"},
      {code::Lang::java, "class A { void m() { try { f(); } catch (IOException e) {} } }",
       "Empty `catch`: IOException ignored without a trace"},
      {code::Lang::java, "class A { void m() { stmt.executeQuery(\"SELECT * FROM t WHERE a = \" + a); } }",
       "SQL text concatenated then passed to `executeQuery` (`\"SELECT * FROM t WHERE a = \" + a`): SQL injection "
       "risk; use parameters (`?`, `:name`)"},
      {code::Lang::java, "class A { void m() { RestTemplate t = new RestTemplate(); t.go(); } }",
       "`new RestTemplate()` on every call of `m`: connections are not reused (socket exhaustion under load)"},
      {code::Lang::python, "for u in us:\n    cursor.execute(q, u)\n",
       "`cursor.execute` called in a `for` loop (line 1): one round trip per iteration"},
      {code::Lang::python, "xs = [db_session.get(M, i) for i in ids]\n",
       "`db_session.get` called for each item of a comprehension (line 1): one round trip per item"},
      {code::Lang::python, "try:\n    f()\nexcept:\n    pass\n",
       "`except` that only does `pass`: any exception ignored without a trace"},
      {code::Lang::python, "import time\nasync def f():\n    time.sleep(1)\n",
       "`time.sleep` in a coroutine (`async def`): blocking wait, the whole event loop waits"},
      {code::Lang::python, "import subprocess\nasync def f():\n    subprocess.run(a)\n",
       "`subprocess.run` in a coroutine (`async def`): process started or awaited in a blocking way, the whole "
       "event loop waits"},
      {code::Lang::python, "import requests\ndef f():\n    s = requests.Session()\n",
       "`requests.Session()` created on every call of `f`: connections are never reused"},
      {code::Lang::python, "q = f'SELECT * FROM {t}'\n", "SQL text built at runtime (`f'SELECT * FROM {t}'`): SQL injection risk"},
      {code::Lang::csharp, "class A { void M() { try { R(); } catch { } } }",
       "Empty `catch`: any exception ignored without a trace"},
      {code::Lang::csharp, "class A { void M() { while (x) { cmd.ExecuteScalar(); } } }",
       "`ExecuteScalar` called in a `while` loop (line 1): one round trip per iteration"},
      {code::Lang::csharp, "class A { void M(Task t) { t.Wait(); } }", "`t.Wait()` waits for the task synchronously"},
      {code::Lang::csharp, "class A { void M(Task<int> t) { var r = t.Result; } }",
       "`t.Result` waits for the task synchronously"},
      {code::Lang::csharp, "class A { void M() { Task.WaitAny(a); } }",
       "`Task.WaitAny(…)` blocks the thread while waiting for tasks"},
      {code::Lang::csharp, "class A { async void Go() { } }", "`async void Go`: its exceptions escape the caller"},
      {code::Lang::csharp, "class A { void M() { cmd.CommandText = \"SELECT \" + x; } }",
       "SQL command text built at runtime (SQL injection risk)"},
      {code::Lang::csharp, "class A { void M() { var s = \"SELECT \" + x; cmd.CommandText = s; } }",
       "SQL command text `s` built at runtime further up (SQL injection risk)"},
      {code::Lang::csharp, "class A { void M(string s) { cmd.CommandText = s; } }",
       "SQL command text received as parameter `s`: safe only if no caller builds it"},
      {code::Lang::csharp, "class A { void M() { var c = new SqlCommand($\"SELECT {x}\"); } }",
       "`new SqlCommand(…)` receives SQL text built at runtime (SQL injection risk)"},
      {code::Lang::csharp, "class A { void M() { var c = new HttpClient(); } }",
       "`new HttpClient()` on every call: connections are not reused (socket exhaustion under load)"},
      {code::Lang::typescript, "async function f() { for (const x of xs) { await save(x) } }",
       "`await` in a `for…of/in` loop (line 1): waits run one after another instead of being started together"},
      {code::Lang::javascript, "try { f() } catch { }", "Empty `catch`: the exception ignored without a trace"},
  };
  for (const Case& c : cases) {
    code::ParserPool pool;
    auto tree = tiravelon::testing::parsed(pool.parser(c.lang), c.text);
    // The tree is dereferenced next, so a text that fails to parse ends the test here and prints
    // that text.
    ASSERT_TRUE(tree) << c.text;
    // C# has its own smell pass, while the other languages share one that takes the language as an
    // argument. Both give the same kind of list, so the rest of the loop does not depend on the
    // language.
    std::vector<Smell> found = c.lang == code::Lang::csharp ? smells::from_tree(tree->root(), c.text)
                                                           : antipatterns::from_tree(tree->root(), c.text, c.lang);
    // More than one smell fails as well as none: a sample that also trips a second rule would make
    // it unclear which message is being compared.
    ASSERT_EQ(found.size(), 1u) << c.text;
    set_lang(Lang::en);
    // `found` is copied into the map, so it is still there for the failure output below. Index 0
    // files the smells under `web/a.ts` whatever their language, which does not matter here as the
    // message alone is compared.
    std::vector<Finding> out = findings(FILES, {{0, found}});
    // English is on just while the findings are made. Going back to French before the assertions
    // means the next case's smells are looked for in French, and the guard restores the initial
    // language at the end.
    set_lang(Lang::fr);
    ASSERT_EQ(out.size(), 1u);
    // On a mismatch the French message is printed, which shows the text that the template had to
    // match.
    EXPECT_EQ(out[0].message, c.english) << found[0].message;
  }
}

TEST(Findings, NoSmellsNoFindings) {
  // Findings come from smells, not from files: two files and an empty map give nothing.
  EXPECT_TRUE(findings(FILES, {}).empty());
  // Pins the number of templates, so adding or removing one fails here until the number is
  // changed; that is the moment to add or drop its case in the table above.
  EXPECT_EQ(smell_templates().size(), 22u);
}

}  // namespace
}  // namespace tiravelon::discover
