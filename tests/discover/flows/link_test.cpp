// Flow linking: hosts and technologies, the context derived from the graph, target resolution,
// edge merging, topic pairing and unresolved destinations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "core/ids.hpp"
#include "discover/flows/link.hpp"

namespace tiravelon::flows::link {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

struct LangGuard {
  Lang saved = lang();
  ~LangGuard() { set_lang(saved); }
};

TEST(LinkText, UrlHost) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://user:pw@Api.Example.io:443/x", "api.example.io"},
      {"https://api.example.io/users/@me", "api.example.io"},
      {"https://api.example.io?next=a@b", "api.example.io"},
      {"http://a@b@host.io/x", "host.io"},
      {"HTTP://Host.io", "host.io"},
      {"http://[::1]/", std::nullopt},
      {"https://", std::nullopt},
      {"https://:8080/", std::nullopt},
      {"ftp://host.io", std::nullopt},
      {"/relative", std::nullopt},
  };
  for (const auto& [target, want] : cases) EXPECT_EQ(url_host(target), want) << target;
}

TEST(LinkText, InternalHosts) {
  const std::set<std::string, std::less<>> units{"billing"};
  for (const char* host : {"localhost", "a.localhost", "printer.local", "db.internal", "orders.svc",
                           "orders.shop.svc.cluster.local", "127.0.0.1", "10.1.2.3", "172.16.0.1", "172.31.255.255",
                           "192.168.1.1", "0.0.0.0", "example.com", "api.example.com", "example.org", "a.example.org",
                           "example.net", "x.test", "x.example", "x.invalid", "redis", "billing"}) {
    EXPECT_TRUE(is_internal_host(host, units)) << host;
  }
  for (const char* host : {"api.stripe.com", "172.15.0.1", "172.32.0.1", "11.0.0.1", "192.169.0.1", "10.example.io",
                           "1.2.3.4", "127.example.io", "notexample.com", "billing.io"}) {
    EXPECT_FALSE(is_internal_host(host, units)) << host;
  }
}

TEST(LinkText, ShortTech) {
  const std::pair<const char*, const char*> cases[] = {
      {"System.Data.SqlClient", "SqlClient"},
      {"System.Data.SqlClient.Extra", "SqlClient"},
      {"github.com/jackc/pgx/v5", "pgx"},
      {"a/v", "v"},
      {"v2", "v2"},
      {"@aws-sdk/client-s3", "client-s3"},
      {"Microsoft.Data.SqlClient", "Microsoft"},
      {"///", "///"},
      {" pg ", "pg"},
      {"", ""},
  };
  for (const auto& [tech, want] : cases) EXPECT_EQ(short_tech(tech), want) << tech;
}

TEST(LinkText, RedactKeepsNoCredentials) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://user:pw@api.example.io/x?api_key=abc&page=2#access_token=t&state=s",
       "https://api.example.io/x?api_key=&page=2#access_token=&state=s"},
      {"https://api.example.io/users/@me", "https://api.example.io/users/@me"},
      {"https://h.io?token=1;Signature=2", "https://h.io?token=;Signature="},
      {"https://h.io/a#x?password=1", "https://h.io/a#x?password="},
      {"http://u@h.io", "http://h.io"},
      {"orders", "orders"},
  };
  for (const auto& [target, want] : cases) EXPECT_EQ(redact(target), want) << target;
}

TEST(LinkText, PackageEngine) {
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"github.com/lib/pq", "postgres"}, {"Npgsql", "postgres"},   {"psycopg2-binary", "postgres"},
      {"pg-promise", "postgres"},        {"github.com/jackc/pgx/v5", "postgres"},
      {"mysql2", "mysql"},               {"PyMySQL", "mysql"},      {"org.mariadb:mariadb-java-client", "mysql"},
      {"mongoose", "mongodb"},        {"go.mongodb.org/mongo-driver", "mongodb"}, {"mongodb", "mongodb"},
      {"Microsoft.Data.SqlClient", "sqlserver"}, {"tedious", "sqlserver"}, {"redis", std::nullopt},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(package_engine(name), want) << name;
}

// ---- graphs ----

