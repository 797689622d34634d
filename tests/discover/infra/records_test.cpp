// The accumulator, the scalar flattening and the text helpers of the infrastructure readers.
#include <gtest/gtest.h>

#include <tuple>

#include "run.hpp"

namespace tiravelon::infra {
namespace {

using testing::strings;
using testing::unit;

// Links are keyed by source, target and rule, so these three calls fold into one link. The place
// {0, 1, 1} given twice is kept once, and so is "docker".
TEST(Pending, MergesEvidenceConfidenceAndAttributes) {
  Pending p;
  p.add("file:r:a", "unit:r:x", "ci.path@1", Confidence::haute, {0, 1, 1}, "docker", "build", "x");
  // The lower confidence wins even between two higher ones, and the empty stage and via add no
  // entry to their lists.
  p.add("file:r:a", "unit:r:x", "ci.path@1", Confidence::basse, {0, 1, 1}, "docker", "", "");
  p.add("file:r:a", "unit:r:x", "ci.path@1", Confidence::haute, {0, 2, 3}, "dotnet", "test", "x/y");
  ASSERT_EQ(p.links.size(), 1u);
  const Link& l = p.links.begin()->second;
  EXPECT_EQ(l.kind, EdgeType::deploys);
  EXPECT_EQ(l.confidence, Confidence::basse);
  EXPECT_EQ(l.evidence, (std::vector<Place>{{0, 1, 1}, {0, 2, 3}}));
  EXPECT_EQ(strings(l, "tools"), (std::vector<std::string>{"docker", "dotnet"}));
  EXPECT_EQ(strings(l, "stages"), (std::vector<std::string>{"build", "test"}));
  EXPECT_EQ(strings(l, "via"), (std::vector<std::string>{"x", "x/y"}));

  Pending q;
  // The same merge with the lower confidence first: a later higher one must not raise it. Only the
  // rule differs in the third call, which is enough for a second link, and "a@1" sorts before it.
  q.add("f", "u", "a@1", Confidence::basse, {0, 1, 1}, "t", "s", "");
  q.add("f", "u", "a@1", Confidence::haute, {0, 1, 1}, "t", "s", "");
  q.add("f", "u", "b@1", Confidence::haute, {0, 1, 1}, "t", "s", "");
  ASSERT_EQ(q.links.size(), 2u);
  EXPECT_EQ(q.links.begin()->second.confidence, Confidence::basse);
  // A link that was only given empty values has no such attribute at all, rather than an empty
  // list.
  EXPECT_FALSE(q.links.begin()->second.attrs.contains("via"));
}

TEST(Pending, FlushOrdersLinksByKeyAndKeepsNodesTheContextHolds) {
  Ctx ctx;
  // This node shares its id with a pending one under another name. The context's own must survive
  // the flush, so only "topic:*:audit" is appended after it.
  ctx.nodes.push_back(Node{.id = "topic:*:orders", .type = NodeType::topic, .name = "first", .parent = {}, .attrs = {}});
  Pending p;
  p.nodes["topic:*:orders"] = Node{.id = "topic:*:orders", .type = NodeType::topic, .name = "second", .parent = {}, .attrs = {}};
  p.nodes["topic:*:audit"] = Node{.id = "topic:*:audit", .type = NodeType::topic, .name = "audit", .parent = {}, .attrs = {}};
  // Added in an order that differs from the sorted one at each part of the key, so the check below
  // fails if source, target or rule is left out of the ordering.
  p.add("file:r:b", "unit:r:a", "x@1", Confidence::haute, {0, 1, 1}, "", "", "");
  p.add("file:r:a", "unit:r:b", "x@1", Confidence::haute, {0, 1, 1}, "", "", "");
  p.add("file:r:a", "unit:r:a", "y@1", Confidence::haute, {0, 1, 1}, "", "", "");
  p.add("file:r:a", "unit:r:a", "x@1", Confidence::haute, {0, 1, 1}, "", "", "");
  std::move(p).flush(ctx);
  ASSERT_EQ(ctx.nodes.size(), 2u);
  EXPECT_EQ(ctx.nodes[0].name, "first");
  EXPECT_EQ(ctx.nodes[1].id, "topic:*:audit");
  std::vector<std::tuple<std::string, std::string, std::string_view>> keys;
  for (const Link& l : ctx.links) keys.emplace_back(l.from, l.to, l.rule);
  EXPECT_EQ(keys, (std::vector<std::tuple<std::string, std::string, std::string_view>>{
                      {"file:r:a", "unit:r:a", "x@1"},
                      {"file:r:a", "unit:r:a", "y@1"},
                      {"file:r:a", "unit:r:b", "x@1"},
                      {"file:r:b", "unit:r:a", "x@1"}}));
}

// The static trees are replaced on each call, so the scalars of one call must be used before the
// next.
std::vector<Scalar> flatten(std::string_view text) {
  static std::vector<yaml::Yaml> keep;  // the records borrow from the trees
  keep = yaml::parse(text);
  std::vector<Scalar> out;
  for (const yaml::Yaml& d : keep) scalars(d, "", "", out);
  return out;
}

// The labels of a step are joined with "uses" before "name", whatever order they are written in,
// and reach down into nested maps such as "with". In the second step "uses" holds a map, which
// gives no label: its entry comes out as key "a" with an empty context. List items take the key of
// their list, while "paths-ignore" and "except" yield nothing.
TEST(Scalars, KeysLabelsAndSkippedEntries) {
  auto got = flatten(
      "steps:\n"
      "  - name: Build\n"
      "    uses: setup-tool\n"
      "    with:\n"
      "      version: 3\n"
      "  - uses: {a: b}\n"
      "    run: make\n"
      "paths:\n  - a\n  - b\n  - c\n"
      "paths-ignore:\n  - docs/**\n"
      "except:\n  x: y\n");
  std::vector<std::tuple<std::string, std::string, std::string>> seen;
  for (const Scalar& s : got) seen.emplace_back(s.key, s.context, std::string(s.value));
  EXPECT_EQ(seen, (std::vector<std::tuple<std::string, std::string, std::string>>{
                      {"name", "setup-tool Build", "Build"},
                      {"uses", "setup-tool Build", "setup-tool"},
                      {"version", "setup-tool Build", "3"},
                      {"a", "", "b"},
                      {"run", "", "make"},
                      {"paths", "", "a"},
                      {"paths", "", "b"},
                      {"paths", "", "c"}}));
  // The place is that of the value and counts from 1: six spaces and "version: " take 15 columns,
  // so the 3 stands at column 16.
  EXPECT_EQ(got[2].line, 5u);
  EXPECT_EQ(got[2].col, 16u);
}

// Trees deeper than the reader allows can still be built by hand; flattening walks them
// without recursion.
TEST(Scalars, VeryDeepTreeIsFlattenedWithoutRecursion) {
  yaml::Yaml tree(yaml::Yaml::Scalar{.text = "leaf", .line = 1, .column = 1});
  // Each turn moves the tree into a new one-entry map, so building 200000 levels copies no
  // subtree.
  for (int i = 0; i < 200000; ++i) {
    yaml::Yaml::Map m;
    m.entries.emplace_back("k", std::move(tree));
    tree = yaml::Yaml(std::move(m));
  }
  std::vector<Scalar> out;
  scalars(tree, "", "", out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].value, "leaf");
  EXPECT_EQ(out[0].key, "k");
}

// A "#" opens a comment only at the start of a line or after white space, and quotes do not
// protect it: in the fourth case the closing quote and the carriage return are blanked too. Each
// byte becomes one space, so "#é" gives three, and line feeds stay, which keeps offsets and line
// numbers true.
TEST(WithoutComments, BlanksCommentsKeepingOffsets) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"make build #comment", "make build         "},
      {"a#b /c#d 'x#y'", "a#b /c#d 'x#y'"},
      {"# all\nkeep", "     \nkeep"},
      {"echo \"a #b\"\r\nx", "echo \"a     \nx"},
      {"x\t#é", "x\t   "},
      {"", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(without_comments(in), want) << in;
}

// The path is taken from the folder of the source file: "deploy" with "../api/" gives "api",
// trailing slash dropped. One more ".." climbs out of the repository and gives nothing, and
// "api/src" does not fall back to the unit above it. The unit of repository "o" in the same folder
// is not picked. The root folder's unit is written "." in its id.
TEST(ContextUnit, ExactFolderOnly) {
  std::vector<services::Source> sources = {{"r", "deploy/docker-compose.yml", "", 0}, {"r", "docker-compose.yml", "", 0}};
  std::vector<services::UnitInfo> units = {unit("r", "api"), unit("r", ""), unit("o", "api", 1)};
  Ctx ctx;
  ctx.sources = sources;
  ctx.units = units;
  EXPECT_EQ(context_unit(ctx, 0, "../api/"), "unit:r:api");
  EXPECT_EQ(context_unit(ctx, 0, "../../api"), std::nullopt);
  EXPECT_EQ(context_unit(ctx, 0, "../api/src"), std::nullopt);
  EXPECT_EQ(context_unit(ctx, 1, "."), "unit:r:.");
}

}  // namespace
}  // namespace tiravelon::infra
