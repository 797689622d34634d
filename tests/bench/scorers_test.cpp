// The dedicated scorers on small synthetic maps, each beside the oracle files it reads.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "bench/bench.hpp"
#include "support.hpp"

namespace tiravelon::bench {
namespace {

using testing::at;
using testing::edge;
using testing::node;
using testing::Scratch;

// Formats one oracle record and ends it with a newline, so that several calls can be added
// together into a JSONL file. The doubled braces are fmt's escape for literal ones. The arguments
// go in unescaped: a quote or a backslash in an id would make the record invalid JSON.
std::string link(std::string_view type, std::string_view source, std::string_view target) {
  return fmt::format(R"({{"type":"{}","source":"{}","target":"{}"}})", type, source, target) + "\n";
}

/// The counts of a row, for one comparison per row.
struct Counts {
  // The tests fill this struct by position, so the order of the fields gives the numbers in
  // Counts{4, 4, 2, 2, 0, 0.5} their meaning. Swapping two of the integers would still compile and
  // would silently change what is checked.
  uint64_t annotated, predicted, true_positives, false_positives, abstained;
  std::optional<double> precision;
  // Precision is compared exactly, without a tolerance: an expected 2.0 / 3.0 has to be the same
  // double as the scorer's own result. An empty precision equals only another empty one, which
  // keeps "nothing to judge" apart from 0.0.
  friend bool operator==(const Counts&, const Counts&) = default;
};
// Leaves out recall, recall_interval, truth, closed and verdict, so a test that depends on one of
// them has to check it separately.
Counts counts(const Score& s) {
  return {s.annotated, s.predicted, s.true_positives, s.false_positives, s.abstained, s.precision};
}
// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Counts. Without it a failed comparison would show the struct as raw bytes.
void PrintTo(const Counts& c, std::ostream* os) {
  *os << fmt::format("{{{}, {}, {}, {}, {}, {}}}", c.annotated, c.predicted, c.true_positives, c.false_positives,
                     c.abstained, c.precision ? std::to_string(*c.precision) : "none");
}

// Both rows judge claims already made by the map. An orphan file is refuted by an import that
// reaches it, and an unused package by a record that the same unit imports it.
TEST(Verdicts, OrphansAndUnusedPackagesJudgedByTheImportOracle) {
  Graph g;
  for (const char* id : {"file:r:web/a.ts", "file:r:web/b.d.ts", "file:r:web/c.py", "file:r:web/d.mjs", "file:r:x.d"}) {
    g.nodes.push_back(node(id));
    g.nodes.back().attrs["orphan"] = true;
  }
  g.nodes.push_back(node("file:r:web/e.ts"));  // not an orphan
  g.nodes.push_back(node("pkg:npm:left-pad", NodeType::package, "left-pad"));
  g.nodes.push_back(node("pkg:npm:chalk", NodeType::package, "chalk"));
  g.nodes.push_back(node("pkg:pypi:requests", NodeType::package, "requests"));
  g.nodes.push_back(node("unit:r:lib", NodeType::unit, "lib"));
  // Adds a dependency of unit:r:web that the map claims is unused. The source is fixed, so whether
  // a claim holds depends on what the oracle says about web, not about other units.
  auto unused = [&](std::string target) {
    g.edges.push_back(edge(EdgeType::depends_on, "unit:r:web", std::move(target)));
    g.edges.back().attrs["unused"] = false;  // the key counts, not its value
  };
  unused("pkg:npm:left-pad");   // the oracle shows web using it: refuted
  unused("pkg:npm:chalk");      // used by another unit only: upheld
  unused("pkg:pypi:requests");  // not a JavaScript package: not judged
  unused("pkg:npm:ghost");      // no such node: not judged
  unused("unit:r:lib");         // a workspace unit: judged, upheld

  Scratch c;
  EXPECT_TRUE(verdicts(g, c.path, "s")->empty());  // no oracle, no row

  c.write("oracle/s.code.meta.json", R"({"tools": ["tsc 5.4", "knip"]})");
  // The import refutes the orphan mark of a.ts, its target. The two package records differ in
  // their unit: left-pad is used by web itself, while chalk is used by api, which says nothing
  // against web's claim.
  c.write("oracle/s.code.jsonl", link("imports", "file:r:web/e.ts", "file:r:web/a.ts") +
                                     R"({"type":"imported_package","unit":"unit:r:web","package":"left-pad"})" "\n"
                                     R"({"type":"imported_package","unit":"unit:r:api","package":"chalk"})" "\n");
  auto rows = verdicts(g, c.path, "s");
  ASSERT_TRUE(rows) << rows.error().display();
  ASSERT_EQ(rows->size(), 2u);
  const Score& orphans = rows->at("orphelin (verdict)");
  // Three of the five marked files are judged. The import into a.ts makes one claim false and two
  // stand, so precision is 2/3.
  EXPECT_EQ(counts(orphans), (Counts{0, 3, 2, 1, 0, 2.0 / 3.0}));
  EXPECT_TRUE(orphans.verdict);
  EXPECT_TRUE(orphans.closed);
  // The oracle gives no list of expected orphans, so annotated is 0 and the recall interval is
  // fixed at zero rather than left open as (0, 1).
  EXPECT_EQ(orphans.recall_interval, std::pair(0.0, 0.0));
  EXPECT_EQ(orphans.truth, "oracle (tsc 5.4, knip)");
  // The judged claims are left-pad (false), chalk and the unit lib (both true); requests and ghost
  // add nothing to predicted.
  EXPECT_EQ(counts(rows->at("paquet non importé (verdict)")), (Counts{0, 3, 2, 1, 0, 2.0 / 3.0}));

  // A record of the wrong shape has to fail the whole call. Skipping it would drop evidence
  // against a claim and raise the precision unnoticed.
  c.write("oracle/s.code.jsonl", "{\"source\": 1}\n");
  EXPECT_FALSE(verdicts(g, c.path, "s"));
}

TEST(HttpScore, CoveredUnitsRoutesInCanonicalFormWithOptionalParts) {
  Graph g;
  // Adds the endpoint node together with the exposes edge that leads to it. The unit must start
  // with "unit:", since substr(5) cuts that prefix: "unit:r:api" gives an id such as
  // "endpoint:r:api:http:GET /orders".
  auto endpoint = [&](std::string unit, std::string name, std::string protocol = "http") {
    const std::string id = "endpoint:" + unit.substr(5) + ":" + protocol + ":" + name;
    g.nodes.push_back(node(id, NodeType::endpoint, name));
    g.edges.push_back(edge(EdgeType::exposes, unit, id));
  };
  endpoint("unit:r:api", "GET /orders/{id:int}");    // matches the oracle's /orders/{id}/
  endpoint("unit:r:api", "GET /orders/{*rest}");     // same canonical form as {rest}
  endpoint("unit:r:api", "GET /items[/{page}]");     // two routes, one of them listed
  endpoint("unit:r:api", "Invoices/Get", "grpc");    // not HTTP
  endpoint("unit:r:other", "GET /health");           // unit not covered
  g.edges.push_back(edge(EdgeType::exposes, "unit:r:api", "endpoint:r:api:http:GET /ghost"));  // no node

  Scratch c;
  // The result has two layers: the outer one holds an error, the inner one is empty when there is
  // no oracle to compare with. The star opens the outer layer only.
  EXPECT_EQ(*http_score(g, c.path, "s"), std::nullopt);
  // The first two records differ in type and in the final slash but name one route, so these five
  // lines make four expected routes.
  c.write("oracle/s.openapi.jsonl", link("exposes", "unit:r:api", "GET /orders/{id}/") +
                                        link("route", "unit:r:api", "GET /orders/{id}") +
                                        link("exposes", "unit:r:api", "GET /items") +
                                        link("exposes", "unit:r:api", "POST /orders") +
                                        link("exposes", "unit:r:other", "GET /health"));
  // The lines alone are not enough: without the meta file the scorer cannot know which units are
  // covered, and it reports an error instead of an empty result.
  auto missing_meta = http_score(g, c.path, "s");
  ASSERT_FALSE(missing_meta);
  c.write("oracle/s.openapi.meta.json", R"({"covered": ["unit:r:api"], "tools": ["fastapi"]})");
  // A second oracle with an empty line file still takes part through its meta file. It covers the
  // same unit, which is counted once, while its tool name is listed again in the truth text.
  c.write("oracle/s.django.jsonl", "");
  c.write("oracle/s.django.meta.json", R"({"covered": ["unit:r:api"], "tools": ["fastapi"]})");
  auto r = http_score(g, c.path, "s");
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_TRUE(*r);
  // Truth: orders/{id}, items, POST orders, other's health; predicted: orders/{id}, orders/{rest},
  // items, items/{page}.
  EXPECT_EQ(counts((*r)->score), (Counts{4, 4, 2, 2, 0, 0.5}));
  EXPECT_EQ((*r)->score.recall, 0.5);
  EXPECT_EQ((*r)->score.truth, "oracle (fastapi, fastapi, table de routes du framework ; 1 unité(s))");
  EXPECT_EQ((*r)->covered, std::set<std::string>{"unit:r:api"});

  // With no covered unit there is nothing to judge, so the result is empty even though both line
  // files exist.
  c.write("oracle/s.openapi.meta.json", R"({"covered": []})");
  c.write("oracle/s.django.meta.json", R"({"covered": []})");
  EXPECT_EQ(*http_score(g, c.path, "s"), std::nullopt);
  // An absent covered list is an error, unlike the empty list just above, which is a valid answer.
  c.write("oracle/s.django.meta.json", R"({"tools": []})");
  auto no_covered = http_score(g, c.path, "s");
  ASSERT_FALSE(no_covered);
  EXPECT_TRUE(no_covered.error().display().starts_with("missing field `covered`"));
}

// The source file of an edge is replaced by its parent before pairs are compared, so two files of
// one unit calling the same method make one pair. A file without a parent gives no pair.
TEST(ClientScores, OneRowPerRuleAsContainerToTargetPairs) {
  Graph g;
  g.nodes = {node("file:r:api/a.go", NodeType::file, "a.go", "unit:r:api"),
             node("file:r:api/b.go", NodeType::file, "b.go", "unit:r:api"),
             node("file:r:loose.go", NodeType::file, "loose.go")};
  const std::string m1 = "endpoint:r:bill:grpc:Invoices/Get", m2 = "endpoint:r:bill:grpc:Invoices/List";
  // For rule grpc.client-stub@1 two pairs remain: unit:r:api to m1, from a.go and b.go together,
  // and unit:r:api to m2, from the uses edge of b.go.
  g.edges = {edge(EdgeType::calls, "file:r:api/a.go", m1, "grpc.client-stub@1"),
             edge(EdgeType::calls, "file:r:api/b.go", m1, "grpc.client-stub@1"),  // same pair
             edge(EdgeType::uses, "file:r:api/b.go", m2, "grpc.client-stub@1"),   // type not tested
             edge(EdgeType::calls, "file:r:loose.go", m2, "grpc.client-stub@1"),  // no parent
             edge(EdgeType::calls, "file:r:api/a.go", m2, "grpc.client-stub@2"),  // other version
             edge(EdgeType::calls, "file:r:api/a.go", "endpoint:r:bill:http:GET /x", "http.route-match@1")};
  Scratch c;
  auto plain = client_scores(g, c.path, "s");
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->size(), 2u);
  // Without an oracle the row still reports how many pairs were predicted, but precision stays
  // empty, because 0.0 would read as a measured failure.
  EXPECT_EQ(counts(plain->at("calls (méthode gRPC)")), (Counts{0, 2, 0, 0, 0, std::nullopt}));
  const Score& http = plain->at("calls (route HTTP)");
  EXPECT_EQ(counts(http), (Counts{0, 1, 0, 0, 0, std::nullopt}));
  EXPECT_EQ(http.truth, "aucune (pas encore d'oracle indépendant)");
  // The interval (0, 1) says that recall could be anything, in contrast to the (0, 0) of verdict
  // rows.
  EXPECT_EQ(http.recall_interval, std::pair(0.0, 1.0));
  EXPECT_FALSE(http.closed);