tiravelon::Node node(std::string id, NodeType type, std::string name, Attrs attrs = {}) {
  return tiravelon::Node{std::move(id), type, std::move(name), std::nullopt, std::move(attrs)};
}

Edge edge(std::string source, std::string target, EdgeType type) {
  Edge e;
  e.id = edge_id(source, target, type, std::nullopt);
  e.type = type;
  e.source = std::move(source);
  e.target = std::move(target);
  return e;
}

TEST(LinkContext, UnitAndLibraryDatabases) {
  Graph g = Graph::make("t");
  g.nodes = {
      node("unit:r:a", NodeType::unit, "A"),
      node("unit:r:b", NodeType::unit, "b"),
      node("unit:r:lib", NodeType::unit, "lib"),
      node("unit:r:nodriver", NodeType::unit, "nodriver"),
      node("unit:r:two", NodeType::unit, "two"),
      node("resource:r:pg", NodeType::resource, "pg", {{"kind", "database"}, {"engine", "postgres"}}),
      node("resource:r:my", NodeType::resource, "my", {{"kind", "database"}}),
      node("resource:r:cache", NodeType::resource, "cache", {{"kind", "cache"}}),
  };
  g.edges = {
      edge("unit:r:a", "resource:r:pg", EdgeType::uses),
      edge("unit:r:a", "resource:r:pg", EdgeType::uses),
      edge("unit:r:a", "resource:r:cache", EdgeType::uses),
      edge("unit:r:b", "resource:r:pg", EdgeType::uses),
      edge("unit:r:two", "resource:r:pg", EdgeType::uses),
      edge("unit:r:two", "resource:r:my", EdgeType::uses),
      edge("unit:r:a", "unit:r:lib", EdgeType::depends_on),
      edge("unit:r:b", "unit:r:lib", EdgeType::depends_on),
      edge("unit:r:two", "unit:r:lib", EdgeType::depends_on),
      edge("unit:r:a", "unit:r:nodriver", EdgeType::depends_on),
      edge("unit:r:lib", "pkg:go:github.com/lib/pq", EdgeType::depends_on),
      edge("unit:r:nodriver", "pkg:npm:@scope/x:y", EdgeType::depends_on),
      edge("unit:r:nodriver", "pkg:nocolon", EdgeType::depends_on),
  };
  Found declares;
  declares.declared = {"dbcontext"};
  FoundMap found{{3, std::make_shared<const Found>(declares)}};
  Context ctx = context_of(g, {}, found);
  EXPECT_THAT(ctx.declared, ElementsAre("dbcontext"));
  using DB = std::pair<std::string, std::string_view>;
  EXPECT_EQ(ctx.unit_databases, (std::map<std::string, DB, std::less<>>{
                                    {"unit:r:a", {"resource:r:pg", "flow.unit-database@1"}},
                                    {"unit:r:b", {"resource:r:pg", "flow.unit-database@1"}},
                                    {"unit:r:lib", {"resource:r:pg", "flow.library-database@1"}},
                                }));
  EXPECT_THAT(ctx.unit_packages.at("unit:r:nodriver").at("npm"), ElementsAre("@scope/x:y"));
  EXPECT_FALSE(ctx.unit_packages.at("unit:r:nodriver").contains("nocolon"));
  EXPECT_EQ(ctx.unit_names.at("unit:r:a"), "A");
  EXPECT_TRUE(ctx.unit_names_lower.contains("a"));
}

// ---- linking ----

Flow flow(std::string_view kind, std::string_view op, std::string tech, std::optional<std::string> target,
          std::string_view rule, uint32_t line, Confidence confidence = Confidence::haute) {
  Flow f;
  f.kind = kind;
  f.op = op;
  f.tech = std::move(tech);
  f.target = std::move(target);
  f.rule = rule;
  f.line = line;
  f.col = 3;
  f.confidence = confidence;
  return f;
}

struct Scan {
  Graph graph = Graph::make("t");
  std::vector<FileRef> files;
  FoundMap found;

