// Terraform files: resource blocks, their names and images, read as plain text.
#include <gtest/gtest.h>

#include "run.hpp"

namespace tiravelon::infra {
namespace {

using services::Source;
using services::UnitInfo;
using testing::run;
using testing::strings;
using testing::unit;

// Runs the stage over Terraform text from two repositories and checks the nodes, links and
// unresolved names that come out. node_named looks a node up by its id and returns null when there
// is none, so callers assert on the pointer before reading it. The pointer refers into the
// context's node list and is valid only while that list is unchanged. Ids carry the scope: a star
// for names shared between repositories, the repository's name for the others.
const Node* node_named(const Ctx& ctx, std::string_view id) {
  for (const Node& n : ctx.nodes) {
    if (n.id == id) return &n;
  }
  return nullptr;
}

TEST(Terraform, KnownResourcesBecomeNodesOrUnresolvedNames) {
  std::vector<UnitInfo> units = {unit("a", "orders", 0, true)};
  // Each block holds one trap. The database has db_name, identifier and a nested name, and db_name
  // wins. The policy string contains an escaped quote and braces that must not end or open a
  // block. The kafka_topic has its brace on the next line and leaves no trace in the results. The
  // container image is found inside jsonencode, while the two image attributes after it add no
  // further link.
  std::string main_tf =
      "variable \"env\" { default = \"dev\" }\n"
      "module \"net\" {\n  source = \"./net\"\n}\n"
      "resource \"aws_s3_bucket\" \"files\" {\n"
      "  tags = { team = \"x\" }\n"
      "  bucket = \"orders-files\"\n"
      "}\n"
      "resource \"aws_db_instance\" \"db\" {\n"
      "  db_name    = \"orders\"\n"
      "  identifier = \"orders-db\"\n"
      "  lifecycle {\n    name = \"inner\"\n  }\n"
      "}\n"
      "resource \"aws_sqs_queue\" \"q\" { name = \"orders-events\" }\n"
      "resource \"aws_sns_topic\" \"t\" {\n  name = \"${var.env}-topic\"\n}\n"
      "resource \"aws_sns_topic\" \"u\" {\n  name = var.topic\n}\n"
      "resource \"aws_sns_topic\" \"v\" {\n  policy = \"\\\"}{\"\n  name = \"\"\n}\n"
      "resource \"kafka_topic\" \"late\"\n{\n  name = \"never\"\n}\n"
      "resource \"aws_ecs_task_definition\" \"svc\" {\n"
      "  container_definitions = jsonencode([{ \"image\": \"registry/acme/orders:1.2\" }])\n"
      "  container_image = \"orders\"\n"
      "  image = \"${var.repo}/orders\"\n"
      "}\n";
  // Repository b declares the same queue as a, and uses the name orders for both a cache and a
  // database. The order of its two files matters, because the cache must be met first.
  std::vector<Source> sources = {
      {"a", "infra/main.tf", main_tf, 0},
      {"b", "queues.tf", "resource \"aws_sqs_queue\" \"q\" {\n  name = \"orders-events\"\n}\n"
                          "resource \"azurerm_redis_cache\" \"c\" {\n  name = \"orders\"\n}\n", 1},
      {"b", "more.tf", "resource \"aws_db_instance\" \"db\" {\n  identifier = \"orders\"\n}\n", 1},
  };
  Ctx ctx = run(sources, units);

  const Node* bucket = node_named(ctx, "resource:*:bucket:orders-files");
  ASSERT_NE(bucket, nullptr);
  EXPECT_EQ(bucket->type, NodeType::resource);
  EXPECT_EQ(bucket->name, "orders-files");
  // A shared resource belongs to no repository and so has no parent, unlike the database below,
  // which hangs under repo:a.
  EXPECT_EQ(bucket->parent, std::nullopt);
  EXPECT_EQ(bucket->attrs, (Attrs{{"declared_by", "aws_s3_bucket"}, {"kind", "storage"}}));
  const Node* db = node_named(ctx, "resource:a:orders");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->parent, "repo:a");
  EXPECT_EQ(db->attrs.at("kind"), "database");
  // The same database name in another repository is another node; the queue is shared.
  EXPECT_NE(node_named(ctx, "resource:b:orders"), nullptr);
  const Node* topic = node_named(ctx, "topic:*:orders-events");
  ASSERT_NE(topic, nullptr);
  EXPECT_EQ(topic->type, NodeType::topic);
  // The cache of repository b came first under resource:b:orders; the later database keeps it.
  ASSERT_NE(node_named(ctx, "resource:b:orders"), nullptr);
  EXPECT_EQ(node_named(ctx, "resource:b:orders")->attrs.at("kind"), "cache");
  // The bucket, a's database, the shared topic and b's cache. Six resource links lead to these
  // four, since the queue and b's orders are each declared twice.
  EXPECT_EQ(ctx.nodes.size(), 4u);

  // Links are flattened to tuples so that the whole list is compared at once. Kind and confidence
  // are not part of the tuple.
  std::vector<std::tuple<std::string, std::string, std::string_view, Place, std::vector<std::string>>> links;
  for (const Link& l : ctx.links) {
    ASSERT_EQ(l.evidence.size(), 1u);
    links.emplace_back(l.from, l.to, l.rule, l.evidence[0], strings(l, "via"));
  }
  using L = decltype(links)::value_type;
  EXPECT_EQ(links, (std::vector<L>{
                       {"file:a:infra/main.tf", "resource:*:bucket:orders-files", "terraform.resource@1", {0, 7, 13}, {"orders-files"}},
                       {"file:a:infra/main.tf", "resource:a:orders", "terraform.resource@1", {0, 10, 17}, {"orders"}},
                       {"file:a:infra/main.tf", "topic:*:orders-events", "terraform.resource@1", {0, 16, 40}, {"orders-events"}},
                       {"file:a:infra/main.tf", "unit:a:orders", "terraform.image@1", {0, 32, 51}, {"registry/acme/orders:1.2"}},
                       {"file:b:more.tf", "resource:b:orders", "terraform.resource@1", {2, 2, 17}, {"orders"}},
                       {"file:b:queues.tf", "resource:b:orders", "terraform.resource@1", {1, 5, 11}, {"orders"}},
                       {"file:b:queues.tf", "topic:*:orders-events", "terraform.resource@1", {1, 2, 11}, {"orders-events"}},
                   }));
  EXPECT_EQ(strings(ctx.links[0], "stages"), std::vector<std::string>{"provision"});
  EXPECT_EQ(strings(ctx.links[3], "stages"), std::vector<std::string>{"deploy"});
  EXPECT_EQ(ctx.links[3].confidence, Confidence::moyenne);  // found by its folder, not by a build

  std::vector<std::tuple<std::string, std::string, Place>> unresolved;
  for (const auto& u : ctx.unresolved) unresolved.emplace_back(u.kind, u.detail, u.evidence);
  EXPECT_EQ(unresolved, (std::vector<std::tuple<std::string, std::string, Place>>{
                            {"terraform-name", "aws_sns_topic.t", {0, 18, 11}},
                            {"terraform-name", "aws_sns_topic.u", {0, 20, 1}},
                            {"terraform-name", "aws_sns_topic.v", {0, 25, 11}},
                        }));
}

}  // namespace
}  // namespace tiravelon::infra