  // One expected pair agrees with the map; the other has the right method but comes from
  // unit:r:web, so it matches nothing. That gives 2 expected, 2 predicted, 1 true and precision
  // 1/2.
  c.write("oracle/s.clientcalls.jsonl", link("calls", "unit:r:api", m1) + link("calls", "unit:r:web", m2));
  auto measured = client_scores(g, c.path, "s");
  ASSERT_TRUE(measured);
  const Score& grpc = measured->at("calls (méthode gRPC)");
  // The call to List is not in the spans: precision drops, false positives stay 0.
  EXPECT_EQ(counts(grpc), (Counts{2, 2, 1, 0, 0, 0.5}));
  EXPECT_EQ(grpc.truth, "oracle d'exécution (OpenTelemetry, spans client gRPC)");

  // Records may be written as arrays in field order, but then all three elements are required;
  // this one has a single element.
  c.write("oracle/s.clientcalls.jsonl", "[\"calls\"]\n");
  auto bad = client_scores(g, c.path, "s");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().display().find("struct OracleLink with 3 elements"), std::string::npos);
}

// A link is compared as unit plus database name, where the name is taken from the resource node
// and not from its id. Only the database part is lowered; unit ids keep their case.
TEST(DbScore, DatabaseNamesCompareInLowerCase) {
  Graph g;
  g.nodes = {node("resource:r:ledger", NodeType::resource, "Ledger"),
             node("resource:r:ledger2", NodeType::resource, "LEDGER"),
             node("resource:r:audit", NodeType::resource, "Audit")};
  // The first two edges reach different nodes, Ledger and LEDGER, which become one predicted link.
  // The second link is Audit. The edge to resource:r:gone has no node to take a name from, and the
  // last edge belongs to another rule, so neither counts.
  g.edges = {edge(EdgeType::uses, "unit:r:app", "resource:r:ledger", "dotnet.connection-string@1"),
             edge(EdgeType::calls, "unit:r:app", "resource:r:ledger2", "dotnet.connection-string@1"),
             edge(EdgeType::uses, "unit:r:app", "resource:r:audit", "dotnet.connection-string@1"),
             edge(EdgeType::uses, "unit:r:app", "resource:r:gone", "dotnet.connection-string@1"),
             edge(EdgeType::uses, "unit:r:app", "resource:r:audit", "compose.env-host@1")};
  Scratch c;
  EXPECT_EQ(*db_score(g, c.path, "s"), std::nullopt);
  // Extra keys such as x are ignored, and the object and array forms can be mixed in one file. The
  // second record writes the unit as unit:r:APP, so it does not confirm the Audit link of
  // unit:r:app.
  c.write("oracle/s.db.jsonl", R"({"source":"unit:r:app","database":"ledger","x":1})" "\n"
                               R"(["unit:r:APP","audit"])" "\n");
  auto r = db_score(g, c.path, "s");
  ASSERT_TRUE(r) << r.error().display();
  // The ledger link is true and the audit link is false, so precision is 1/2.
  EXPECT_EQ(counts(**r), (Counts{2, 2, 1, 1, 0, 0.5}));
  EXPECT_EQ((*r)->truth, "oracle (Microsoft.Data.SqlClient, chaînes de connexion des .config)");
  c.write("oracle/s.db.jsonl", R"(["unit:r:app"])" "\n");
  auto bad = db_score(g, c.path, "s");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().display().find("struct DbLink with 2 elements"), std::string::npos);
}