  void add(FileRef file, std::vector<Flow> flows, std::vector<std::string> declared = {}) {
    files.push_back(file);
    found.emplace(files.size() - 1, std::make_shared<const Found>(Found{std::move(flows), std::move(declared)}));
  }
  const Edge* edge_to(std::string_view target, std::string_view rule = {}) const {
    for (const Edge& e : graph.edges) {
      if (e.target == target && (rule.empty() || e.rule == rule)) return &e;
    }
    return nullptr;
  }
  const tiravelon::Node* node(std::string_view id) const {
    for (const tiravelon::Node& n : graph.nodes) {
      if (n.id == id) return &n;
    }
    return nullptr;
  }
};

const FileRef SHOP_A{"shop", "a/src/q.ts", "ha", "c0ffee", "unit:shop:a"};
const FileRef SHOP_B{"shop", "b/src/w.ts", "hb", std::nullopt, "unit:shop:b"};
const FileRef LOOSE{"shop", "tools/x.js", "hx", std::nullopt, std::nullopt};

TEST(Link, TopicsPairPublishersWithConsumersOfOtherUnits) {
  Scan s;
  s.graph.nodes = {node("unit:shop:a", NodeType::unit, "a"), node("unit:shop:b", NodeType::unit, "b")};
  s.add(SHOP_A, {flow("broker", "publish", "bullmq", "orders", "js.broker@1", 2),
                 flow("broker", "consume", "bullmq", "orders", "js.broker@1", 3, Confidence::moyenne),
                 flow("broker", "publish", "bullmq", "mail", "js.broker@1", 4)});
  s.add(SHOP_B, {flow("broker", "consume", "bullmq", "orders", "js.broker@1", 7),
                 flow("broker", "consume", "bullmq", "mail", "js.broker@1", 8)});
  s.add(LOOSE, {flow("broker", "consume", "bullmq", "orders", "js.broker@1", 9)});
  link(s.graph, s.files, s.found);

  const tiravelon::Node* topic = s.node("topic:*:orders");
  ASSERT_TRUE(topic);
  EXPECT_EQ(topic->type, NodeType::topic);
  EXPECT_EQ(topic->attrs.at("kind"), "destination");
  std::vector<std::string> kinds;
  for (const Edge& e : s.graph.edges) kinds.push_back(fmt::format("{} {} {}", name_of(e.type), e.source, e.target));
  EXPECT_THAT(kinds, ElementsAre("publishes file:shop:a/src/q.ts topic:*:mail",
                                 "publishes file:shop:a/src/q.ts topic:*:orders",
                                 "consumes file:shop:a/src/q.ts topic:*:orders",
                                 "consumes file:shop:b/src/w.ts topic:*:mail",
                                 "consumes file:shop:b/src/w.ts topic:*:orders",
                                 "consumes file:shop:tools/x.js topic:*:orders",
                                 // One edge from a to b, through the smaller topic; none from a to itself.
                                 "calls_async unit:shop:a unit:shop:b"));
  const Edge& pairing = s.graph.edges.back();
  EXPECT_EQ(pairing.attrs.at("via"), "topic:*:mail");
  EXPECT_EQ(pairing.rule, "flow.topic-pairing@1");
  EXPECT_EQ(pairing.confidence, Confidence::moyenne);
  EXPECT_EQ(pairing.provenance, Provenance::resolu);
  ASSERT_EQ(pairing.evidence.size(), 2u);
  EXPECT_EQ(pairing.evidence[0], (Evidence{"repo:shop", "c0ffee", "a/src/q.ts", 4, 3, "ha"}));
  EXPECT_EQ(pairing.evidence[1].line, 8u);

  // A pairing edge already in the map is not made again.
  Scan again;
  again.graph.edges.push_back(pairing);
  again.add(SHOP_A, {flow("broker", "publish", "bullmq", "orders", "js.broker@1", 2)});
  again.add(SHOP_B, {flow("broker", "consume", "bullmq", "orders", "js.broker@1", 7)});
  link(again.graph, again.files, again.found);
  EXPECT_EQ(again.graph.edges.size(), 3u);
}

