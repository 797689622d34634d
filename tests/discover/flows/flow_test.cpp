// The flow record, its builders and the shared text helpers; the detection driver's order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "discover/flows/flows.hpp"
#include "support.hpp"
#include "../parsed.hpp"

namespace tiravelon::flows {
namespace {

using code::Lang;
using testing::flows;
using ::testing::ElementsAre;

Flow blank() {
  Flow f;
  f.kind = "database";
  f.op = "query";
  f.entities = {"old"};
  return f;
}

TEST(Flow, TargetKeepsTextWithSomethingVisibleAndDropsBlankText) {
  EXPECT_EQ(blank().with_target(" queue ").target, " queue ");
  EXPECT_EQ(blank().with_target(" \t\n\u00a0").target, std::nullopt);
  EXPECT_EQ(blank().with_target(std::nullopt).target, std::nullopt);
  EXPECT_EQ(blank().with_target("a").with_target("").target, std::nullopt);
}

TEST(Flow, EntitiesKeepTheirOrderWithoutEmptyNames) {
  EXPECT_THAT(blank().with_entities({"b", "", "a"}).entities, ElementsAre("b", "a"));
}

TEST(Flow, SqlReadsTheOperationAndTables) {
  struct Case {
    const char* text;
    const char* op;
    std::vector<std::string> entities;
  };
  const Case cases[] = {
      {"  (SELECT id FROM orders o JOIN [dbo].[Items] i ON x", "read", {"dbo.Items", "orders"}},
      // The statement after a list of named subqueries decides, not the word "with".
      {"WITH x AS (SELECT 1) INSERT INTO t VALUES (1)", "write", {"t"}},
      {"with recursive a(n) as (select 1), b as (select ')' from a) delete from c", "write", {"a", "c"}},
      {"WITH x AS (SELECT * FROM s) SELECT * FROM x", "read", {"s", "x"}},
      {"with", "read", {}},
      {"EXEC sp_do", "query", {}},
      {"-- note\nselect a from b", "query", {"b"}},
      {"update users set name = ? where id = ?", "write", {"users"}},
      {"SELECT * FROM UNNEST(ids)", "read", {}},
      {"select 1 from dual", "read", {}},
      {"select * from `Orders`", "read", {"Orders"}},
      {"drop table if exists t", "write", {}},
      {"select a from t join t on x", "read", {"t"}},
  };
  for (const Case& c : cases) {
    Flow f = blank().sql(std::string_view(c.text));
    EXPECT_EQ(f.op, c.op) << c.text;
    EXPECT_EQ(f.entities, c.entities) << c.text;
  }
  Flow unchanged = blank().sql(std::nullopt);
  EXPECT_EQ(unchanged.op, "query");
  EXPECT_THAT(unchanged.entities, ElementsAre("old"));
}

TEST(Flow, SqlTextPattern) {
  for (const char* yes : {"select name from users", "  ( select 1", "WITH t AS (select 1) select 2",
                          "insert into t values (1)", "exec sp_x", "DELETE\nFROM t"}) {
    EXPECT_TRUE(SQL_TEXT().is_match(yes)) << yes;
  }
  for (const char* no : {"selected items from the list", "please update the file", "hello"}) {
    EXPECT_FALSE(SQL_TEXT().is_match(no)) << no;
  }
}

TEST(Flow, AbsoluteUrl) {
  const std::pair<const char*, bool> cases[] = {
      {"HTTPS://Api.Example.io/Path?q=1", true},
      {"http://host:8080", true},
      {"http://${host}/x", false},
      {"http://:80/x", false},
      {"http://", false},
      {"ftp://files.example.io", false},
      {"/api/users", false},
      {"https://user@host/x", true},
      {"https://@host/x", false},
  };
  for (const auto& [text, ok] : cases) {
    std::optional<std::string> got = absolute_url(std::string_view(text));
    EXPECT_EQ(got.has_value(), ok) << text;
    if (ok) {
      EXPECT_EQ(*got, text);
    }
    EXPECT_EQ(absolute_url(std::string(text)), got) << text;
  }
}

TEST(Flow, QueueOf) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://sqs.eu-west-1.amazonaws.com/123/orders-queue/", "orders-queue"},
      {"orders", "orders"},
      {"", ""},
      {"///", ""},
      {"a/b", "b"},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(queue_of(std::string_view(text)), want) << text;
    EXPECT_EQ(queue_of(std::string(text)), want) << text;
  }
}

TEST(Flow, UpperFirst) {
  EXPECT_EQ(upper_first(""), "");
  EXPECT_EQ(upper_first("order"), "Order");
  EXPECT_EQ(upper_first("élan"), "Élan");
  EXPECT_EQ(upper_first("ßx"), "SSx");
}

