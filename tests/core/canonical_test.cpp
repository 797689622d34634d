// The canonical form of a map: stable sorts, first survivors, edge merges and de-duplication.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/graph.hpp"
#include "core/ids.hpp"

namespace tiravelon {
namespace {

// Repository and column are fixed here, so records from this helper differ only in commit, path,
// line and hash. With no commit given the field is absent, which is not the same value as an empty
// commit.
Evidence ev(std::string path, uint32_t line, std::optional<std::string> commit = std::nullopt,
            std::string hash = "h") {
  return Evidence{"repo:shop", std::move(commit), std::move(path), line, 1, std::move(hash)};
}

// The name carries no weight in the sort. Tests use it to tell apart nodes that share an id and so
// to see which one survived.
Node node(std::string id, std::string name = "n") {
  return Node{std::move(id), NodeType::file, std::move(name), std::nullopt, {}};
}

// Source and target stay "a" and "b" whatever the id, because merging is expected to go by the id
// as given. Type, provenance and confidence keep their defaults unless a test sets them.
Edge edge(std::string id, std::vector<Evidence> evidence, std::optional<std::string> rule = std::nullopt) {
  Edge e;
  e.id = std::move(id);
  e.source = "a";
  e.target = "b";
  e.rule = std::move(rule);
  e.evidence = std::move(evidence);
  return e;
}

// Subject and confidence are fixed, so two findings from this helper are equal when rule, message
// and evidence are.
Finding finding(std::string rule, std::string message, Evidence evidence) {
  return Finding{std::move(rule), "file:shop:a.ts", std::move(message), Confidence::moyenne, {}, std::move(evidence)};
}

TEST(Canonical, EmptyAndSingleElementGraphsAreUnchanged) {
  Graph g = Graph::make("t");
  g.canonicalize();
  EXPECT_EQ(g, Graph::make("t"));

  g.nodes.push_back(node("repo:shop"));
  g.edges.push_back(edge("e1", {ev("a", 1)}));
  g.unresolved.push_back({"client-call", "fetch(x)", ev("a", 2)});
  g.findings.push_back(finding("r@1", "m", ev("a", 3)));
  // canonicalize() changes the graph in place, so the state to compare with has to be copied
  // first.
  const Graph before = g;
  g.canonicalize();
  EXPECT_EQ(g, before);
}

// Ids compare byte by byte, not by node type: "repo:shop" comes before "resource:shop:db" because
// 'p' is below 's' at the third byte.
TEST(Canonical, NodesSortByIdAndTheFirstDuplicateSurvivesWhole) {
  Graph g = Graph::make("t");
  Node a = node("file:shop:a.ts", "A");
  // A gets a parent and an attribute that B lacks, and B a type and an attribute that A lacks.
  // Overwriting A from B, or filling A's gaps from it, would then both show in the final
  // comparison.
  a.parent = "unit:shop:.";
  a.attrs["lines"] = 10;
  Node b = node("file:shop:a.ts", "B");
  b.type = NodeType::unit;
  b.attrs["other"] = true;
  // These ids are added in descending order, so keeping the added order cannot pass for sorting.
  for (const char* id : {"unit:shop:.", "topic:*:t", "resource:shop:db", "repo:shop", "pkg:npm:x"}) {
    g.nodes.push_back(node(id));
  }
  g.nodes.push_back(a);
  g.nodes.push_back(node("endpoint:shop:.:http:GET /"));
  g.nodes.push_back(b);
  g.canonicalize();

  std::vector<std::string> ids;
  for (const Node& n : g.nodes) ids.push_back(n.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"endpoint:shop:.:http:GET /", "file:shop:a.ts", "pkg:npm:x", "repo:shop",
                                           "resource:shop:db", "topic:*:t", "unit:shop:."}));
  EXPECT_EQ(g.nodes[1], a);  // nothing of B is merged in
}