// A linking that reuses the last one's pairings makes the map a fresh linking makes, whichever
// side of a topic changed since: each step is linked after the one before it.
TEST(Link, ReusedPairingsAreThoseOfAFreshLinking) {
  const FileRef c{"shop", "c/src/e.ts", "hc", std::nullopt, "unit:shop:c"};
  auto pub = [](std::string topic, uint32_t line) { return flow("broker", "publish", "bullmq", topic, "js.broker@1", line); };
  auto con = [](std::string topic, uint32_t line) { return flow("broker", "consume", "bullmq", topic, "js.broker@1", line); };
  struct Step {
    std::string what;
    std::vector<std::pair<FileRef, std::vector<Flow>>> files;
  };
  auto with_hash = [](FileRef f, std::string_view hash) {
    f.hash = hash;
    return f;
  };
  auto as_test = [](FileRef f) {
    f.test = true;
    return f;
  };
  const std::vector<Step> steps = {
      {"first", {{SHOP_A, {pub("orders", 2), pub("orders", 5)}}, {SHOP_B, {con("orders", 7)}}, {c, {con("orders", 3), con("mail", 4)}}}},
      {"same again", {{SHOP_A, {pub("orders", 2), pub("orders", 5)}}, {SHOP_B, {con("orders", 7)}}, {c, {con("orders", 3), con("mail", 4)}}}},
      {"a consumer's content", {{SHOP_A, {pub("orders", 2), pub("orders", 5)}}, {with_hash(SHOP_B, "hb2"), {con("orders", 7)}}, {c, {con("orders", 3), con("mail", 4)}}}},
      {"a consumer's line", {{SHOP_A, {pub("orders", 2), pub("orders", 5)}}, {with_hash(SHOP_B, "hb2"), {con("orders", 8)}}, {c, {con("orders", 3), con("mail", 4)}}}},
      {"a publisher's content", {{with_hash(SHOP_A, "ha2"), {pub("orders", 2), pub("orders", 5)}}, {with_hash(SHOP_B, "hb2"), {con("orders", 8)}}, {c, {con("orders", 3), con("mail", 4)}}}},
      {"a publisher's flow less", {{with_hash(SHOP_A, "ha2"), {pub("orders", 2)}}, {with_hash(SHOP_B, "hb2"), {con("orders", 8)}}, {c, {con("orders", 3), con("mail", 4)}}}},
      {"a consumer more", {{with_hash(SHOP_A, "ha2"), {pub("orders", 2), pub("mail", 6)}}, {with_hash(SHOP_B, "hb2"), {con("orders", 8), con("mail", 9)}}, {c, {con("orders", 3), con("mail", 4)}}}},
      {"a consumer less", {{with_hash(SHOP_A, "ha2"), {pub("orders", 2), pub("mail", 6)}}, {with_hash(SHOP_B, "hb2"), {con("mail", 9)}}, {c, {con("orders", 3), con("mail", 4)}}}},
      {"a consumer turned test", {{with_hash(SHOP_A, "ha2"), {pub("orders", 2), pub("mail", 6)}}, {with_hash(SHOP_B, "hb2"), {con("mail", 9)}}, {as_test(c), {con("orders", 3), con("mail", 4)}}}},
  };
  auto linked = [&](const Step& step, bool reuse) {
    Scan s;
    s.graph.nodes = {node("unit:shop:a", NodeType::unit, "a"), node("unit:shop:b", NodeType::unit, "b"),
                     node("unit:shop:c", NodeType::unit, "c")};
    for (const auto& [file, flows] : step.files) s.add(file, flows);
    link(s.graph, s.files, s.found, reuse);
    return s.graph.to_json();
  };
  for (const Step& step : steps) EXPECT_EQ(linked(step, true), linked(step, false)) << step.what;

  // Topics whose entries are those of the last linking reuse all of its pairings, yet one already
  // in the map is still not made again.
  auto with_pairing = [&](bool reuse) {
    Scan s;
    s.graph.nodes = {node("unit:shop:a", NodeType::unit, "a"), node("unit:shop:b", NodeType::unit, "b")};
    s.add(SHOP_A, {pub("orders", 2)});
    s.add(SHOP_B, {con("orders", 7)});
    link(s.graph, s.files, s.found, reuse);
    Scan again;
    again.graph.nodes = s.graph.nodes;
    again.graph.edges.push_back(s.graph.edges.back());
    again.add(SHOP_A, {pub("orders", 2)});
    again.add(SHOP_B, {con("orders", 7)});
    link(again.graph, again.files, again.found, reuse);
    return again.graph.to_json();
  };
  EXPECT_EQ(with_pairing(true), with_pairing(false));
}