TEST(Flow, WalkVisitsNamedNodesParentsFirst) {
  code::ParserPool pool;
  std::string_view text = "a(b); c;";
  auto tree = tiravelon::testing::parsed(pool.parser(Lang::javascript), text);
  ASSERT_TRUE(tree);
  std::vector<std::string> kinds;
  flows::walk(tree->root(), [&](Node n) { kinds.emplace_back(n.kind() == "identifier" ? src(n, text) : n.kind()); });
  EXPECT_THAT(kinds, ElementsAre("program", "expression_statement", "call_expression", "a", "arguments", "b",
                                 "expression_statement", "c"));
}

TEST(Flow, AtCountsColumnsInBytes) {
  // "é" takes two bytes: the call starts at byte 7 of its line, the sixth character.
  EXPECT_THAT(flows(Lang::javascript, "/*é*/fetch('https://a.example.io')"),
              ElementsAre("1:7 http call fetch -> https://a.example.io js.http@1 haute"));
}

TEST(Driver, OrdersByPlaceThenKindAndKeepsTheFirstOfOnePlaceAndKind) {
  std::string_view text =
      "import axios from 'axios';\n"
      "import { Queue } from 'bullmq';\n"
      "// The outer call comes first in the walk and hides the inner one of the same kind.\n"
      "axios.get('https://a.example.io').post('https://b.example.io');\n"
      "new Queue('q').get('https://c.example.io');\n"
      "fetch('https://d.example.io'); fetch('https://e.example.io');\n";
  EXPECT_THAT(flows(Lang::typescript, text),
              ElementsAre("4:1 http call axios -> https://b.example.io js.http@1 moyenne",
                          "5:1 broker publish bullmq -> q js.broker@1 haute",
                          "5:1 http call axios -> https://c.example.io js.http@1 moyenne",
                          "6:1 http call fetch -> https://d.example.io js.http@1 haute",
                          "6:32 http call fetch -> https://e.example.io js.http@1 haute"));
}

TEST(Driver, FilesWithoutFlowsGiveNothingToKeep) {
  code::ParserPool pool;
  for (Lang lang : {Lang::typescript, Lang::python, Lang::go, Lang::csharp, Lang::java}) {
    std::string_view text = "x";
    auto tree = tiravelon::testing::parsed(pool.parser(lang), text);
    ASSERT_TRUE(tree);
    EXPECT_EQ(found_of(lang, tree->root(), text), nullptr);
  }
  std::string_view text = "fetch('https://a.example.io')";
  auto tree = tiravelon::testing::parsed(pool.parser(Lang::tsx), text);
  auto kept = found_of(Lang::tsx, tree->root(), text);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->flows.size(), 1u);
}

TEST(Driver, PythonAndGoDetectorsRideTheParseWalk) {
  // The parse feeds each detector from the walk its import reader and smell rules share, and a
  // file that only declares a task is kept.
  const std::pair<Lang, std::string_view> cases[] = {
      {Lang::python, "import redis\n@app.task\ndef resize():\n    r.publish('done', 1)\nresize.delay()\n"},
      {Lang::python, "@shared_task\ndef crop():\n    pass\n"},
      {Lang::go, "package p\nimport \"net/http\"\nfunc f() { http.Get(\"https://api.x.io\"); db.Query(q) }\n"},
  };
  code::ParserPool pool;
  for (const auto& [lang, text] : cases) {
    std::vector<code::Spec> specs = code::specs_of(pool, text, lang);
    ASSERT_FALSE(specs.empty()) << text;
    const auto* kept = std::get_if<code::Flows>(&specs.back());
    ASSERT_TRUE(kept && kept->found) << text;
    EXPECT_EQ(*kept->found, testing::found(lang, text)) << text;
    EXPECT_FALSE(kept->found->flows.empty()) << text;
  }
}

TEST(Driver, DeepChainsStayOffTheCallStack) {
  std::string python = "import celery\n";
  for (int i = 0; i < 20000; ++i) python += "a.";
  python += "resize.delay()\n";
  EXPECT_THAT(flows(Lang::python, python),
              ElementsAre("2:1 broker publish celery -> resize python.broker@1 moyenne requires celery:resize"));
  std::string go = "package p\nimport \"net/http\"\nfunc f() { http.Get(\"https://api.x.io/\"";
  for (int i = 0; i < 20000; ++i) go += " + a";
  go += ") }\n";
  EXPECT_THAT(flows(Lang::go, go), ElementsAre("3:12 http call net/http -> https://api.x.io/ go.http@1 haute"));
}

}  // namespace
}  // namespace tiravelon::flows
