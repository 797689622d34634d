// The Go rules: SQL text handed to a database call, calls in loops, transports created on every
// call, empty error branches; and the call readers the flow detectors share.
#include <gtest/gtest.h>

#include "discover/antipatterns/go.hpp"
#include "support.hpp"
#include "../parsed.hpp"

namespace tiravelon::antipatterns::go {
namespace {

using testing::Case;
using testing::V;

// `body` inside a function of a file that declares `const Limit = 10`.
std::string in_func(std::string_view body, std::string_view name = "run") {
  return fmt::format("package p\n\nconst Limit = 10\n\nfunc {}() {{\n{}\n}}\n", name, body);
}

void run(const std::vector<Case>& cases) { testing::run(code::Lang::go, cases); }

// The position and excerpt are those of the SQL expression, even when it is assigned to a variable
// first, while `method` names the call that receives it.
std::string sql(int line, int col, std::string_view manner, std::string_view method, std::string_view excerpt) {
  return fmt::format("{}:{} go.sql-concatenation@1 Texte SQL {} puis passé à `{}` (`{}`) : risque d'injection "
                     "SQL ; passer les valeurs en paramètres (`$1`, `?`)",
                     line, col, manner, method, excerpt);
}

TEST(GoSmells, SqlPassedToDatabaseCalls) {
  run({
      {in_func("\tdb.Query(\"SELECT * FROM users WHERE id = \" + id)"),
       {sql(6, 11, "concaténé", "Query", "\"SELECT * FROM users WHERE id = \" + id")}},
      {in_func("\tdb.Query(\"SELECT * FROM t WHERE a = \" + Limit)"), {}},
      {in_func("\tdb.Query(\"SELECT * \" + \"FROM t\")"), {}},
      {in_func("\tq := \"DELETE FROM t WHERE id=\" + id\n\tdb.QueryContext(ctx, q)"),
       {sql(6, 7, "concaténé", "QueryContext", "\"DELETE FROM t WHERE id=\" + id")}},
      {in_func("\tdb.QueryContext(ctx, q)\n\tq := \"DELETE FROM t WHERE id=\" + id"), {}},
      {in_func("\tvar q = \"UPDATE t SET a=\" + v\n\tq = \"UPDATE t SET b=\" + w\n\tdb.Exec(q)"),
       {sql(7, 6, "concaténé", "Exec", "\"UPDATE t SET b=\" + w")}},
      {in_func("\tdb.Exec(fmt.Sprintf(\"UPDATE t SET a=%d\", v))"),
       {sql(6, 10, "formaté par fmt.Sprintf", "Exec", "fmt.Sprintf(\"UPDATE t SET a=%d\", v)")}},
      {in_func("\tdb.Exec(fmt.Sprintf(\"UPDATE t\"))"), {}},
      // The keyword wants a blank after it.
      {in_func("\tdb.Query(\"SELECT*\" + id)"), {}},
      {in_func("\tdb.Prepare(`select id\nfrom t where a = ` + a)"),
       {sql(6, 13, "concaténé", "Prepare", "`select id")}},
  });
}

TEST(GoSmells, CallsInLoops) {
  auto smell = [](int line, int col, std::string_view label, int loop) {
    return fmt::format("{}:{} go.io-in-loop@1 weak `{}` appelé dans une boucle `for` (ligne {}) : un aller-retour "
                       "par itération",
                       line, col, label, loop);
  };
  // A range operand is evaluated once, so a query there is no round trip per iteration, and a
  // function literal inside the loop hides its calls too. `Do` counts on `client` and `httpClient`
  // but not on `w`.
  run({
      {in_func("\tfor _, id := range ids {\n\t\tdb.QueryRow(q, id)\n\t}"), {smell(7, 3, "db.QueryRow", 6)}},
      {in_func("\tfor i := 0; i < n; i++ {\n\t\thttp.Get(u)\n\t}"), {smell(7, 3, "http.Get", 6)}},
      {in_func("\tfor rows.Next() {\n\t\tdb.Exec(q)\n\t}"), {}},
      {in_func("\tfor _, x := range load(db.Query(q)) {\n\t}"), {}},
      {in_func("\tfor _, x := range xs {\n\t\tgo func() { db.Exec(q) }()\n\t}"), {}},
      {in_func("\tfor _, r := range rs {\n\t\tclient.Do(r)\n\t\thttpClient.Do(r)\n\t\tw.Do(r)\n\t}"),
       {smell(7, 3, "client.Do", 6), smell(8, 3, "httpClient.Do", 6)}},
      {in_func("\tfor _, q := range qs {\n\t\tdb.Prepare(q)\n\t}"), {}},
  });
}

TEST(GoSmells, TransportPerCall) {
  auto smell = [](int line, int col, std::string_view fn) {
    return fmt::format("{}:{} go.transport-per-call@1 weak `http.Transport` créé à chaque appel de `{}` : son pool "
                       "de connexions est perdu à chaque fois (les transports sont faits pour être réutilisés)",
                       line, col, fn);
  };
  // The expected column 32 is that of `http.Transport`, just after its `&`, not that of the client
  // around it.
  const std::string make = "\tc := &http.Client{Transport: &http.Transport{}}\n\tc.Get(u)";
  // With the same body, `NewFetcher` and `main` are exempt, and so is a client that outlives the
  // call by being returned or stored in a field or a map entry. A transport handed straight to
  // another call is not reported, but one held in a local variable first is.
  run({
      {in_func(make, "fetch"), {smell(6, 32, "fetch")}},
      {in_func(make, "NewFetcher"), {}},
      {in_func(make, "main"), {}},
      {in_func(make + "\n\treturn c", "fetch"), {}},
      {in_func(make + "\n\ts.c = c", "fetch"), {}},
      {in_func(make + "\n\tpool[k] = c", "fetch"), {}},
      {in_func("\tt := &http.Transport{}\n\tc := &http.Client{Transport: t}\n\tc.Get(u)", "fetch"), {}},
      {in_func("\tuse(&http.Transport{})", "fetch"), {}},
      {"package p\n\nvar tr = &http.Transport{}\n", {}},
      {in_func("\tvar t = &http.Transport{}\n\tuse(t)", "fetch"), {smell(6, 11, "fetch")}},
  });
}

TEST(GoSmells, EmptyErrorBranch) {
  auto smell = [](std::string_view name) {
    return fmt::format("6:2 go.empty-error-branch@1 `if {} != nil {{}}` vide : l'erreur est vérifiée puis ignorée "
                       "sans trace",
                       name);
  };
  // A comment is enough to make the branch non-empty, and an `else` also silences the rule. The
  // variable's name matters: `err` and `dbErr` are reported, `e` is not.
  run({
      {in_func("\tif err != nil {}"), {smell("err")}},
      {in_func("\tif err != nil { /* ignoré */ }"), {}},
      {in_func("\tif err != nil {} else { f() }"), {}},
      {in_func("\tif err == nil {}"), {}},
      {in_func("\tif e != nil {}"), {}},
      {in_func("\tif dbErr != nil {\n\t}"), {smell("dbErr")}},
      {in_func("\tif err := f(); err != nil {}"), {smell("err")}},
  });
}

TEST(GoCalls, ArgumentsOfAnyGrammar) {
  // Argument nodes in order, comments left out, for the calls of every grammar with "arguments".
  const std::tuple<code::Lang, const char*, V> cases[] = {
      {code::Lang::go, "package p\nfunc f() { g(a, /* c */ b) }\n", {"a", "b"}},
      {code::Lang::go, "package p\nfunc f() { g() }\n", {}},
      {code::Lang::python, "g(a, # c\n  k=b)\n", {"a", "k=b"}},
      {code::Lang::javascript, "g(a, /* c */ `b`)", {"a", "`b`"}},
  };
  for (const auto& [lang, text, want] : cases) {
    code::ParserPool pool;
    auto tree = tiravelon::testing::parsed(pool.parser(lang), text);
    std::optional<Node> call;
    // Go and JavaScript name the node `call_expression`, Python names it `call`. Only the first
    // one visited is kept.
    antipatterns::walk(tree->root(), [&](Node n, std::span<const Node>) {
      if (!call && (n.kind() == "call_expression" || n.kind() == "call")) call = n;
    });
    ASSERT_TRUE(call) << text;
    V got;
    for (Node a : args(*call)) got.emplace_back(a.text(text));
    EXPECT_EQ(got, want) << text;
  }
}

}  // namespace
}  // namespace tiravelon::antipatterns::go