TEST(Link, CommaSeparatedDestinationsAndMissingOnes) {
  LangGuard guard;
  set_lang(Lang::fr);
  Scan s;
  s.graph.nodes = {node("unit:shop:a", NodeType::unit, "a")};
  s.add(SHOP_A, {flow("broker", "consume", "kafkajs", "a, b,", "js.broker@1", 2),
                 flow("broker", "publish", "amqplib", " , ", "js.broker@1", 3),
                 flow("broker", "publish", "amqplib", std::nullopt, "js.broker@1", 4)});
  link(s.graph, s.files, s.found);
  EXPECT_TRUE(s.node("topic:*:a"));
  EXPECT_TRUE(s.node("topic:*:b"));
  EXPECT_FALSE(s.node("topic:*:"));
  ASSERT_EQ(s.graph.unresolved.size(), 2u);
  EXPECT_EQ(s.graph.unresolved[0].kind, "flow-destination");
  EXPECT_EQ(s.graph.unresolved[0].detail, "amqplib publish sans destination écrite");
  EXPECT_EQ(s.graph.unresolved[1].evidence.line, 4u);
  const tiravelon::Node* broker = s.node("resource:shop:broker:a:amqplib");
  ASSERT_TRUE(broker);
  EXPECT_EQ(broker->name, "Messages (amqplib)");
  EXPECT_EQ(broker->parent, "repo:shop");
  EXPECT_EQ(broker->attrs, (Attrs{{"identified", false}, {"kind", "broker"}, {"unit", "unit:shop:a"}}));
  const Edge* e = s.edge_to("resource:shop:broker:a:amqplib");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->evidence.size(), 2u);
  EXPECT_FALSE(e->attrs.contains("targets"));
}

TEST(Link, ExternalInterfacesKeepNoSecretAndSkipInternalHosts) {
  Scan s;
  s.graph.nodes = {node("unit:shop:a", NodeType::unit, "Billing")};
  s.add(SHOP_A, {flow("http", "call", "axios", "https://bot:hunter2@api.stripe.com/v1?api_key=sk_live_1&x=2",
                      "js.http@1", 2),
                 flow("http", "call", "fetch", "https://api.stripe.com/v1/charges", "js.http@1", 3,
                      Confidence::moyenne),
                 flow("http", "call", "fetch", "https://api.stripe.com/v2", "js.other@1", 4),
                 flow("http", "call", "fetch", "http://billing/x", "js.http@1", 5),
                 flow("http", "call", "fetch", "http://BILLING.io.svc/x", "js.http@1", 6),
                 flow("http", "call", "fetch", "/relative", "js.http@1", 7)});
  link(s.graph, s.files, s.found);
  const tiravelon::Node* api = s.node("resource:*:api:api.stripe.com");
  ASSERT_TRUE(api);
  EXPECT_EQ(api->name, "api.stripe.com");
  EXPECT_EQ(api->attrs, (Attrs{{"kind", "external-api"}}));
  EXPECT_EQ(s.graph.nodes.size(), 2u);
  ASSERT_EQ(s.graph.edges.size(), 2u);
  const Edge& e = s.graph.edges[0];
  EXPECT_EQ(e.rule, "js.http@1");
  EXPECT_EQ(e.confidence, Confidence::moyenne);
  EXPECT_EQ(e.attrs.at("tech"), nlohmann::json({"axios", "fetch"}));
  EXPECT_EQ(e.attrs.at("targets"), nlohmann::json({"https://api.stripe.com/v1/charges",
                                                   "https://api.stripe.com/v1?api_key=&x=2"}));
  EXPECT_FALSE(e.attrs.contains("detected_by"));
  EXPECT_EQ(s.graph.edges[1].rule, "js.other@1");
  EXPECT_EQ(s.graph.to_json().find("hunter2"), std::string::npos);
  EXPECT_EQ(s.graph.to_json().find("sk_live"), std::string::npos);
  EXPECT_THAT(s.graph.unresolved, IsEmpty());
}

