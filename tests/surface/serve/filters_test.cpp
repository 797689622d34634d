/*
 * Checks that the node filter finds the nodes whose name or id contains a text, whatever their
 * case, and keeps them in list order. The test passes the text in lower case and compares through
 * ids(), which turns the returned pointers into id strings.
 */
#include "surface/serve/filters.hpp"

#include <gtest/gtest.h>

namespace tiravelon::serve {
namespace {

Node node(std::string id, std::string name, NodeType type = NodeType::unit) {
  Node n;
  n.id = std::move(id);
  n.name = std::move(name);
  n.type = type;
  return n;
}

std::vector<std::string> ids(std::span<const Node> nodes, std::string_view lowered) {
  std::vector<std::string> out;
  for (const Node* n : matching_nodes(nodes, lowered)) out.push_back(n->id);
  return out;
}

TEST(MatchingNodes, NameOrIdInAnyCaseInMapOrderEachOnce) {
  const std::vector<Node> nodes = {
      node("unit:shop:svc", "OrderService"),
      node("file:shop:src/ORDER.ts", "index.ts", NodeType::file),
      node("unit:shop:web", "web"),
      node("unit:order:order", "Order"),  // matches by name and by id: listed once
      node("resource:db", "ÉCOLE", NodeType::resource),
  };
  EXPECT_EQ(ids(nodes, "order"),
            (std::vector<std::string>{"unit:shop:svc", "file:shop:src/ORDER.ts", "unit:order:order"}));
  // The node is named ÉCOLE, so lower-casing has to cover accented letters as well as ASCII.
  EXPECT_EQ(ids(nodes, "école"), (std::vector<std::string>{"resource:db"}));
  EXPECT_EQ(ids(nodes, "nothing"), (std::vector<std::string>{}));
  // Every name contains the empty text, so nothing is filtered out.
  EXPECT_EQ(ids(nodes, "").size(), nodes.size());
}

}  // namespace
}  // namespace tiravelon::serve
