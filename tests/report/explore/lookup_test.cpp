// Finding the element a query names, and the words every exploration report uses for links.
#include <gtest/gtest.h>

#include "maps.hpp"

namespace tiravelon::explore {
namespace {

using testing::ev;
using testing::LangScope;
using testing::Map;

TEST(Resolve, IdsThenWordsThenPartsOfNamesInMapOrder) {
  Map m;
  m.repo("shop");
  m.unit("web", {}, "shop-web", "shop")
      .unit("web-admin", {}, "shop-web-admin", "shop")
      .unit("api", {{"path", "api"}}, "example.com/shop/api", "shop")
      .unit("u", {}, "übersicht", "shop")
      .unit("posters", {}, "posters", "shop");
  m.file("api", "api/main.go", {}, "shop");
  m.node(NodeType::resource, "resource:shop:postgres", "postgres", "repo:shop")
      .node(NodeType::topic, "topic:shop:OrderPaid", "OrderPaid", "repo:shop")
      .node(NodeType::package, "pkg:npm:express", "express")
      .node(NodeType::endpoint, "endpoint:shop:api:http:GET /orders", "GET /orders", "unit:shop:api");
  const insight::Ix ix(m.g.nodes);
  const std::pair<std::string, std::string> cases[] = {
      {"unit:shop:api", "unit:shop:api"},             // exact id
      {"UNIT:SHOP:API", "unit:shop:api"},             // id, A-Z folded
      {"file:shop:api/main.go", "file:shop:api/main.go"},  // a file by its id only
      {"api/main.go", ""},
      {"main.go", ""},
      {"repo:shop", ""},                              // never the repository
      {"SHOP-WEB", "unit:shop:web"},                  // name, A-Z folded
      {"api", "unit:shop:api"},                       // display name
      {"web", "unit:shop:web"},                       // ambiguous part of names: the first unit
      {"web-a", "unit:shop:web-admin"},
      {"ORDERPAID", "topic:shop:OrderPaid"},          // a topic by its word
      {"Order", ""},                                  // but not by part of its name
      {"express", "pkg:npm:express"},
      {"get /orders", "endpoint:shop:api:http:GET /orders"},
      {"post", "unit:shop:posters"},                  // parts of names: map order, units first here
      {"postgres", "resource:shop:postgres"},         // the word before any part of a name
      {"GRES", "resource:shop:postgres"},
      {"Übersicht", ""},                              // only A-Z fold
      {"übersicht", "unit:shop:u"},
      {"nothing", ""},
      {"", ""},                                       // empty or blank: nothing, not the first unit
      {"   ", ""},
      {"\t\n", ""},
  };
  for (const auto& [query, want] : cases) {
    const Node* n = resolve(m.g.nodes, ix, query);
    EXPECT_EQ(n ? n->id : "", want) << "query: " << query;
  }
}

TEST(Describe, EachLinkTypeNamesTheTargetOrItsUnit) {
  Map m;
  m.unit("a").unit("b").file("b", "b/x.ts").endpoint("b", "GET /x");
  m.node(NodeType::topic, "topic:r:paid", "paid");
  const insight::Ix ix(m.g.nodes);
  auto edge = [](EdgeType t, std::string target) {
    Edge e;
    e.type = t;
    e.source = "unit:r:a";
    e.target = std::move(target);
    return e;
  };
  const std::pair<Edge, std::string> cases[] = {
      {edge(EdgeType::depends_on, "file:r:b/x.ts"), "dépend de b"},
      {edge(EdgeType::calls, "endpoint:r:b:GET /x"), "appelle GET /x"},
      {edge(EdgeType::calls, "unit:r:b"), "appelle b"},
      {edge(EdgeType::calls, "file:r:b/x.ts"), "appelle b"},
      {edge(EdgeType::uses, "file:r:b/x.ts"), "utilise b"},
      {edge(EdgeType::publishes, "topic:r:paid"), "publie paid"},
      {edge(EdgeType::consumes, "topic:r:paid"), "consomme paid"},
      {edge(EdgeType::calls_async, "endpoint:r:b:GET /x"), "appelle b"},
      {edge(EdgeType::imports, "file:r:b/x.ts"), "importe du code de b"},
      {edge(EdgeType::exposes, "endpoint:r:b:GET /x"), "expose b"},
      {edge(EdgeType::deploys, "unit:r:b"), "construit ou déploie b"},
      {edge(EdgeType::uses, "resource:r:db"), "utilise db"},  // no such node: the id's local name
  };
  for (const auto& [e, want] : cases) EXPECT_EQ(describe(ix, e), want) << name_of(e.type);
  LangScope en(Lang::en);
  EXPECT_EQ(describe(ix, edge(EdgeType::imports, "file:r:b/x.ts")), "imports code from b");
}

TEST(Wording, VerbsNamesAndLabels) {
  EXPECT_EQ(step_of(EdgeType::calls_async), "appelle");
  EXPECT_EQ(step_of(EdgeType::deploys), "déploie");
  EXPECT_EQ(edge_name(EdgeType::calls_async), "calls_async");
  EXPECT_EQ(edge_name(EdgeType::depends_on), "depends_on");
  EXPECT_EQ(kind_name(NodeType::resource), "base ou ressource");
  EXPECT_EQ(kind_name(NodeType::topic), "message");
  EXPECT_EQ(kind_name(NodeType::endpoint), "interface");
  LangScope en(Lang::en);
  EXPECT_EQ(step_of(EdgeType::depends_on), "depends on");
  EXPECT_EQ(kind_name(NodeType::resource), "database or resource");
  EXPECT_EQ(kind_name(NodeType::unit), "unit");
}

TEST(Cite, RepositoryWithoutItsPrefixesPathAndLine) {
  Evidence e = ev("src/a.ts", 7, "shop");
  EXPECT_EQ(cite(e), "`shop/src/a.ts:7`");
  e.repo = "repo:repo:shop";
  EXPECT_EQ(cite(e), "`shop/src/a.ts:7`");
  EXPECT_EQ(file_of(e), "file:shop:src/a.ts");
  EXPECT_EQ(cite_first({}), "");
}

}  // namespace
}  // namespace tiravelon::explore
