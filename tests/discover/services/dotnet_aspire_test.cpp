// .NET application hosts read as text: comment blanking, statement splitting, and the links the
// declarations and references of one host file give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discover/services/dotnet.hpp"

namespace tiravelon::services {
namespace {

UnitInfo unit(std::string dir, std::vector<std::string> projects = {}, uint64_t repo = 0, std::string repo_name = "r") {
  return UnitInfo{.dir = dir,
                  .id = "unit:" + repo_name + ":" + (dir.empty() ? "." : dir),
                  .projects = std::move(projects),
                  .repo = repo,
                  .dockerfile = false};
}

// Runs the stage on source 0, a host file at `path`, and returns the context.
Ctx host(std::string_view text, const std::vector<UnitInfo>& units, std::string_view path = "apphost/Program.cs") {
  static std::vector<Source> sources;
  sources = {Source{"r", path, text, 0}};
  Ctx ctx;
  ctx.sources = sources;
  ctx.units = units;
  aspire(ctx, 0);
  return ctx;
}

// kind, from, to, via, line:column
std::vector<std::string> summary(const Ctx& ctx) {
  std::vector<std::string> out;
  for (const Link& l : ctx.links) {
    EXPECT_EQ(l.rule, "aspire.with-reference@1");
    EXPECT_EQ(l.confidence, Confidence::haute);
    EXPECT_EQ(l.evidence.size(), 1u);
    out.push_back(std::string(l.kind == EdgeType::calls ? "calls " : "uses ") + l.from + " " + l.to + " " +
                  l.attrs.at("via").get<std::string>() + " " + std::to_string(l.evidence[0].line) + ":" +
                  std::to_string(l.evidence[0].column));
  }
  return out;
}

TEST(StripCsComments, BlanksCommentsAndKeepsStringsAndOffsets) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a // b\nc", "a     \nc"},
      {"a /* b\r\n c */d", "a     \r\n     d"},
      {"x/*/y", "x   y"},  // the close is looked for from the opening star
      {"x/**/y", "x    y"},
      {"s(\"http://h\") // c", "s(\"http://h\")     "},
      {"s(\"a\\\"//b\") /*c*/", "s(\"a\\\"//b\")      "},
      {"s(\"open\n// c", "s(\"open\n    "},  // a line break ends a string
      {"a /* never closed\nb", "a                \n "},
      {"/* é */x", "        x"},
  };
  for (const auto& [text, want] : cases) {
    std::string got = strip_cs_comments(text);
    EXPECT_EQ(got, want) << text;
    EXPECT_EQ(got.size(), text.size()) << text;
  }
  // Text that is not valid UTF-8 is given back unchanged.
  EXPECT_EQ(strip_cs_comments("a\xff // b"), "a\xff // b");
}

TEST(SplitStatements, EndsAtSemicolonsAndBracesOutsideParenthesesAndStrings) {
  std::string_view text =
      "var a = builder.AddX(\"a;b{\");\n"
      "var b = builder.AddY(\"b\", o => { o.X = 1; })\n  .WithReference(a);\n"
      "if (x) { y(); } tail";
  std::vector<Statement> got = split_statements(text);
  std::vector<std::string_view> texts;
  for (const Statement& s : got) {
    texts.push_back(s.text);
    EXPECT_EQ(text.substr(s.offset, s.text.size()), s.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string_view>{
                       "var a = builder.AddX(\"a;b{\")",
                       "\nvar b = builder.AddY(\"b\", o => { o.X = 1; })\n  .WithReference(a)",
                       "\nif (x) ",
                       " y()",
                       " ",
                       " tail",
                   }));
  // A stray ')' lowers the depth below zero; the next end still splits and resets it.
  EXPECT_EQ(split_statements(") a; b(c;d"),
            (std::vector<Statement>{{") a", 0}, {" b(c;d", 4}}));
  // The text after the last end is always a statement, even when empty.
  EXPECT_EQ(split_statements("a;"), (std::vector<Statement>{{"a", 0}, {"", 2}}));
  EXPECT_EQ(split_statements(""), (std::vector<Statement>{{"", 0}}));
}

