// The map's value types: enumeration names, the empty map, and the natural order of evidence.
#include <gtest/gtest.h>

#include "core/graph.hpp"

namespace tiravelon {
namespace {

TEST(Graph, EnumerationNamesReadBack) {
  // Listed in the order of NODE_TYPES, since the loop pairs the two by index and runs to the size
  // of NODE_TYPES. A new type needs its name added here at the same position.
  const std::string_view node_names[] = {"repo", "unit", "file", "package", "resource", "topic", "endpoint"};
  for (size_t i = 0; i < std::size(NODE_TYPES); ++i) {
    EXPECT_EQ(name_of(NODE_TYPES[i]), node_names[i]);
    EXPECT_EQ(node_type_from(node_names[i]), NODE_TYPES[i]);
  }
  // The same pairing by index holds for EDGE_TYPES.
  const std::string_view edge_names[] = {"depends_on", "calls",   "uses",    "publishes", "consumes",
                                         "calls_async", "imports", "exposes", "deploys"};
  for (size_t i = 0; i < std::size(EDGE_TYPES); ++i) {
    EXPECT_EQ(name_of(EDGE_TYPES[i]), edge_names[i]);
    EXPECT_EQ(edge_type_from(edge_names[i]), EDGE_TYPES[i]);
  }
  EXPECT_EQ(name_of(Provenance::extrait), "extrait");
  EXPECT_EQ(name_of(Provenance::resolu), "resolu");
  EXPECT_EQ(provenance_from("resolu"), Provenance::resolu);
  EXPECT_EQ(name_of(Confidence::haute), "haute");
  EXPECT_EQ(name_of(Confidence::moyenne), "moyenne");
  EXPECT_EQ(name_of(Confidence::basse), "basse");
  EXPECT_EQ(confidence_from("basse"), Confidence::basse);

  // Names are exact: no case folding, no other language.
  EXPECT_EQ(confidence_from("Haute"), std::nullopt);
  EXPECT_EQ(confidence_from("high"), std::nullopt);
  EXPECT_EQ(node_type_from("pkg"), std::nullopt);
  EXPECT_EQ(edge_type_from(""), std::nullopt);
  // The accented letter makes this a different byte sequence from "resolu", and names are matched
  // without folding accents.
  EXPECT_EQ(provenance_from("résolu"), std::nullopt);
}

TEST(Graph, EnumerationsCompareInDeclarationOrder) {
  EXPECT_LT(NodeType::repo, NodeType::endpoint);
  EXPECT_LT(EdgeType::depends_on, EdgeType::calls);
  EXPECT_LT(EdgeType::exposes, EdgeType::deploys);
  // The highest confidence compares lowest, so an ascending sort by confidence puts haute first.
  EXPECT_LT(Confidence::haute, Confidence::basse);
}

TEST(Graph, MakeGivesTheFixedTextsAndEmptyLists) {
  const Graph g = Graph::make("");
  EXPECT_EQ(g.schema, "tiravelon/graph@1");
  EXPECT_EQ(g.generator, "tiravelon 0.1.0");
  // The target is taken as given, and an empty one is accepted.
  EXPECT_EQ(g.target, "");
  EXPECT_TRUE(g.nodes.empty());
  EXPECT_TRUE(g.edges.empty());
  EXPECT_TRUE(g.unresolved.empty());
  EXPECT_TRUE(g.findings.empty());
  EXPECT_EQ(Graph::make("shop").target, "shop");
}

// Takes all six fields, so that a pair can differ in the very field under test while the others
// are equal or point the other way.
Evidence ev(std::string repo, std::optional<std::string> commit, std::string path, uint32_t line, uint32_t column,
            std::string hash) {
  return Evidence{std::move(repo), std::move(commit), std::move(path), line, column, std::move(hash)};
}

TEST(Graph, EvidenceOrder) {
  struct Case {
    const char* why;
    Evidence lower;
    Evidence higher;
  };
  const Case cases[] = {
      {"absent commit before an empty one", ev("repo:a", std::nullopt, "z", 9, 9, "z"), ev("repo:a", "", "a", 1, 1, "a")},
      {"repo before commit", ev("repo:a", "z", "p", 1, 1, "h"), ev("repo:b", std::nullopt, "p", 1, 1, "h")},
      {"line numerically", ev("repo:a", std::nullopt, "p", 9, 1, "h"), ev("repo:a", std::nullopt, "p", 10, 1, "h")},
      {"column numerically", ev("repo:a", std::nullopt, "p", 1, 9, "h"), ev("repo:a", std::nullopt, "p", 1, 10, "h")},
      {"a path before its extensions", ev("repo:a", std::nullopt, "src/a", 5, 1, "h"),
       ev("repo:a", std::nullopt, "src/a.ts", 1, 1, "h")},
      {"upper case before lower case", ev("repo:a", std::nullopt, "Z.ts", 1, 1, "h"),
       ev("repo:a", std::nullopt, "a.ts", 1, 1, "h")},
      {"bytes compare unsigned", ev("repo:a", std::nullopt, "z", 1, 1, "h"), ev("repo:a", std::nullopt, "é", 1, 1, "h")},
      {"hash last", ev("repo:a", std::nullopt, "p", 1, 1, "a"), ev("repo:a", std::nullopt, "p", 1, 1, "b")},
  };
  for (const Case& c : cases) {
    // The relation is checked in both directions along with inequality, so that order and equality
    // agree on each pair.
    EXPECT_LT(c.lower, c.higher) << c.why;
    EXPECT_GT(c.higher, c.lower) << c.why;
    EXPECT_NE(c.lower, c.higher) << c.why;
  }
}

TEST(Graph, EvidenceEquality) {
  const Evidence a = ev("repo:a", std::nullopt, "p", 1, 2, "h");
  Evidence b = a;
  EXPECT_EQ(a, b);
  b.hash = "other";
  EXPECT_NE(a, b);  // hash alone tells them apart
  // Restores the hash, so the next comparison differs in the commit alone.
  b = a;
  b.commit = "";
  EXPECT_NE(a, b);  // a present empty commit is not an absent one
}

TEST(Graph, CopiesAreDeep) {
  Finding f{"r@1", "file:a:b", "m", Confidence::basse, {{"k", {1, 2}}}, ev("repo:a", "c", "p", 1, 1, "h")};
  Finding copy = f;
  // Grows the nested array to three elements. Storage shared with the copy would show as size 3
  // there.
  f.attrs["k"].push_back(3);
  // Edits the string inside the optional in place to "cx", while the copy must still read "c".
  f.evidence.commit->append("x");
  EXPECT_EQ(copy.attrs.at("k").size(), 2u);
  EXPECT_EQ(copy.evidence.commit, "c");
}

}  // namespace
}  // namespace tiravelon