// An edge absent from the oracle counts as abstained, not false, when the compiler could not bind
// the position it cites. Such positions are keyed by file, line and column together.
TEST(CsharpScore, UnboundPositionsAbstain) {
  Graph g;
  const std::string rule = "csharp.name-lookup@1";
  // The oracle also lists 3:5 of A.cs as unbound, yet this edge counts as true: a confirmed link
  // is settled before abstention is considered. Repeated edges to B.cs are counted separately, not
  // merged.
  g.edges = {edge(EdgeType::imports, "file:r:A.cs", "file:r:B.cs", rule, {at("A.cs", 3, 5)}),       // true
             edge(EdgeType::imports, "file:r:A.cs", "file:r:B.cs", rule, {}),                       // true again
             edge(EdgeType::imports, "file:r:A.cs", "file:r:C.cs", rule, {at("A.cs", 4, 1)}),       // abstained
             edge(EdgeType::imports, "file:r:A.cs", "file:r:D.cs", rule, {at("A.cs", 9, 9), at("A.cs", 4, 1)}),
             edge(EdgeType::imports, "file:r:E.cs", "file:r:C.cs", rule, {at("E.cs", 4, 1)}),       // other file
             edge(EdgeType::imports, "file:r:A.cs", "file:r:F.cs", rule, {}),                       // no evidence
             edge(EdgeType::imports, "file:r:A.cs", "file:r:G.cs", "csharp.using@1", {})};
  Scratch c;
  EXPECT_EQ(*csharp_score(g, c.path, "s"), std::nullopt);
  // The repeated record for B.cs is merged, leaving two expected links, to B.cs and to H.cs.
  c.write("oracle/s.cs.jsonl", link("imports", "file:r:A.cs", "file:r:B.cs") +
                                   link("imports", "file:r:A.cs", "file:r:B.cs") +
                                   link("imports", "file:r:A.cs", "file:r:H.cs") +
                                   R"({"type":"unbound_member","source":"file:r:A.cs","line":4,"column":1})" "\n"
                                   R"({"type":"unbound_member","source":"file:r:A.cs","line":3,"column":5})" "\n");
  auto no_meta = csharp_score(g, c.path, "s");
  ASSERT_FALSE(no_meta);  // a line file without its meta file is an error, not an absent oracle
  c.write("oracle/s.cs.meta.json", R"({"tools": ["Roslyn 4.9"]})");
  auto r = csharp_score(g, c.path, "s");
  ASSERT_TRUE(r) << r.error().display();
  // Six edges carry the rule: two true (both to B.cs), one abstained (C.cs from A.cs) and three
  // false (D.cs, C.cs from E.cs, F.cs). Abstentions are left out of the precision, which is 2 / (2
  // + 3) = 0.4.
  EXPECT_EQ(counts(**r), (Counts{2, 6, 2, 3, 1, 0.4}));
  EXPECT_EQ((*r)->recall, 1.0);
  EXPECT_EQ((*r)->truth, "oracle (Roslyn 4.9, fichiers C# des projets)");

  // Positions must be whole numbers, so a fractional line is refused with an error, not rounded.
  c.write("oracle/s.cs.jsonl", R"({"type":"unbound_member","source":"x","line":1.5})" "\n");
  auto bad = csharp_score(g, c.path, "s");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().display().starts_with("invalid type: floating point `1.5`, expected u32"));
}

