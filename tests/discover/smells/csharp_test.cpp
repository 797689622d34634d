// The C# smell pass: empty catch blocks, SQL command text built at run time, `async void`,
// synchronous waits, per-call HTTP clients and calls in loops; and the excerpt of C# code.
#include <gtest/gtest.h>

#include "../antipatterns/support.hpp"
#include "discover/code/csharp_summary.hpp"
#include "discover/smells/csharp.hpp"
#include "../parsed.hpp"

namespace tiravelon::smells {
namespace {

using antipatterns::testing::Case;
using antipatterns::testing::V;

// `body` as the body of method `Run` of class `Svc`, from line 3 on.
std::string in_method(std::string_view body, std::string_view head = "void Run()") {
  return fmt::format("class Svc {{\n  {} {{\n{}\n  }}\n}}\n", head, body);
}

// Each case pairs a C# text with the smells expected of it, written "LINE:COL RULE MESSAGE", with
// "weak" after the rule for the less certain ones. An empty list means the text must raise
// nothing.
void run(const std::vector<Case>& cases) { antipatterns::testing::run(code::Lang::csharp, cases); }

TEST(CSharpSmells, EmptyCatch) {
  // The column counts from 1 and is that of the block's opening brace, not of `catch`: with four
  // spaces of indent, `catch` starts at 20 and its brace at 26. A caught type moves it right, so
  // `(IOException e) ` gives 42.
  auto smell = [](int line, int col, std::string_view what) {
    return fmt::format("{}:{} csharp.empty-catch@1 `catch` vide : {} ignorée sans trace", line, col, what);
  };
  // A comment, a lone `;` or a `throw;` is enough for the block not to count as empty, whereas
  // blank lines are not. Two empty blocks on one line give a single entry, the first.
  run({
      {in_method("    try { Run(); } catch { }"), {smell(3, 26, "toute exception")}},
      {in_method("    try { Run(); } catch (IOException e) { }"), {smell(3, 42, "IOException")}},
      {in_method("    try { Run(); } catch (System.Exception) {}"), {smell(3, 45, "System.Exception")}},
      {in_method("    try { Run(); } catch { /* fine */ }"), {}},
      {in_method("    try { Run(); } catch { ; }"), {}},
      {in_method("    try { Run(); } catch { throw; }"), {}},
      {in_method("    try { Run(); } catch {\n\n\n    }"), {smell(3, 26, "toute exception")}},
      {in_method("    try { Run(); } catch { } try { Run(); } catch { }"), {smell(3, 26, "toute exception")}},
  });
}

TEST(CSharpSmells, Excerpt) {
  EXPECT_EQ(short_("a  +\n   b"), "a + b");
  std::string eighty(80, 'x');
  EXPECT_EQ(short_(eighty), eighty);
  // 81 characters are one too many: 77 are kept and the ellipsis, three bytes in UTF-8, brings the
  // result back to 80 bytes.
  EXPECT_EQ(short_(eighty + "y"), std::string(77, 'x') + "…");
  // Outer blanks go before the length is measured, so 80 characters with padding around them come
  // back whole.
  EXPECT_EQ(short_("  " + eighty + "  \n "), eighty);
  // An inner blank counts towards the length: 79 + 1 + 1 = 81, hence the cut.
  EXPECT_EQ(short_(std::string(79, 'x') + " y"), std::string(77, 'x') + "…");
  EXPECT_EQ(short_(""), "");
}

TEST(CSharpSmells, SqlBuiltAtRunTime) {
  // The column is that of the first argument: `SqlCommand` fills columns 17 to 26, its parenthesis
  // 27, the text starts at 28. A qualified type moves the column (53 for the Sqlite case), but the
  // message keeps the last part of the name.
  auto creation = [](int line, int col, std::string_view type) {
    return fmt::format("{}:{} csharp.sql-concatenation@1 `new {}(…)` reçoit un texte SQL construit à l'exécution "
                       "(risque d'injection SQL)",
                       line, col, type);
  };
  // For an assignment the position is the start of its left side, `cmd` at column 5. Both `=` and
  // `+=` give this message.
  const std::string assigned =
      "3:5 csharp.sql-concatenation@1 texte de commande SQL construit à l'exécution (risque d'injection SQL)";
  auto further_up = [](int line, std::string_view name) {
    return fmt::format("{}:5 csharp.sql-concatenation@1 texte de commande SQL `{}` construit à l'exécution plus haut "
                       "(risque d'injection SQL)",
                       line, name);
  };
  // Weak, since the method alone can't tell how its callers made the string.
  auto parameter = [](int line, std::string_view name) {
    return fmt::format("{}:5 csharp.sql-concatenation@1 weak texte de commande SQL reçu en paramètre `{}` : sûr "
                       "seulement si aucun appelant ne le construit",
                       line, name);
  };
  run({
      {in_method("    var c = new SqlCommand(\"SELECT * FROM t WHERE id = \" + id, conn);"), {creation(3, 28, "SqlCommand")}},
      {in_method("    var c = new SqlCommand(\"SELECT 1 \" + \"FROM t\");"), {}},
      {in_method("    var c = new SqlCommand($\"SELECT 1\");"), {}},
      {in_method("    var c = new SqlCommand(sql);"), {}},
      {in_method("    var c = new SqlCommand($\"SELECT {x}\");"), {creation(3, 28, "SqlCommand")}},
      {in_method("    var c = new NpgsqlCommand(string.Format(\"SELECT {0}\", id));"), {creation(3, 31, "NpgsqlCommand")}},
      {in_method("    var c = new Microsoft.Data.Sqlite.SqliteCommand(q + w);"), {creation(3, 53, "SqliteCommand")}},
      {in_method("    var c = new SqlCommand(sql ?? fallback);"), {creation(3, 28, "SqlCommand")}},
      {in_method("    cmd.CommandText = \"SELECT \" + x;"), {assigned}},
      {in_method("    cmd.CommandText += filter;"), {assigned}},
      {in_method("    cmd.CommandText += \" ORDER BY id\";"), {}},
      {in_method("    var sql = \"SELECT * FROM t WHERE id = \" + id;\n    cmd.CommandText = sql;"), {further_up(4, "sql")}},
      {in_method("    string sql = \"SELECT 1\";\n    sql += where;\n    cmd.CommandText = sql;"), {further_up(5, "sql")}},
      {in_method("    cmd.CommandText = sql;", "void Run(string sql)"), {parameter(3, "sql")}},
      {in_method("    cmd.CommandText = sql;", "void Run(int sql)"), {}},
      {in_method("    sql += id;\n    cmd.CommandText = sql;", "void Run(string sql)"), {parameter(4, "sql")}},
      {in_method("    cmd.CommandText = sql;\n    sql = \"SELECT \" + id;"), {}},
      {in_method("    var cmd = new SqlCommand { CommandText = \"SELECT \" + x };"), {}},
  });
}

TEST(CSharpSmells, SynchronousWaits) {
  // The column is that of the waiting member, not of the expression quoted in the message: in `var
  // s = t.Result;` the quote starts at 13 and the position is 15.
  auto waits = [](int line, int col, std::string_view what) {
    return fmt::format("{}:{} csharp.sync-over-async@1 `{}` attend la tâche de façon synchrone", line, col, what);
  };
  // `Result` alone proves nothing, as `response.Result` shows. The receiver has to look like a
  // task, through a declared `Task` type or a call such as `GetStringAsync`.
  // `ConfigureAwait(false)` is looked through to what precedes it: `FetchAsync()` counts, a plain
  // `x` does not. Writing to `t.Result` is no wait. The field case declares `_task` in class A and
  // waits for it in class B, and is still reported.
  run({
      {in_method("    var t = client.GetStringAsync(u);\n    var s = t.Result;"), {waits(4, 15, "t.Result")}},
      {in_method("    Task<string> t = Load();\n    t.Wait();"), {waits(4, 7, "t.Wait()")}},
      {in_method("    var s = client.GetStringAsync(u).Result;"), {waits(3, 38, "client.GetStringAsync(u).Result")}},
      {in_method("    var s = response.Result;"), {}},
      {in_method("    var t = Load();\n    t.Result = 3;", "void Run(Task<int> t)"), {}},
      {"class A {\n  Task _task;\n}\nclass B {\n  void M() { this._task.Wait(); }\n}\n", {waits(5, 25, "this._task.Wait()")}},
      {in_method("    Task.WaitAll(a, b);"),
       {"3:10 csharp.sync-over-async@1 `Task.WaitAll(…)` bloque le fil en attendant des tâches"}},
      {in_method("    System.Threading.Tasks.Task.WaitAll(a);"), {}},
      {in_method("    Load().GetAwaiter().GetResult();"), {waits(3, 25, "Load().GetAwaiter().GetResult()")}},
      {in_method("    task.ContinueWith(t => t.Result);"), {waits(3, 30, "t.Result")}},
      {in_method("    var v = FetchAsync().ConfigureAwait(false).Result;"),
       {waits(3, 48, "FetchAsync().ConfigureAwait(false).Result")}},
      {in_method("    var v = x.ConfigureAwait(false).Result;"), {}},
      {in_method("    var a = t.Result; var b = t.Result;", "void Run(Task<int> t)"), {waits(3, 15, "t.Result")}},
  });
}

TEST(CSharpSmells, AsyncVoid) {
  // The position is that of the method's name: after two spaces of indent, `async void ` fills
  // columns 3 to 13 and the name starts at 14.
  auto smell = [](int line, int col, std::string_view name) {
    return fmt::format("{}:{} csharp.async-void@1 `async void {}` : ses exceptions échappent à l'appelant", line, col,
                       name);
  };
  auto method = [](std::string_view signature, std::string_view extra = "") {
    return fmt::format("class Page {{\n  {} {{ await Task.Delay(1); }}\n{}}}\n", signature, extra);
  };
  // Methods that have to return void are spared: those with an event handler's parameters,
  // overrides, and those subscribed with `+=` or passed as an argument. `On` spares a name when a
  // capital follows, so `OnLoad` passes and `Online` is reported.
  run({
      {method("async void Button_Click(object sender, RoutedEventArgs e)"), {}},
      {method("async void Handle(object s, int e)"), {smell(2, 14, "Handle")}},
      {method("async void OnLoad()"), {}},
      {method("async void Online()"), {smell(2, 14, "Online")}},
      {method("async void Save()", "  void Wire() { saveButton.Click += Save; }\n"), {}},
      {method("async void Save()", "  void Wire() { Subscribe(Save); }\n"), {}},
      {method("async void Save()"), {smell(2, 14, "Save")}},
      {method("public override async void Run()"), {}},
      {method("async Task Save()"), {}},
  });
}

TEST(CSharpSmells, CallsInLoops) {
  // `line` and `col` place the called method's name, while `loop_line` is the line of the loop
  // that the message quotes.
  auto smell = [](int line, int col, std::string_view name, std::string_view loop, int loop_line) {
    return fmt::format("{}:{} csharp.io-in-loop@1 weak `{}` appelé dans une boucle `{}` (ligne {}) : un aller-retour "
                       "par itération",
                       line, col, name, loop, loop_line);
  };
  run({
      {in_method("    foreach (var id in ids) { cmd.ExecuteNonQuery(); }"), {smell(3, 35, "ExecuteNonQuery", "foreach", 3)}},
      {in_method("    while (await client.GetStringAsync(u) != null) { }"), {}},
      {in_method("    do { await http.SendAsync(m); } while (more);"), {smell(3, 21, "SendAsync", "do", 3)}},
      {in_method("    for (;;) {\n      foreach (var x in xs) {\n        db.SaveChanges();\n      }\n    }"),
       {smell(5, 12, "SaveChanges", "foreach", 4)}},
      {in_method("    for (;;) { items.ForEach(i => db.SaveChanges()); }"), {}},
      {in_method("    while (true) { DbContext.Users.Find(id); }"), {smell(3, 36, "Find", "while", 3)}},
      {in_method("    while (true) { repository.Find(id); _context.Users.Find(id); }"), {}},
      {in_method("    while (true) { ExecuteReader(); }"), {}},
  });
}

TEST(CSharpSmells, HttpClientPerCall) {
  // The position put before this text is that of `new`, for instance 24 in `    using var client =
  // new HttpClient();`.
  const std::string smell =
      "csharp.httpclient-per-call@1 weak `new HttpClient()` à chaque appel : les connexions ne sont pas réutilisées "
      "(épuisement des sockets sous charge)";
  // A client that outlives the call is spared: one made in a static field or a constructor,
  // assigned to a name the method does not declare, or held in a local that is then stored or
  // handed to another call. Assigning to a local declared earlier is still reported. A lambda
  // counts as a call inside a method, but not in a static field's initializer.
  run({
      {"class A {\n  private static readonly HttpClient Client = new HttpClient();\n}\n", {}},
      {"class A {\n  HttpClient _client;\n  public A() { _client = new HttpClient(); }\n}\n", {}},
      {in_method("    using var client = new HttpClient();"), {"3:24 " + smell}},
      {in_method("    _client = new HttpClient();"), {}},
      {in_method("    HttpClient c;\n    c = new HttpClient();"), {"4:9 " + smell}},
      {in_method("    var c = new HttpClient();\n    _cache.Set(\"k\", c);"), {}},
      {in_method("    var c = new HttpClient();\n    _client = c;"), {}},
      {in_method("    return new HttpClient();", "HttpClient Make()"), {"3:12 " + smell}},
      {in_method("    services.AddSingleton(_ => new HttpClient());"), {"3:32 " + smell}},
      {"class A {\n  static readonly Func<HttpClient> Make = () => new System.Net.Http.HttpClient();\n}\n", {}},
  });
}

TEST(CSharpSmells, TheSummaryCarriesTheSmells) {
  std::string text = in_method("    try { Run(); } catch { }");
  code::ParserPool pool;
  auto tree = tiravelon::testing::parsed(pool.parser(code::Lang::csharp), text);
  code::CSharpSummary summary = code::csharp_summary(tree->root(), text);
  // An assertion that ends the test, because `smells[0]` below would be read out of bounds on an
  // empty list.
  ASSERT_EQ(summary.smells.size(), 1u);
  EXPECT_EQ(summary.smells[0].rule, "csharp.empty-catch@1");
  // The same list must also be found in the summary nested inside.
  EXPECT_EQ(summary.summary->smells, summary.smells);
  std::string clean = in_method("    Run();");
  auto tree2 = tiravelon::testing::parsed(pool.parser(code::Lang::csharp), clean);
  EXPECT_TRUE(code::csharp_summary(tree2->root(), clean).smells.empty());
}

}  // namespace
}  // namespace tiravelon::smells