TEST(Canonical, EdgesOfOneIdMergeIntoTheFirst) {
  // Named in their sorted order: the path decides first, then the line.
  const Evidence e1 = ev("a.ts", 1), e2 = ev("a.ts", 2), e3 = ev("b.ts", 1);
  Graph g = Graph::make("t");
  Edge first = edge("same", {e2, e1}, "rule.one@1");
  first.confidence = Confidence::haute;
  first.attrs["k"] = "first";
  // The later edge differs in rule, provenance, confidence and attribute value. Only its evidence
  // may reach the merged edge.
  Edge second = edge("same", {e1, e3}, "rule.two@1");
  second.provenance = Provenance::resolu;
  second.confidence = Confidence::basse;
  second.attrs["k"] = "second";
  // The two "same" edges are apart when added and become neighbours by sorting. Their evidence
  // joins to e2, e1, e1, e3, is sorted to e1, e1, e2, e3, and loses the repeat, which leaves three
  // records. Edge "aa" shows that repeats are dropped within a single edge too.
  g.edges = {edge("zz", {}), first, edge("aa", {e3, e3}), second};
  g.canonicalize();

  ASSERT_EQ(g.edges.size(), 3u);
  EXPECT_EQ(g.edges[0].id, "aa");
  EXPECT_EQ(g.edges[0].evidence, std::vector<Evidence>{e3});  // the same record twice is kept once
  const Edge& merged = g.edges[1];
  EXPECT_EQ(merged.id, "same");
  EXPECT_EQ(merged.evidence, (std::vector<Evidence>{e1, e2, e3}));
  EXPECT_EQ(merged.rule, "rule.one@1");
  // The helper never set a provenance on the first edge, so this is the default value and not the
  // second edge's resolu.
  EXPECT_EQ(merged.provenance, Provenance::extrait);
  EXPECT_EQ(merged.confidence, Confidence::haute);
  EXPECT_EQ(merged.attrs.at("k"), "first");
  EXPECT_EQ(g.edges[2].id, "zz");
}

TEST(Canonical, EdgeEvidenceSortsByCommitThenNumbers) {
  Graph g = Graph::make("t");
  const Evidence with_commit = ev("a.ts", 1, "abc");
  const Evidence line10 = ev("a.ts", 10), line9 = ev("a.ts", 9);
  g.edges = {edge("e", {with_commit, line10, line9, line10})};
  g.canonicalize();
  EXPECT_EQ(g.edges[0].evidence, (std::vector<Evidence>{line9, line10, with_commit}));
}

// The order is kind, then detail, then evidence. "a-kind" comes first despite its path z.ts, and
// "fetch(Z)" precedes "fetch(a)" because 'Z' is byte 0x5A and 'a' is 0x61. These keys take in
// every field set here, so equal items always end up side by side and the second copy of `late`
// goes.
TEST(Canonical, UnresolvedSortAndDropEqualItems) {
  Graph g = Graph::make("t");
  const Unresolved late{"client-call", "fetch(a)", ev("a.ts", 10)};
  const Unresolved early{"client-call", "fetch(a)", ev("a.ts", 9)};
  const Unresolved other_kind{"a-kind", "zzz", ev("z.ts", 1)};
  const Unresolved other_detail{"client-call", "fetch(Z)", ev("z.ts", 1)};
  g.unresolved = {late, early, other_kind, late, other_detail};
  g.canonicalize();
  EXPECT_EQ(g.unresolved, (std::vector<Unresolved>{other_kind, other_detail, early, late}));
}

TEST(Canonical, FindingsSortByPlaceThenRuleAndStayStable) {
  Graph g = Graph::make("t");
  const Finding b1 = finding("b@1", "first added", ev("a.ts", 5));
  const Finding a1 = finding("a@1", "m", ev("a.ts", 5));
  const Finding b2 = finding("b@1", "second added", ev("a.ts", 5));
  const Finding line9 = finding("z@1", "m", ev("a.ts", 9));
  const Finding other_path = finding("a@1", "m", ev("A.ts", 100));
  g.findings = {b1, line9, a1, b2, other_path};
  g.canonicalize();
  EXPECT_EQ(g.findings, (std::vector<Finding>{other_path, a1, b1, b2, line9}));
}

TEST(Canonical, FindingsDropOnlyNeighbouringEqualOnes) {
  const Finding x = finding("r@1", "x", ev("a.ts", 1));
  const Finding y = finding("r@1", "y", ev("a.ts", 1));  // same place and rule, another message
  // The sort key ignores commit and hash: these two stay in their added order between x's.
  Finding x_other_hash = x;
  x_other_hash.evidence.hash = "other";

  Graph g = Graph::make("t");
  // All three share one sort key, so the stable sort moves nothing. The two copies of x never
  // touch, and only neighbours are compared.
  g.findings = {x, y, x};
  g.canonicalize();
  EXPECT_EQ(g.findings, (std::vector<Finding>{x, y, x}));  // separated: both kept

  g.findings = {x, x, y, x_other_hash, x};
  g.canonicalize();
  // The leading pair of x collapses into one. The last x stays because the finding just before it
  // has another hash and is therefore not equal.
  EXPECT_EQ(g.findings, (std::vector<Finding>{x, y, x_other_hash, x}));

  // Attribute values count as they are written: 1 and 1.0 differ, while a float JSON cannot hold
  // is written as null and so repeats a null.
  const auto with_attr = [&](nlohmann::json v) {
    // Starting from x keeps place and rule the same, so these findings hold their added order and
    // only the attribute can tell them apart.
    Finding f = x;
    f.attrs["n"] = std::move(v);
    return f;
  };
  // 1 and 1u are both written "1", so the second is dropped; 1.0 is written "1.0" and stays. The
  // JSON library's own == holds 1 and 1.0 equal and would leave a single finding.
  g.findings = {with_attr(1), with_attr(1u), with_attr(1.0)};
  g.canonicalize();
  // Stops the test here on a wrong count, because the next lines index both elements.
  ASSERT_EQ(g.findings.size(), 2u);
  EXPECT_TRUE(g.findings[0].attrs.at("n").is_number_integer());
  EXPECT_TRUE(g.findings[1].attrs.at("n").is_number_float());

  g.findings = {with_attr(std::nan("")), with_attr(std::nan("")), with_attr(nullptr),
                with_attr(nlohmann::json::array({1, 2})), with_attr(nlohmann::json::array({1, 2.0}))};
  g.canonicalize();
  // The two NaN values and the null are all written "null" and leave one finding. [1,2] and
  // [1,2.0] are written differently, also inside an array, and make the other two.
  EXPECT_EQ(g.findings.size(), 3u);
}