TEST(AspireText, IdentifierAndFirstString) {
  EXPECT_EQ(identifier_at("My_Api2.x"), "My_Api2");
  EXPECT_EQ(identifier_at("-x"), "");
  EXPECT_EQ(first_string("(x, \"pg\", \"y\")"), (std::pair<std::string_view, size_t>{"pg", 5}));
  EXPECT_EQ(first_string("(\"\")"), (std::pair<std::string_view, size_t>{"", 2}));
  EXPECT_EQ(first_string("(\"open)"), std::nullopt);
}

TEST(AspireStage, DatabaseOfServerAndCacheReferencedByTypedProject) {
  std::vector<UnitInfo> units = {unit("apphost", {"AppHost"}), unit("src/orders", {"Orders.Api"})};
  Ctx ctx = host(
      "var builder = DistributedApplication.CreateBuilder(args);\n"
      "var pg = builder.AddPostgres(\"pg\");\n"
      "var orders = pg.AddDatabase(\"orders-db\");\n"
      "var cache = builder.AddRedis(\"cache\");\n"
      "builder.AddProject<Projects.Orders_Api>(\"orders-api\").WithReference(orders).WithReference(cache);\n",
      units);
  EXPECT_EQ(summary(ctx), (std::vector<std::string>{
                              "uses unit:r:src/orders resource:r:orders-db orders 5:69",
                              "uses unit:r:src/orders resource:r:cache cache 5:91",
                          }));
  ASSERT_EQ(ctx.resources.size(), 2u);
  EXPECT_EQ(ctx.resources.at("resource:r:orders-db").attrs.at("kind"), "database");  // the server's kind
  EXPECT_EQ(ctx.resources.at("resource:r:cache").attrs.at("kind"), "cache");
  EXPECT_EQ(ctx.resources.at("resource:r:cache").parent, "repo:r");
}

TEST(AspireStage, ProjectTypesMatchWithDotsAndDashesAsUnderscores) {
  std::vector<UnitInfo> units = {unit("a", {"My.Api"}), unit("b", {"My-Api"}), unit("c", {"my.api"}), unit("w", {"Web"})};
  Ctx ctx = host(
      "var api = builder.AddProject<Projects.My_Api>(\"api\");\n"
      "var low = builder.AddProject<Projects.my_api>(\"low\");\n"
      "builder.AddProject<Projects.Web>(\"web\").WithReference(api).WithReference(low);\n",
      units);
  // The first matching unit wins; "my_api" matches "my.api" only, not the capitalised names.
  EXPECT_EQ(summary(ctx), (std::vector<std::string>{
                              "calls unit:r:w unit:r:a api 3:55",
                              "calls unit:r:w unit:r:c low 3:74",
                          }));
}

TEST(AspireStage, ProjectsByPathAndTheirFallbacks) {
  std::vector<UnitInfo> units = {unit("apphost"), unit("web"), unit("Api")};
  Ctx ctx = host(
      "var web = builder.AddNpmApp(\"web\", \"../web\");\n"
      "var api = builder.AddProject(\"api\", \"../Api/Api.csproj\");\n"
      "var gone = builder.AddProject(\"gone\", \"../nowhere\");\n"
      "var high = builder.AddProject(\"high\", \"../../../x\");\n"
      "var lone = builder.AddNpmApp(\"lone\");\n"
      "web.WithReference(api).WithReference(gone).WithReference(high).WithReference(lone);\n",
      units);
  EXPECT_EQ(summary(ctx), (std::vector<std::string>{
                              "calls unit:r:web unit:r:Api api 6:19",
                              "uses unit:r:web resource:r:lone lone 6:78",
                          }));
  EXPECT_EQ(ctx.resources.at("resource:r:lone").attrs.at("kind"), "service");
}