TEST(Link, DatabasesOfUnitsAndGenericResources) {
  LangGuard guard;
  set_lang(Lang::en);
  Scan s;
  s.graph.nodes = {node("unit:shop:a", NodeType::unit, "a"), node("unit:shop:b", NodeType::unit, "b"),
                   node("resource:shop:pg", NodeType::resource, "pg", {{"kind", "database"}}),
                   node("resource:shop:database::pg", NodeType::resource, "kept", {})};
  s.graph.edges = {edge("unit:shop:a", "resource:shop:pg", EdgeType::uses)};
  Flow orders = flow("database", "read", "pg", std::nullopt, "js.sql@1", 2);
  orders.entities = {"orders"};
  Flow items = flow("database", "write", "pg", std::nullopt, "js.orm@1", 3, Confidence::moyenne);
  items.entities = {"items", "orders"};
  s.add(SHOP_A, {orders, items});
  s.add(SHOP_B, {flow("database", "query", "pg", std::nullopt, "js.sql@1", 4),
                 flow("email", "send", "nodemailer", std::nullopt, "js.email@1", 5),
                 flow("storage", "write", "@google-cloud/storage", "media", "js.storage@1", 6),
                 flow("storage", "write", "@google-cloud/storage", std::nullopt, "js.storage@1", 7)});
  s.add(LOOSE, {flow("database", "query", "pg", std::nullopt, "js.sql@1", 8)});
  link(s.graph, s.files, s.found);

  const Edge* owned = s.edge_to("resource:shop:pg", "flow.unit-database@1");
  ASSERT_TRUE(owned);
  EXPECT_EQ(owned->rule, "flow.unit-database@1");
  EXPECT_EQ(owned->confidence, Confidence::moyenne);
  EXPECT_EQ(owned->attrs.at("ops"), nlohmann::json({"read", "write"}));
  EXPECT_EQ(owned->attrs.at("entities"), nlohmann::json({"items", "orders"}));
  EXPECT_EQ(owned->attrs.at("detected_by"), nlohmann::json({"js.sql@1", "js.orm@1"}));

  const tiravelon::Node* generic = s.node("resource:shop:database:b:pg");
  ASSERT_TRUE(generic);
  EXPECT_EQ(generic->name, "Database (pg)");
  EXPECT_EQ(s.node("resource:shop:email:b:")->name, "Email sending");
  EXPECT_EQ(s.node("resource:*:bucket:media")->attrs, (Attrs{{"kind", "storage"}}));
  EXPECT_EQ(s.node("resource:shop:storage:b:storage")->name, "Object storage (storage)");
  // A file outside every unit: an empty unit part, no "unit" attribute; the node already in the
  // map stays as it was, and the edge to it is still made.
  EXPECT_EQ(s.node("resource:shop:database::pg")->name, "kept");
  EXPECT_TRUE(s.edge_to("resource:shop:database::pg"));
  size_t copies = 0;
  for (const tiravelon::Node& n : s.graph.nodes) copies += n.id == "resource:shop:database::pg";
  EXPECT_EQ(copies, 1u);
}

TEST(Link, LibraryDatabasesWeakenTheirEdges) {
  Scan s;
  s.graph.nodes = {node("unit:shop:a", NodeType::unit, "a"), node("unit:shop:b", NodeType::unit, "b"),
                   node("resource:shop:pg", NodeType::resource, "pg", {{"kind", "database"}, {"engine", "postgres"}})};
  s.graph.edges = {edge("unit:shop:a", "resource:shop:pg", EdgeType::uses),
                   edge("unit:shop:a", "unit:shop:b", EdgeType::depends_on),
                   edge("unit:shop:b", "pkg:npm:pg", EdgeType::depends_on)};
  s.add(SHOP_B, {flow("database", "query", "pg", std::nullopt, "js.sql@1", 2)});
  s.add(SHOP_B, {flow("database", "query", "pg", std::nullopt, "js.sql@1", 2, Confidence::basse)});
  s.files[1].path = "b/other.ts";
  link(s.graph, s.files, s.found);
  std::vector<std::string> got;
  for (const Edge& e : s.graph.edges) {
    if (e.rule == "flow.library-database@1") got.push_back(fmt::format("{} {}", e.source, name_of(*e.confidence)));
  }
  EXPECT_THAT(got, ElementsAre("file:shop:b/other.ts basse", "file:shop:b/src/w.ts moyenne"));
}