TEST(Canonical, ManyEqualKeysKeepTheirAddedOrder) {
  // Enough elements that an unstable sort would reorder equal keys.
  Graph g = Graph::make("t");
  for (int i = 0; i < 200; ++i) {
    // Odd numbers go to "a" and even ones to "b", 100 of each, with the loop number as a trace of
    // the added order.
    g.nodes.push_back(node(i % 2 ? "a" : "b", std::to_string(i)));
    g.findings.push_back(finding("r@1", std::to_string(i), ev(i % 2 ? "a.ts" : "b.ts", 1)));
  }
  g.canonicalize();
  ASSERT_EQ(g.nodes.size(), 2u);
  // The first node added under "a" was number 1 and the first under "b" was number 0; the other
  // 198 are dropped as duplicates.
  EXPECT_EQ(g.nodes[0].name, "1");
  EXPECT_EQ(g.nodes[1].name, "0");
  ASSERT_EQ(g.findings.size(), 200u);
  for (int i = 0; i < 100; ++i) {
    // No finding is lost, since the messages all differ. The a.ts half holds 1, 3, 5 up to 199 and
    // the b.ts half 0, 2, 4 up to 198, each still ascending.
    EXPECT_EQ(g.findings[i].message, std::to_string(2 * i + 1));
    EXPECT_EQ(g.findings[100 + i].message, std::to_string(2 * i));
  }
}