TEST(AspireStage, ReceiversAliasesAndReferenceShapes) {
  std::vector<UnitInfo> units = {unit("api", {"Api"}), unit("web", {"Web"})};
  Ctx ctx = host(
      "var b = DistributedApplication.CreateBuilder(args);\n"
      "var other = b.AddRedis(\"other\");\n"          // not the builder: nothing recorded
      "var named = builder.AddRedis(name);\n"         // no quoted name: falls back to builder, no value
      "var api = builder.AddProject<Projects.Api>(\"api\");\n"
      "api.WithReference(db);\n"                       // db is declared later in the file
      "var api2 = api.WithReplicas(2);\n"
      "api2.WithReference( db , \"x\").WithReference(builder.AddRedis(\"inline\")).WithReference(other)\n"
      "    .WithReference(named);\n"
      "var cache = builder.AddRedis(\"cache\");\n"
      "cache.WithReference(api);\n"                    // a resource references nothing we draw
      "var db = builder.AddSqlServer(\"sql\").AddDatabase(\"ignored\");\n"
      "builder.AddProject<Projects.Web>(\"web\")\n"
      "    .WithReference(api2);\n",
      units);
  EXPECT_EQ(summary(ctx), (std::vector<std::string>{
                              "uses unit:r:api resource:r:sql db 5:19",
                              "uses unit:r:api resource:r:sql db 7:21",
                              "calls unit:r:web unit:r:api api2 13:20",
                          }));
  // The kind follows the method; the first quoted string of the statement is the name.
  EXPECT_EQ(ctx.resources.at("resource:r:sql").attrs.at("kind"), "database");
}

// "var = ..." names the empty variable; a statement whose receiver is no identifier stands for it.
TEST(AspireStage, AnEmptyVariableNameIsRecorded) {
  std::vector<UnitInfo> units = {unit("api", {"Api"})};
  Ctx ctx = host(
      "var = builder.AddProject<Projects.Api>(\"api\");\n"
      "var db = builder.AddRedis(\"db\");\n"
      "(x).WithReference(db);\n",
      units);
  EXPECT_EQ(summary(ctx), (std::vector<std::string>{"uses unit:r:api resource:r:db db 3:19"}));
}

TEST(AspireStage, CommentedCodeIsNotRead) {
  std::vector<UnitInfo> units = {unit("api", {"Api"})};
  Ctx ctx = host(
      "// var b = DistributedApplication.CreateBuilder(args);\n"
      "var api = builder.AddProject<Projects.Api>(\"api\"); /* .WithReference(x) */\n"
      "var x = builder.AddRabbitMQ(\"mq\");\n"
      "// api.WithReference(x);\n",
      units, "Program.CS");
  EXPECT_TRUE(ctx.links.empty());
  EXPECT_EQ(ctx.resources.size(), 0u);
}

// The extraction picks hosts by the marker in the raw text, whatever the case of ".cs".
TEST(AspireStage, HostFilesAreChosenByTheirRawText) {
  std::string_view body =
      "var api = builder.AddProject<Projects.Api>(\"api\");\nvar db = builder.AddRedis(\"db\");\napi.WithReference(db);\n";
  std::string marked = "// DistributedApplication.CreateBuilder(args)\n" + std::string(body);
  std::vector<Source> sources = {{"r", "host/Program.CS", marked, 0},
                                 {"r", "other/Program.cs", body, 0},
                                 {"r", "text/Program.cs.txt", marked, 0}};
  std::vector<UnitInfo> units = {unit("api", {"Api"})};
  Extracted got = extract(sources, units);
  ASSERT_EQ(got.links.size(), 1u);
  EXPECT_EQ(got.links[0].to, "resource:r:db");
  EXPECT_EQ(got.links[0].evidence, (std::vector<Place>{{0, 4, 19}}));
}

}  // namespace
}  // namespace tiravelon::services