TEST(Link, PackageAndRequirementGates) {
  Scan s;
  s.graph.nodes = {node("unit:shop:a", NodeType::unit, "a"), node("unit:shop:b", NodeType::unit, "b")};
  s.graph.edges = {edge("unit:shop:a", "pkg:npm:express", EdgeType::depends_on),
                   edge("unit:shop:a", "unit:shop:b", EdgeType::depends_on)};
  Flow typeorm = flow("database", "read", "typeorm", std::nullopt, "js.orm@1", 2);
  typeorm.package = "npm:typeorm";
  Flow needs_set = flow("database", "read", "EntityFrameworkCore", std::nullopt, "csharp.orm@1", 3);
  needs_set.requires_ = "dbset:Orders";
  Flow needs_other = needs_set;
  needs_other.requires_ = "dbset:Items";
  needs_other.line = 4;
  Flow django = flow("database", "read", "django", std::nullopt, "python.orm@1", 5);
  django.package = "pypi:django";
  s.add(SHOP_A, {typeorm, needs_set, needs_other});
  s.add(SHOP_B, {typeorm, django}, {"dbset:Orders"});
  s.add(LOOSE, {typeorm});
  // b lists no npm packages: its files count a TypeORM flow where they name the package, or
  // import (at any depth) a file that does.
  s.add(FileRef{"shop", "b/src/plain.ts", "h3", std::nullopt, "unit:shop:b"}, {typeorm});
  s.add(FileRef{"shop", "b/src/via.ts", "h4", std::nullopt, "unit:shop:b"}, {typeorm});
  s.files.push_back(FileRef{"shop", "b/src/repo.ts", "h5", std::nullopt, "unit:shop:b"});
  s.files.push_back(FileRef{"shop", "b/src/db.ts", "h6", std::nullopt, "unit:shop:b"});
  const std::map<size_t, std::set<std::string>> packages{{1, {"TypeORM"}}, {3, {"express"}}, {6, {"typeorm"}}};
  const std::vector<code::Import> between{{std::nullopt, 4, 5}, {std::nullopt, 5, 6}, {std::nullopt, 3, 9}};
  link(s.graph, s.files, s.found, false, Imports{&packages, between});
  std::vector<std::string> got;
  for (const Edge& e : s.graph.edges) {
    if (e.type == EdgeType::uses) got.push_back(fmt::format("{} {}", e.source, e.evidence[0].line));
  }
  // a depends on npm packages but none named typeorm; the loose file belongs to no unit; a
  // package of another ecosystem than npm passes in a unit that lists none of it.
  EXPECT_THAT(got, UnorderedElementsAre("file:shop:a/src/q.ts 3", "file:shop:b/src/w.ts 2", "file:shop:b/src/w.ts 5",
                                        "file:shop:tools/x.js 2", "file:shop:b/src/via.ts 2"));
}