// Long lists are sorted in slices on several threads: the result must be the one a single
// stable sort gives, whatever the thread count, with ids that differ only past their first 16
// bytes, hold a NUL or bytes above 0x7F, or are prefixes of one another.
TEST(Canonical, LongListsSortAsOneStableSortOnAnyThreadCount) {
  // The first two heads differ only in their 16th byte, and the digits appended to them start at
  // the 17th. The head with a NUL needs its explicit length, because a plain literal would end at
  // the NUL and become a second "a".
  const std::string heads[] = {"0123456789abcdef", "0123456789abcdeg", "", "\xff", std::string("a\0", 2), "a",
                               "file:shop:src/components/"};
  Graph input = Graph::make("t");
  uint64_t seed = 7;
  // The multiplication wraps modulo 2^64, which is well defined for unsigned values. With the
  // fixed seed, every run sorts the same lists.
  const auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
  for (int i = 0; i < 30'000; ++i) {
    // Seven heads with 9,000 numbers give 63,000 possible ids for 30,000 items, so repeated ids
    // are to be expected. The loop number in the node's name shows which duplicate was kept.
    const std::string id = heads[next() % std::size(heads)] + std::to_string(next() % 9'000);
    input.nodes.push_back(node(id, std::to_string(i)));
    input.edges.push_back(edge(id, {ev(std::to_string(next() % 5) + ".ts", static_cast<uint32_t>(next() % 4))}));
    // All findings share repository, line, column and rule and spread over only 50 paths. That
    // makes long runs of equal keys, where a slip in stability shows in the order of the messages.
    input.findings.push_back(finding("r@1", std::to_string(i % 3), ev(std::to_string(next() % 50) + ".ts", 1)));
  }

  // The expected lists, by the plain stable sorts.
  Graph expected = input;
  std::stable_sort(expected.nodes.begin(), expected.nodes.end(), [](auto& a, auto& b) { return a.id < b.id; });
  // std::unique keeps the first of each run, which after a stable sort is the node added first.
  expected.nodes.erase(std::unique(expected.nodes.begin(), expected.nodes.end(),
                                   [](auto& a, auto& b) { return a.id == b.id; }),
                       expected.nodes.end());
  std::stable_sort(expected.edges.begin(), expected.edges.end(), [](auto& a, auto& b) { return a.id < b.id; });
  std::vector<Edge> merged;
  for (Edge& e : expected.edges) {
    // The edges are sorted by id, so an edge can only belong to the last one in `merged`. The
    // first edge of an id keeps its own fields and takes over the evidence of the later ones.
    if (!merged.empty() && merged.back().id == e.id) {
      merged.back().evidence.insert(merged.back().evidence.end(), e.evidence.begin(), e.evidence.end());
    } else {
      merged.push_back(e);
    }
  }
  for (Edge& e : merged) {
    // A plain sort is enough, as equal records cannot be told apart. It has to come before
    // std::unique, which only removes neighbours.
    std::sort(e.evidence.begin(), e.evidence.end());
    e.evidence.erase(std::unique(e.evidence.begin(), e.evidence.end()), e.evidence.end());
  }
  expected.edges = merged;
  std::stable_sort(expected.findings.begin(), expected.findings.end(), [](auto& a, auto& b) {
    // Path and rule suffice as the key here because the generated findings do not differ in line.
    return std::tie(a.evidence.path, a.rule) < std::tie(b.evidence.path, b.rule);
  });
  expected.findings.erase(std::unique(expected.findings.begin(), expected.findings.end()), expected.findings.end());

  for (unsigned threads : {1u, 3u, 16u}) {
    // A fresh copy for each thread count; a graph sorted by the previous pass would be a far
    // easier input.
    Graph g = input;
    g.canonicalize(threads);
    EXPECT_EQ(g, expected) << threads << " threads";
  }
}

// A sort given what an earlier sort learnt gives what a sort alone gives: over the same ids in the
// same order (other fields changed), ids in another order, other ids, fewer, and none.
TEST(Canonical, AnOrderLearntBeforeSortsAsASortAlone) {
  // `line` changes the node names and evidence lines but not the ids or their order. Two runs over
  // one list with different lines therefore repeat the keys with other contents.
  const auto map_of = [](const std::vector<std::string>& ids, uint32_t line) {
    Graph g = Graph::make("t");
    for (size_t i = 0; i < ids.size(); ++i) {
      g.nodes.push_back(node(ids[i], std::to_string(i + line)));
      g.edges.push_back(edge(ids[i], {ev("a.ts", line + static_cast<uint32_t>(i % 3))}));
    }
    return g;
  };
  std::vector<std::string> ids;
  // 7919 and 30,011 share no factor, so the first 30,011 ids are distinct and the remaining 9,989
  // repeat the earliest ones. The duplicates have to be merged with a learnt order as well.
  for (int i = 0; i < 40'000; ++i) ids.push_back("id:" + std::to_string((i * 7919) % 30'011));
  std::vector<std::string> reversed(ids.rbegin(), ids.rend());
  std::vector<std::string> other = ids;
  // Same length with a single id changed, so comparing the sizes alone would not reveal that the
  // learnt order no longer fits.
  other[123] = "id:new";
  std::vector<std::string> fewer(ids.begin(), ids.end() - 1);
  const std::vector<std::string> none;

  // Declared outside the loop on purpose: each run starts from what the run before it left behind,
  // so the sequence of the runs is part of the test.
  CanonicalOrder order;
  // The pairs point at the lists instead of copying them, so the lists must outlive the loop.
  const std::pair<const std::vector<std::string>*, uint32_t> runs[] = {
      {&none, 1}, {&ids, 1}, {&ids, 5}, {&reversed, 1}, {&reversed, 2}, {&other, 1},
      {&ids, 9},  {&fewer, 1}, {&fewer, 3}, {&none, 1}, {&none, 2}};
  for (const auto& [list, line] : runs) {
    Graph alone = map_of(*list, line);
    alone.canonicalize();
    Graph learnt = map_of(*list, line);
    learnt.canonicalize(order);
    EXPECT_EQ(learnt, alone) << list->size() << " ids, line " << line;
  }
}

TEST(Canonical, IsIdempotent) {
  Graph g = Graph::make("t");
  g.nodes = {node("b"), node("a"), node("b", "again")};
  const Evidence e1 = ev("a.ts", 2), e2 = ev("a.ts", 1);
  // Both edges get the same id from equal inputs and merge, while their evidence overlaps in e1.
  // The first pass has merging and de-duplication to do, and the second must find nothing left.
  g.edges = {edge(edge_id("a", "b", EdgeType::calls, std::nullopt), {e1}),
             edge(edge_id("a", "b", EdgeType::calls, std::nullopt), {e2, e1}), edge("0", {e1, e2})};
  g.unresolved = {{"k", "d", e1}, {"k", "d", e2}, {"k", "d", e1}};
  g.findings = {finding("r@1", "x", e1), finding("r@1", "y", e2), finding("r@1", "x", e1)};
  g.canonicalize();
  const Graph once = g;
  g.canonicalize();
  EXPECT_EQ(g, once);
}

}  // namespace
}  // namespace tiravelon