// A detection is a place, meaning the edge's source file and a line, and it belongs to a family of
// rules. Families of a covered language are measured against the oracle; the remaining rules are
// listed one by one as not measured.
TEST(FlowScores, MeasuredPerCoveredLanguageAndFamily) {
  Graph g;
  g.nodes = {node("file:r:app/db.py"), node("file:r:app/io.py"), node("unit:r:app", NodeType::unit)};
  // The flow attribute is what makes a uses edge a data flow. The optional detectors run in
  // parallel with the evidence: detector i found citation i, and a citation beyond the end of that
  // list falls back to the edge's own rule.
  auto flow = [&](std::string source, std::string rule, std::vector<Evidence> evidence,
                  std::vector<std::string> detectors = {}) {
    g.edges.push_back(edge(EdgeType::uses, std::move(source), "resource:r:x", std::move(rule), std::move(evidence)));
    g.edges.back().attrs["flow"] = "sql";
    if (!detectors.empty()) g.edges.back().attrs["detected_by"] = detectors;
  };
  flow("file:r:app/db.py", "python.sql@1", {at("db.py", 10), at("db.py", 20)});
  flow("file:r:app/db.py", "python.nosql@1", {at("db.py", 10)});  // same place, same family: once
  flow("file:r:app/io.py", "python.file@1", {at("io.py", 5), at("io.py", 6), at("io.py", 7)},
       {"python.file@1", "js.orm@1"});                             // 5 file, 6 orm, 7 the edge's rule
  flow("file:r:app/io.py", "python.http@1", {at("io.py", 30)});
  flow("file:r:app/io.py", "flow.unit-database@1", {at("io.py", 40)});
  g.edges.push_back(edge(EdgeType::uses, "file:r:app/io.py", "resource:r:y", "python.sql@1", {at("io.py", 50)}));

  Scratch c;
  auto none = flow_scores(g, c.path, "s");
  ASSERT_TRUE(none);
  std::vector<std::string> labels;
  for (const auto& [label, s] : *none) {
    labels.push_back(label);
    EXPECT_EQ(s.truth, "aucune (pas encore d'oracle indépendant)");
  }
  // With no oracle there is one row per rule, sorted by name. js.orm@1 appears although no edge
  // has it as its rule: it comes from the list of detectors.
  EXPECT_EQ(labels, (std::vector<std::string>{"flux flow.unit-database@1 (non mesurée)", "flux js.orm@1 (non mesurée)",
                                              "flux python.file@1 (non mesurée)", "flux python.http@1 (non mesurée)",
                                              "flux python.nosql@1 (non mesurée)", "flux python.sql@1 (non mesurée)"}));

  // Builds one call site as the oracle records it. The language is always python here, the one
  // language the file declares as covered.
  auto site = [](std::string_view source, int line, std::string_view kind, std::string_view callee) {
    return fmt::format(R"({{"type":"site","language":"python","source":"{}","line":{},"kind":"{}","callee":"{}"}})",
                       source, line, kind, callee) + "\n";
  };
  c.write("oracle/s.flows.jsonl",
          R"({"type":"covered","language":"python"})" "\n" + site("file:r:app/db.py", 10, "database.sql", "execute") +
              site("file:r:app/db.py", 11, "database", "execute") +        // missed
              site("file:r:other.py", 12, "database", "execute") +         // not a file of the map
              site("file:r:app/io.py", 5, "file", "open") + site("file:r:app/io.py", 7, "file.write", "dump") +
              site("file:r:app/io.py", 9, "http", "get"));
  // For this oracle an empty object is enough as meta data; the truth text checked below does not
  // depend on a tools list.
  c.write("oracle/s.flows.meta.json", "{}");
  auto r = flow_scores(g, c.path, "s");
  ASSERT_TRUE(r) << r.error().display();
  // Three measured Python families come first, then the two rules that no covered family takes in.
  ASSERT_EQ(r->size(), 5u);
  EXPECT_EQ((*r)[0].first, "flux Python : requête base de données par pilote (SQL, NoSQL)");
  EXPECT_EQ(counts((*r)[0].second), (Counts{2, 2, 1, 1, 0, 0.5}));
  EXPECT_EQ((*r)[0].second.recall, 0.5);
  EXPECT_EQ((*r)[0].second.truth, "oracle (CodeQL, concepts de la bibliothèque standard)");
  // 5 and 7 confirmed; only 5 is expected (dump is no file callee).
  EXPECT_EQ((*r)[1].first, "flux Python : accès fichier");
  EXPECT_EQ(counts((*r)[1].second), (Counts{1, 2, 2, 0, 0, 1.0}));
  EXPECT_EQ((*r)[2].first, "flux Python : appel d'API tierce (URL écrite)");
  EXPECT_EQ(counts((*r)[2].second), (Counts{0, 1, 0, 1, 0, 0.0}));
  EXPECT_TRUE((*r)[2].second.verdict);
  EXPECT_EQ((*r)[2].second.recall_interval, std::pair(0.0, 0.0));
  EXPECT_EQ((*r)[3].first, "flux flow.unit-database@1 (non mesurée)");
  EXPECT_EQ((*r)[4].first, "flux js.orm@1 (non mesurée)");

  c.write("oracle/s.flows.jsonl", R"({"language":"python"})" "\n");
  auto bad = flow_scores(g, c.path, "s");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().display().starts_with("missing field `type`"));
}