// An Entity Framework set or context is met by a declaration of the flow's own unit or of a unit
// it references (a dependency, an import from one of its files); any other requirement, and a
// file outside every unit, by a declaration anywhere.
TEST(Link, EntityFrameworkRequirementsStayWithinReferencedUnits) {
  struct Case {
    const char* what;
    std::string requirement;
    std::optional<std::string_view> declaring_unit;  ///< the unit of the declaring file
    std::vector<Edge> edges;
    bool kept;
  };
  const FileRef declaring_a{"shop", "a/Data/Context.cs", "hc", std::nullopt, "unit:shop:a"};
  const FileRef declaring_c{"shop", "c/Data/Context.cs", "hc", std::nullopt, "unit:shop:c"};
  const Case cases[] = {
      {"own unit", "dbset:Orders", "unit:shop:a", {}, true},
      {"unrelated unit", "dbset:Orders", "unit:shop:c", {}, false},
      {"unrelated unit, context", "dbcontext", "unit:shop:c", {}, false},
      {"referenced unit", "dbset:Orders", "unit:shop:c", {edge("unit:shop:a", "unit:shop:c", EdgeType::depends_on)}, true},
      {"referencing unit", "dbset:Orders", "unit:shop:c", {edge("unit:shop:c", "unit:shop:a", EdgeType::depends_on)}, false},
      {"imported unit", "dbcontext", "unit:shop:c",
       {edge("file:shop:a/src/q.ts", "file:shop:c/Data/Context.cs", EdgeType::imports)}, true},
      {"other requirement", "celery:resize", "unit:shop:c", {}, true},
      {"declared outside every unit", "dbset:Orders", std::nullopt, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scan s;
    s.graph.nodes = {node("unit:shop:a", NodeType::unit, "a"), node("unit:shop:c", NodeType::unit, "c")};
    for (const auto& [id, unit] : {std::pair{"file:shop:a/src/q.ts", "unit:shop:a"},
                                   std::pair{"file:shop:c/Data/Context.cs", "unit:shop:c"}}) {
      tiravelon::Node file = node(id, NodeType::file, "f");
      file.parent = unit;
      s.graph.nodes.push_back(std::move(file));
    }
    s.graph.edges = c.edges;
    Flow needs = flow("database", "read", "EntityFrameworkCore", std::nullopt, "csharp.orm@1", 3);
    needs.requires_ = c.requirement;
    s.add(SHOP_A, {needs});
    FileRef declaring = c.declaring_unit == std::optional<std::string_view>("unit:shop:a") ? declaring_a : declaring_c;
    declaring.unit = c.declaring_unit;
    s.add(declaring, {}, {c.requirement});
    link(s.graph, s.files, s.found);
    EXPECT_EQ(s.edge_to("resource:shop:database:a:EntityFrameworkCore") != nullptr, c.kept);
  }
  // A file outside every unit is met by a declaration of any unit.
  Scan loose;
  Flow needs = flow("database", "read", "EntityFrameworkCore", std::nullopt, "csharp.orm@1", 3);
  needs.requires_ = "dbset:Orders";
  loose.add(LOOSE, {needs});
  loose.add(declaring_c, {}, {"dbset:Orders"});
  link(loose.graph, loose.files, loose.found);
  EXPECT_TRUE(loose.edge_to("resource:shop:database::EntityFrameworkCore"));
}

// A message sent or received by test code reaches its topic but joins no units.
TEST(Link, TestCodePairsNoTopic) {
  Scan s;
  s.graph.nodes = {node("unit:shop:a", NodeType::unit, "a"), node("unit:shop:b", NodeType::unit, "b")};
  FileRef test = SHOP_A;
  test.path = "a/test/q.test.ts";
  test.test = true;
  s.add(test, {flow("broker", "publish", "kafkajs", "audit", "js.broker@1", 2)});
  s.add(SHOP_A, {flow("broker", "publish", "kafkajs", "orders", "js.broker@1", 2)});
  s.add(SHOP_B, {flow("broker", "consume", "kafkajs", "audit", "js.broker@1", 3),
                 flow("broker", "consume", "kafkajs", "orders", "js.broker@1", 4)});
  link(s.graph, s.files, s.found);
  std::vector<std::string> got;
  for (const Edge& e : s.graph.edges) {
    got.push_back(fmt::format("{} {} {}", name_of(e.type), e.source,
                              e.attrs.contains("via") ? e.attrs.at("via").get<std::string>() : e.target));
  }
  EXPECT_THAT(got, ElementsAre("publishes file:shop:a/src/q.ts topic:*:orders",
                               "publishes file:shop:a/test/q.test.ts topic:*:audit",
                               "consumes file:shop:b/src/w.ts topic:*:audit",
                               "consumes file:shop:b/src/w.ts topic:*:orders",
                               "calls_async unit:shop:a topic:*:orders"));
}

TEST(Link, NoFlowsAddNothing) {
  Scan s;
  s.graph.nodes = {node("unit:shop:a", NodeType::unit, "a")};
  Graph before = s.graph;
  link(s.graph, s.files, s.found);
  s.add(SHOP_A, {}, {"celery:send"});
  link(s.graph, s.files, s.found);
  EXPECT_EQ(s.graph, before);
}

}  // namespace
}  // namespace tiravelon::flows::link
