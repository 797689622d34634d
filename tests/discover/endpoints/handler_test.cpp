// The handler of a route: a named method found by its declaration, or an inline lambda.
#include <gtest/gtest.h>

#include "discover/endpoints/families.hpp"

namespace tiravelon::endpoints {
namespace {

nlohmann::json data(std::string_view text, std::string_view route) {
  return nlohmann::json(handler_scope(text, text.find(route)));
}

nlohmann::json scope(std::string_view name, uint64_t line, uint64_t end, std::vector<std::string> types) {
  return {{"handler", name}, {"handler_line", line}, {"handler_end_line", end}, {"handler_types", types}};
}

// Line `n` (1-based) of a text made of `n - 1` filler lines, then `rest`.
std::string after_lines(int n, std::string_view rest) {
  std::string out;
  for (int i = 1; i < n; ++i) out += "//\n";
  return out + std::string(rest);
}

TEST(HandlerScope, NamedHandlerIsFoundByItsFirstDeclaration) {
  const std::string text = "app.MapGet(\"/users/{id}\", GetUser);\n" +
                           after_lines(39,
                                       "public static IResult GetUser(int id, IUserStore store)\n"
                                       "{\n"
                                       "    var user = store.find(id);\n"
                                       "    return Results.Ok(user);\n"
                                       "}\n"
                                       "private static IResult GetUser(string other) { return Other.X(); }\n");
  EXPECT_EQ(data(text, "/users"), scope("GetUser", 40, 44, {"IUserStore", "Ok", "Results"}));

  // Blank lines before the declaration belong to its match, so the handler starts at the first.
  std::string blank = text;
  blank.replace(blank.find("//\npublic"), 3, "\n");
  EXPECT_EQ(data(blank, "/users"), scope("GetUser", 39, 44, {"IUserStore", "Ok", "Results"}));
}

TEST(HandlerScope, NamedHandlerWithoutBodyOrModifiersHasNoScope) {
  const char* cases[] = {
      "app.MapGet(\"/x\", Get);\npublic static IResult Get() => Results.Ok();\n",
      "app.MapGet(\"/x\", Get);\nIResult Get() { return Results.Ok(); }\n",
      "app.MapGet(\"/x\", Get);\n",
      "app.MapGet(\"/x\", Get);\npublic static IResult Get() { return Results.Ok();\n",
      "router.get('/x', (req, res) => res.send(Ok))\n",
      "@app.get(\"/x\")\ndef get(): return Ok\n",
  };
  for (const char* text : cases) EXPECT_TRUE(handler_scope(text, std::string_view(text).find("/x")).empty()) << text;
}

TEST(HandlerScope, InlineLambdaSpansTheCall) {
  const std::string text =
      "app.MapGet(\"/invoices/{id}\", (string id, IStore store) =>\n"
      "    Results.Ok(store.find(id, \")\")));\n";
  EXPECT_EQ(data(text, "/invoices"), scope("(lambda)", 1, 2, {"IStore", "Ok", "Results"}));
  EXPECT_EQ(data("app.MapPost(@\"/v\", () => Ok());", "/v"), scope("(lambda)", 1, 1, {"Ok"}));
  EXPECT_EQ(data("router.get(\"/x\", (req, res) => res.json(Order))", "/x"), scope("(lambda)", 1, 1, {"Order"}));
}

TEST(HandlerScope, OffsetsAtTheEdges) {
  EXPECT_TRUE(handler_scope("", 0).empty());
  EXPECT_TRUE(handler_scope("\"/x\", (a) => A)", 0).empty());
  EXPECT_TRUE(lambda_scope("(\"/x\", () => A)", 2).empty());  // no call name before the '('
  EXPECT_TRUE(lambda_scope("f(x, \"/x\", () => A)", 6).empty());  // the route is not the first argument
}

}  // namespace
}  // namespace tiravelon::endpoints