TEST(SmellScores, LinterRowsOverCoveredFilesThenCountedRules) {
  Graph g;
  // All findings cite the same evidence path, x, so the matches below have to come from the
  // subject and the line.
  auto finding = [&](std::string rule, std::string subject, uint32_t line) {
    Finding f;
    f.rule = std::move(rule);
    f.subject = std::move(subject);
    f.evidence = at("x", line);
    g.findings.push_back(std::move(f));
  };
  finding("csharp.empty-catch@1", "file:r:A.cs", 10);  // true
  finding("csharp.empty-catch@1", "file:r:A.cs", 10);  // the same place: once
  finding("csharp.empty-catch@1", "file:r:A.cs", 20);  // unbound: abstained
  finding("csharp.empty-catch@1", "file:r:A.cs", 30);  // false
  finding("csharp.empty-catch@1", "file:r:Z.cs", 30);  // file not analysed
  finding("python.empty-except@1", "file:r:a.py", 3);
  finding("go.io-in-loop@1", "file:r:z.go", 1);
  finding("go.io-in-loop@1", "file:r:z.go", 1);

  Scratch c;
  auto only_counted = smell_scores(g, c.path, "s");
  ASSERT_TRUE(only_counted);
  ASSERT_EQ(only_counted->size(), 1u);
  EXPECT_EQ((*only_counted)[0].first, "goulet Go : appel base/réseau dans une boucle");
  // Counted rules have no oracle and do not merge repeats, so two findings at one place give 2.
  // The C# and Python findings get no row at all until a linter oracle exists.
  EXPECT_EQ((*only_counted)[0].second.predicted, 2u);
  EXPECT_FALSE((*only_counted)[0].second.closed);

  // B.cs is listed twice but counts once, as C# and not as Python. The truth texts below therefore
  // speak of two C# files and one Python file.
  c.write("oracle/s.lint.jsonl", R"({"type":"covered","source":"file:r:A.cs"})" "\n"
                                 R"({"type":"covered","source":"file:r:B.cs","language":"python"})" "\n"
                                 R"({"type":"covered","source":"file:r:B.cs","language":""})" "\n"
                                 R"({"type":"covered","source":"file:r:a.py","language":"python"})" "\n"
                                 R"({"type":"finding","source":"file:r:A.cs","rule":"S108","line":10})" "\n"
                                 R"({"type":"finding","source":"file:r:A.cs","rule":"S108","line":20})" "\n"
                                 R"({"type":"finding","source":"file:r:A.cs","rule":"S108","line":40})" "\n"
                                 R"({"type":"unbound_member","source":"file:r:A.cs","line":20})" "\n"
                                 R"({"type":"finding","source":"file:r:b.py","rule":"ruff:S608","line":2})" "\n");
  c.write("oracle/s.lint.meta.json", R"({"tools": ["sonar-csharp 9.2", "ruff 0.4"]})");
  auto r = smell_scores(g, c.path, "s");
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->size(), 4u);
  EXPECT_EQ((*r)[0].first, "anti-pattern : catch vide (S108)");
  EXPECT_EQ(counts((*r)[0].second), (Counts{2, 3, 1, 1, 1, 0.5}));
  EXPECT_EQ((*r)[0].second.truth, "oracle (sonar-csharp 9.2, 2 fichiers C# compilés)");
  EXPECT_EQ((*r)[1].first, "anti-pattern Python : SQL construit à l'exécution (ruff S608)");
  // An expected finding with no prediction leaves precision empty. In the S110 row below, one
  // prediction that proves wrong gives 0.0 instead.
  EXPECT_EQ(counts((*r)[1].second), (Counts{1, 0, 0, 0, 0, std::nullopt}));
  EXPECT_EQ((*r)[2].first, "anti-pattern Python : except qui ne fait que pass (ruff S110)");
  EXPECT_EQ(counts((*r)[2].second), (Counts{0, 1, 0, 1, 0, 0.0}));
  EXPECT_EQ((*r)[2].second.truth, "oracle (ruff 0.4, 1 fichiers Python analysés)");
  EXPECT_EQ((*r)[3].first, "goulet Go : appel base/réseau dans une boucle");

  // The line file remains, so the missing meta file is an error and the scorer does not fall back
  // to the counted row alone.
  std::filesystem::remove(c.path / "oracle/s.lint.meta.json");
  EXPECT_FALSE(smell_scores(g, c.path, "s"));
}

