// The Java rules: empty catch blocks, SQL built at run time, round trips in `for` loops and HTTP
// clients created on every call.
#include <gtest/gtest.h>

#include "discover/antipatterns/java.hpp"
#include "support.hpp"

namespace tiravelon::antipatterns::java {
namespace {

using testing::Case;

// `body` as the body of an ordinary method `load` of a class that declares a final constant.
std::string in_method(std::string_view body, std::string_view head = "void load()") {
  return fmt::format("class A {{\n  static final String TABLE = \"users\";\n  {} {{\n{}\n  }}\n}}\n", head, body);
}

void run(const std::vector<Case>& cases) { testing::run(code::Lang::java, cases); }

TEST(JavaSmells, EmptyCatch) {
  auto smell = [](std::string_view what) {
    // The position is fixed because after `    try { f(); } ` the `catch` keyword stands in column
    // 18. A new reported case must keep that prefix.
    return fmt::format("4:18 java.empty-catch@1 `catch` vide : {} ignorée sans trace", what);
  };
  // The caught type is quoted as written, unions included, and a line break between the braces
  // still counts as empty. The names `ignored` and `expected`, a comment or a statement each
  // silence the rule.
  run({
      {in_method("    try { f(); } catch (IOException e) {}"), {smell("IOException")}},
      {in_method("    try { f(); } catch (IOException | SQLException e) {\n    }"), {smell("IOException | SQLException")}},
      {in_method("    try { f(); } catch (IOException ignored) {}"), {}},
      {in_method("    try { f(); } catch (Exception expected) {}"), {}},
      {in_method("    try { f(); } catch (Exception e) { /* fine */ }"), {}},
      {in_method("    try { f(); } catch (Exception e) { log(e); }"), {}},
  });
}

TEST(JavaSmells, SqlBuiltAtRunTime) {
  auto smell = [](int line, int col, std::string_view way, std::string_view method, std::string_view excerpt) {
    // Position and excerpt belong to the built text, not to the call it reaches: `
    // stmt.executeQuery(` takes 22 characters, so the literal starts in column 23.
    return fmt::format("{}:{} java.sql-concatenation@1 weak Texte SQL {} puis passé à `{}` (`{}`) : risque "
                       "d'injection SQL ; utiliser des paramètres (`?`, `:nom`)",
                       line, col, way, method, excerpt);
  };
  // The receiver matters as well as the text: `jdbcTemplate.query(q, mapper)` is reported, but
  // `repository.query(q, mapper)` and a bare `query(...)` are not. `TABLE` is the final constant
  // from in_method, so joining it with literals gives fixed text. When the text passes through a
  // variable, the finding points at the assigned expression.
  run({
      {in_method("    stmt.executeQuery(\"SELECT * FROM t WHERE id = \" + id);"),
       {smell(4, 23, "concaténé", "executeQuery", "\"SELECT * FROM t WHERE id = \" + id")}},
      {in_method("    stmt.executeQuery(\"SELECT * FROM \" + TABLE + \" WHERE id = 1\");"), {}},
      {in_method("    String q = \"SELECT * FROM t WHERE a = \" + a;\n    jdbcTemplate.query(q, mapper);"),
       {smell(4, 16, "concaténé", "query", "\"SELECT * FROM t WHERE a = \" + a")}},
      {in_method("    String q = \"SELECT * FROM t WHERE a = \" + a;\n    repository.query(q, mapper);"), {}},
      {in_method("    em.createQuery(String.format(\"DELETE FROM t WHERE id = %s\", id));"),
       {smell(4, 20, "formaté par String.format", "createQuery",
              "String.format(\"DELETE FROM t WHERE id = %s\", id)")}},
      {in_method("    String q;\n    q = \"UPDATE t SET a = \" + a;\n    stmt.executeUpdate(q);"),
       {smell(5, 9, "concaténé", "executeUpdate", "\"UPDATE t SET a = \" + a")}},
      // The assignment after the call is not seen: the name itself is judged.
      {in_method("    stmt.executeUpdate(q);\n    q = \"UPDATE t SET a = \" + a;"), {}},
      {in_method("    query(\"SELECT * FROM t WHERE id = \" + id);"), {}},
  });
}

TEST(JavaSmells, RoundTripsInForLoops) {
  auto smell = [](int line, int col, std::string_view label, int loop) {
    return fmt::format("{}:{} java.io-in-loop@1 weak `{}` appelé dans une boucle `for` (ligne {}) : un aller-retour "
                       "par itération",
                       line, col, label, loop);
  };
  run({
      {in_method("    for (User u : users) {\n      repo.findById(u.id);\n    }"), {smell(5, 7, "repo.findById", 4)}},
      {in_method("    for (User u : users) {\n      users.forEach(x -> repo.findById(x));\n    }"), {}},
      {in_method("    for (int i = 0; i < n; i++) {\n      this.restTemplate.getForObject(u, String.class);\n    }"),
       {smell(5, 7, "this.restTemplate.getForObject", 4)}},
      {in_method("    while (more) {\n      repo.findById(id);\n    }"), {}},
      {in_method("    for (User u : repo.findAll()) {\n    }"), {}},
      {in_method("    for (String q : qs) {\n      conn.prepareStatement(q);\n      stmt.executeQuery(q);\n      "
                 "httpClient.send(r, h);\n    }"),
       {smell(6, 7, "stmt.executeQuery", 4), smell(7, 7, "httpClient.send", 4)}},
  });
}

TEST(JavaSmells, HttpClientPerCall) {
  auto smell = [](int line, int col, std::string_view label, std::string_view method) {
    return fmt::format("{}:{} java.httpclient-per-call@1 weak `{}` à chaque appel de `{}` : les connexions ne sont "
                       "pas réutilisées (épuisement des sockets sous charge)",
                       line, col, label, method);
  };
  // A client is reported when it stays local to an ordinary method. Returning it, storing it in a
  // field (even through a local), passing it on, or creating it in a `@Bean` method, a field
  // initialiser or `main` keeps the rule quiet. For a builder chain the label keeps the first call
  // and `build()`.
  run({
      {in_method("    RestTemplate t = new RestTemplate();\n    t.getForObject(u, String.class);"),
       {smell(4, 22, "new RestTemplate()", "load")}},
      {in_method("    var c = HttpClient.newBuilder().build();\n    c.send(r, h);"),
       {smell(4, 13, "HttpClient.newBuilder()…build()", "load")}},
      {in_method("    new OkHttpClient().newCall(r);"), {smell(4, 5, "new OkHttpClient()", "load")}},
      {in_method("    return new RestTemplate();", "RestTemplate make()"), {}},
      {in_method("    RestTemplate t = new RestTemplate();", "@Bean RestTemplate make()"), {}},
      {in_method("    RestTemplate t = new RestTemplate();\n    this.t = t;"), {}},
      {in_method("    this.client = HttpClients.createDefault();"), {}},
      {in_method("    use(new RestTemplate());"), {}},
      {"class A {\n  private final RestTemplate t = new RestTemplate();\n}\n", {}},
      {in_method("    RestTemplate t = new RestTemplate();", "public static void main(String[] a)"), {}},
  });
}

}  // namespace
}  // namespace tiravelon::antipatterns::java