// What is counted is the citation, not the edge: a citation is confirmed when the cited line of
// the file on disk holds a text from the edge's via list.
TEST(InfraAnchor, CitationsReReadFromTheCheckout) {
  Scratch c;
  c.write("deploy/api.yaml", "image: api\r\n  build: ./api\n");
  c.write("Dockerfile", "FROM x\nCOPY web /app\n");
  Graph g;
  // A null via leaves the attribute off the edge; other values are stored as given, which lets a
  // case pass something that is not an array.
  auto deploys = [&](std::vector<Evidence> evidence, nlohmann::json via) {
    g.edges.push_back(edge(EdgeType::deploys, "file:r:f", "unit:r:u", "ci.path@1", std::move(evidence)));
    if (!via.is_null()) g.edges.back().attrs["via"] = std::move(via);
  };
  EXPECT_EQ(infra_anchor(g, c.path), std::nullopt);
  deploys({}, nlohmann::json::array({"api"}));
  EXPECT_EQ(infra_anchor(g, c.path), std::nullopt);  // no citation, no row

  deploys({at("deploy/api.yaml", 1), at("deploy/api.yaml", 0), at("deploy/api.yaml", 2), at("deploy/api.yaml", 3)},
          nlohmann::json::array({1, "api"}));            // line 3 is past the end
  deploys({at("Dockerfile", 2)}, nlohmann::json::array({"/app\r", "COPY web"}));
  deploys({at("Dockerfile", 1)}, "web");                 // not an array: confirms nothing
  // An empty text is found in every line: it confirms nothing, not even a citation of a missing
  // file or of a line past the end.
  deploys({at("missing.yaml", 1), at("Dockerfile", 9)}, nlohmann::json::array({""}));
  const auto row = infra_anchor(g, c.path);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->first, "infra reliée au code (preuve relue)");
  EXPECT_EQ(counts(row->second), (Counts{0, 8, 4, 4, 0, 0.5}));
  EXPECT_TRUE(row->second.verdict);
  EXPECT_EQ(row->second.recall_interval, std::pair(0.0, 0.0));
  EXPECT_EQ(row->second.truth, "relecture automatique de la ligne citée");
}

}  // namespace
}  // namespace tiravelon::bench
