// The map's JSON text: both written forms byte for byte, the record writers other documents
// reuse, and what the reader accepts and refuses (with the place where it stopped).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/map_file.hpp"

namespace tiravelon {
namespace {

using json = nlohmann::json;

// The reference for the indented form of a map with nothing in it. An empty list stays on one line
// as [], the "findings" key is left out when there are none, and the text ends with a newline.
constexpr std::string_view EMPTY_PRETTY =
    "{\n"
    "  \"schema\": \"tiravelon/graph@1\",\n"
    "  \"generator\": \"tiravelon 0.1.0\",\n"
    "  \"target\": \"\",\n"
    "  \"nodes\": [],\n"
    "  \"edges\": [],\n"
    "  \"unresolved\": []\n"
    "}\n";
// The same map without whitespace and without a final newline. The reading tests use it too, and
// Refusals counts on its length of 110 characters: with " x" added, the x stands at column 112.
constexpr std::string_view EMPTY_COMPACT =
    R"({"schema":"tiravelon/graph@1","generator":"tiravelon 0.1.0","target":"","nodes":[],"edges":[],"unresolved":[]})";

// Repository, path and hash are fixed so that the tests vary only the commit and the place. A
// commit of nullopt leaves the "commit" key out of the written text, as SAMPLE_PRETTY shows for
// the unresolved item and the finding.
Evidence ev(std::optional<std::string> commit, uint32_t line, uint32_t column) {
  return Evidence{"repo:shop", std::move(commit), "src/a.ts", line, column, "h1"};
}

// One of each record, with and without their optional members.
Graph sample() {
  Graph g = Graph::make("shop");
  Node file{"file:shop:src/a.ts", NodeType::file, "a.ts", "unit:shop:.", {}};
  // The keys go in as b, A, a but are expected as A, a, b, which is byte order: 0x41, 0x61, 0x62.
  // The list value mixes a number, a text and a null to show how nested values are indented.
  file.attrs["b"] = 1;
  file.attrs["A"] = true;
  file.attrs["a"] = json::array({1, "x", nullptr});
  g.nodes.push_back(file);
  // With no parent and no attributes, this node must be written with only id, type and name;
  // neither "parent": null nor "attrs": {} may appear.
  g.nodes.push_back(Node{"repo:shop", NodeType::repo, "shop", std::nullopt, {}});

  Edge imports;
  imports.id = "0123456789abcdef";
  imports.type = EdgeType::imports;
  imports.source = "file:shop:src/a.ts";
  imports.target = "file:shop:src/b.ts";
  imports.provenance = Provenance::resolu;
  imports.rule = "code.import@1";
  imports.confidence = Confidence::haute;
  imports.attrs["n"] = 2.5;
  imports.evidence = {ev("abc", 3, 1)};
  g.edges.push_back(imports);
  // Only the four required fields are set. The expected text shows what the rest give: provenance
  // has a default, written "extrait", while rule, confidence and attrs disappear. The evidence
  // list is written even when empty, as [].
  Edge bare;
  bare.id = "fedcba9876543210";
  bare.type = EdgeType::calls;
  bare.source = "unit:shop:web";
  bare.target = "unit:shop:api";
  g.edges.push_back(bare);

  g.unresolved.push_back({"client-call", "fetch url", ev(std::nullopt, 9, 5)});
  // The message holds a newline, a tab, quotes and an accented letter, so escaping is also checked
  // inside a whole record. The empty attributes between confidence and evidence leave no key in
  // the text.
  g.findings.push_back(
      {"smell.x@1", "file:shop:src/a.ts", "Ligne\n\t\"é\"", Confidence::basse, {}, ev(std::nullopt, 2, 7)});
  return g;
}

// The brace right after the opening parenthesis and the line break before the closing one are part
// of the text: the pretty form starts without a blank line and ends with one newline. In a raw
// string, \n and \" in the message are the escapes themselves, two characters each.
constexpr std::string_view SAMPLE_PRETTY = R"({
  "schema": "tiravelon/graph@1",
  "generator": "tiravelon 0.1.0",
  "target": "shop",
  "nodes": [
    {
      "id": "file:shop:src/a.ts",
      "type": "file",
      "name": "a.ts",
      "parent": "unit:shop:.",
      "attrs": {
        "A": true,
        "a": [
          1,
          "x",
          null
        ],
        "b": 1
      }
    },
    {
      "id": "repo:shop",
      "type": "repo",
      "name": "shop"
    }
  ],
  "edges": [
    {
      "id": "0123456789abcdef",
      "type": "imports",
      "source": "file:shop:src/a.ts",
      "target": "file:shop:src/b.ts",
      "provenance": "resolu",
      "rule": "code.import@1",
      "confidence": "haute",
      "attrs": {
        "n": 2.5
      },
      "evidence": [
        {
          "repo": "repo:shop",
          "commit": "abc",
          "path": "src/a.ts",
          "line": 3,
          "column": 1,
          "hash": "h1"
        }
      ]
    },
    {
      "id": "fedcba9876543210",
      "type": "calls",
      "source": "unit:shop:web",
      "target": "unit:shop:api",
      "provenance": "extrait",
      "evidence": []
    }
  ],
  "unresolved": [
    {
      "kind": "client-call",
      "detail": "fetch url",
      "evidence": {
        "repo": "repo:shop",
        "path": "src/a.ts",
        "line": 9,
        "column": 5,
        "hash": "h1"
      }
    }
  ],
  "findings": [
    {
      "rule": "smell.x@1",
      "subject": "file:shop:src/a.ts",
      "message": "Ligne\n\t\"é\"",
      "confidence": "basse",
      "evidence": {
        "repo": "repo:shop",
        "path": "src/a.ts",
        "line": 2,
        "column": 7,
        "hash": "h1"
      }
    }
  ]
}
)";

// Must describe the same records as SAMPLE_PRETTY, in the same key order; a change to sample() has
// to be carried into both. Adjacent raw strings are joined with nothing between them, so the
// breaks here add no characters.
constexpr std::string_view SAMPLE_COMPACT =
    R"({"schema":"tiravelon/graph@1","generator":"tiravelon 0.1.0","target":"shop","nodes":[)"
    R"({"id":"file:shop:src/a.ts","type":"file","name":"a.ts","parent":"unit:shop:.","attrs":{"A":true,"a":[1,"x",null],"b":1}},)"
    R"({"id":"repo:shop","type":"repo","name":"shop"}],"edges":[)"
    R"({"id":"0123456789abcdef","type":"imports","source":"file:shop:src/a.ts","target":"file:shop:src/b.ts",)"
    R"("provenance":"resolu","rule":"code.import@1","confidence":"haute","attrs":{"n":2.5},)"
    R"("evidence":[{"repo":"repo:shop","commit":"abc","path":"src/a.ts","line":3,"column":1,"hash":"h1"}]},)"
    R"({"id":"fedcba9876543210","type":"calls","source":"unit:shop:web","target":"unit:shop:api",)"
    R"("provenance":"extrait","evidence":[]}],"unresolved":[)"
    R"({"kind":"client-call","detail":"fetch url","evidence":{"repo":"repo:shop","path":"src/a.ts","line":9,"column":5,"hash":"h1"}}],)"
    R"("findings":[{"rule":"smell.x@1","subject":"file:shop:src/a.ts","message":"Ligne\n\t\"é\"","confidence":"basse",)"
    R"("evidence":{"repo":"repo:shop","path":"src/a.ts","line":2,"column":7,"hash":"h1"}}]})";

TEST(MapFileWrite, EmptyMapInBothForms) {
  const Graph g = Graph::make("");
  EXPECT_EQ(g.to_json(), EMPTY_PRETTY);
  EXPECT_EQ(g.to_compact_json(), EMPTY_COMPACT);
}

TEST(MapFileWrite, EveryRecordInBothForms) {
  const Graph g = sample();
  EXPECT_EQ(g.to_json(), SAMPLE_PRETTY);
  EXPECT_EQ(g.to_compact_json(), SAMPLE_COMPACT);
}

TEST(MapFileWrite, StringEscaping) {
  struct Case {
    std::string in;
    std::string_view out;
  };
  // The text starting with a zero byte needs its explicit length of 4, since a plain literal would
  // end at that byte. The slash and U+007F are written as they are. The number of replacement
  // characters matters as well: the truncated \xC3 gives one, the three bytes of the encoded
  // surrogate give three.
  const Case cases[] = {
      {"\"\\", R"("\"\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
      {"a/b</script>", R"("a/b</script>")"},
      {"\x7f", "\"\x7f\""},
      {"é€😀", "\"é€😀\""},
      // Bytes that are no part of valid UTF-8 (a lone continuation, a truncated sequence, an encoded
      // surrogate, an overlong form) become U+FFFD, so the text stays valid UTF-8.
      {"a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_json_string(out, c.in);
    EXPECT_EQ(out, c.out);
  }
  // In longer texts, read eight bytes at a time, a byte to escape or check is found at every
  // place: it is written as it is alone, between the plain bytes around it.
  for (std::string special : {"\"", "\\", "\n", "\x1f", "\x7f", "é", "\x80", "/"}) {
    std::string alone;
    append_json_string(alone, special);
    // The filler is 17 bytes in total, two groups of eight and one more, so the special text
    // starts at each offset of both groups and also in the remainder. With at = 7, a two-byte "é"
    // lies across the border between the first and second group.
    for (size_t at = 0; at <= 17; ++at) {
      const std::string text = std::string(at, 'a') + special + std::string(17 - at, 'b');
      std::string out;
      append_json_string(out, text);
      // The special's own written form comes from the call above; cutting its first and last
      // character removes the quotes, so only the escaped content is placed between the a's and
      // b's.
      EXPECT_EQ(out, "\"" + std::string(at, 'a') + alone.substr(1, alone.size() - 2) + std::string(17 - at, 'b') + "\"")
          << at;
    }
  }
  // Every control character below U+0020 has exactly one written form.
  for (int c = 0; c < 0x20; ++c) {
    std::string out;
    append_json_string(out, std::string(1, static_cast<char>(c)));
    std::string_view named;
    switch (c) {
      case '\b': named = R"("\b")"; break;
      case '\t': named = R"("\t")"; break;
      case '\n': named = R"("\n")"; break;
      case '\f': named = R"("\f")"; break;
      case '\r': named = R"("\r")"; break;
    }
    if (named.empty()) {
      EXPECT_EQ(out, fmt::format("\"\\u{:04x}\"", c));
    } else {
      EXPECT_EQ(out, named);
    }
  }
}

TEST(MapFileWrite, NumberForms) {
  struct Case {
    json in;
    std::string_view out;
  };
  // A whole float keeps a fraction or an exponent (1.0, 1e+20), so that it is not read back as an
  // integer, and negative zero keeps its sign. The two integer limits need signed and unsigned
  // 64-bit handling. JSON has no form for NaN or infinity, so both become null.
  const Case cases[] = {
      {0, "0"},
      {-42, "-42"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<uint64_t>::max(), "18446744073709551615"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {100.0, "100.0"},
      {1e20, "1e+20"},
      {1e-7, "1e-07"},
      {123456789.125, "123456789.125"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_text(c.in, JsonLayout::compact), c.out) << c.out;

  // Every float form is valid JSON and reads back to the same value.
  for (double d : {0.1, 1.0 / 3.0, 2.5e-300, 6.02214076e23, 9007199254740993.0, -1.5}) {
    // The literal 9007199254740993.0 is 2^53 + 1, which a double cannot hold, so d is already
    // 9007199254740992 here. The comparison below is with that rounded value, not with the digits
    // in the source.
    const std::string text = json_text(d, JsonLayout::compact);
    const json back = json::parse(text);
    // The parser decides the type by the spelling: digits without a fraction or exponent would
    // come back as an integer. The value comparison alone would miss that, since get<double>
    // converts integers as well.
    ASSERT_TRUE(back.is_number_float()) << text;
    EXPECT_EQ(back.get<double>(), d) << text;
  }
}

TEST(MapFileWrite, ValuesMatchAStandardPrinter) {
  // Without floats or odd bytes, our layout is the common two-space one.
  const json v = json::parse(R"({"z":[],"b":{},"A":[1,[2,[]],{"k":"v/é\n"}],"a":{"x":null,"y":[true,false]}})");
  // The library's dump sorts object keys and adds no final newline, and json_text must do
  // likewise. The newline at the end of a whole map is therefore not json_text's work.
  EXPECT_EQ(json_text(v, JsonLayout::pretty), v.dump(2));
  EXPECT_EQ(json_text(v, JsonLayout::compact), v.dump());
}

TEST(MapFileWrite, AttributeKeysInByteOrderInBothForms) {
  Node n{"n", NodeType::file, "n", std::nullopt, {}};
  n.attrs["b"] = 1;
  n.attrs["A"] = 2;
  n.attrs["a"] = json::object({{"y", 1}, {"X", 2}});
  std::string compact;
  JsonWriter w(compact, JsonLayout::compact);
  write_node(w, n);
  // The order also holds inside a nested object: X (0x58) comes before y (0x79), although y was
  // given first.
  EXPECT_EQ(compact, R"({"id":"n","type":"file","name":"n","attrs":{"A":2,"a":{"X":2,"y":1},"b":1}})");

  std::string pretty;
  JsonWriter p(pretty, JsonLayout::pretty);
  write_node(p, n);
  // The quotes are part of the searched text, so "a" cannot match at the start of "attrs".
  EXPECT_LT(pretty.find("\"A\""), pretty.find("\"a\""));
  EXPECT_LT(pretty.find("\"a\""), pretty.find("\"b\""));
  EXPECT_LT(pretty.find("\"X\""), pretty.find("\"y\""));
}

TEST(MapFileWrite, DeepValuesNeedNoRecursion) {
  json v = json::array();
  // Each pass wraps the previous value in a new one-element list. Starting from [], 100000 passes
  // give 100001 levels, hence that many brackets on each side in the expected text. A writer
  // calling itself once per level would need as many stack frames.
  for (int i = 0; i < 100000; ++i) v = json::array({std::move(v)});
  const std::string text = json_text(v, JsonLayout::compact);
  EXPECT_EQ(text, std::string(100001, '[') + std::string(100001, ']'));
}

TEST(MapFileWrite, RecordWritersForOtherDocuments) {
  const Evidence e = ev("c1", 4, 2);
  const std::vector<Evidence> list = {e};
  // The finding is copied into the vector, so it outlives the temporary graph that sample()
  // returns.
  const std::vector<Finding> findings = {sample().findings[0]};

  std::string out;
  JsonWriter w(out, JsonLayout::compact);
  w.begin_object();
  write_evidence_list_member(w, list);
  write_findings_member(w, "findings_added", findings);
  // An empty list still gives its key with [] here. Leaving "findings" out of an empty map is thus
  // a rule of the map's writer and not of this function.
  write_findings_member(w, "findings_resolved", {});
  write_optional_evidence_member(w, &e);
  // A null pointer writes "evidence": null instead of leaving the key out. The key now stands
  // three times in this object: the writer does not look for repeats, so unique keys are up to the
  // caller.
  write_optional_evidence_member(w, nullptr);
  w.key("type");
  w.value(node_type_value(NodeType::package));
  w.end_object();
  EXPECT_EQ(out,
            R"({"evidence":[{"repo":"repo:shop","commit":"c1","path":"src/a.ts","line":4,"column":2,"hash":"h1"}],)"
            R"("findings_added":[{"rule":"smell.x@1","subject":"file:shop:src/a.ts","message":"Ligne\n\t\"é\"",)"
            R"("confidence":"basse","evidence":{"repo":"repo:shop","path":"src/a.ts","line":2,"column":7,"hash":"h1"}}],)"
            R"("findings_resolved":[],)"
            R"("evidence":{"repo":"repo:shop","commit":"c1","path":"src/a.ts","line":4,"column":2,"hash":"h1"},)"
            R"("evidence":null,"type":"package"})");

  // Pretty, continuing an object the caller opened itself at level 1.
  std::string pretty = "{\n  \"facts\": {\n    \"id\": \"x\"";
  // The last argument is the depth of the object being continued. At level 1 its members are
  // indented by four spaces and its closing brace by two, which matches the text already in the
  // buffer.
  JsonWriter p(pretty, JsonLayout::pretty, 1);
  // True says that the object already has a member, here "id". The writer then puts a comma before
  // the next one; without it the text would run from "x" straight into "evidence".
  p.resume_object(true);
  write_optional_evidence_member(p, nullptr);
  write_evidence_list_member(p, list);
  p.end_object();
  // The writer knows only the object it resumed. The outer brace was opened by hand, so it is
  // closed by hand.
  pretty.append("\n}");
  EXPECT_EQ(pretty, R"({
  "facts": {
    "id": "x",
    "evidence": null,
    "evidence": [
      {
        "repo": "repo:shop",
        "commit": "c1",
        "path": "src/a.ts",
        "line": 4,
        "column": 2,
        "hash": "h1"
      }
    ]
  }
})");
  EXPECT_EQ(node_type_value(NodeType::package), json("package"));
}

// --- reading ---------------------------------------------------------------------------------

Graph read_ok(std::string_view text) {
  auto g = read_graph(text);
  // This records a failure without stopping the test, together with the reader's message and the
  // whole input. The caller then goes on with an empty Graph, so a test that indexes into a list
  // should first assert its size.
  EXPECT_TRUE(g.has_value()) << (g ? "" : g.error().message) << "\n" << text;
  return g ? std::move(*g) : Graph{};
}

// A large map in the canonical order, its nodes and edges spread over many slices of the
// parallel writer.
Graph many(size_t count) {
  Graph g = Graph::make("shop");
  for (size_t i = 0; i < count; ++i) {
    // The zero padding makes the byte order of the ids equal to their numeric order; unpadded, f10
    // would sort before f2. The edge ids, 16 hex digits wide, are ordered for the same reason.
    Node n{fmt::format("file:shop:f{:06}.ts", i), NodeType::file, fmt::format("f{}.ts", i), "repo:shop", {}};
    n.attrs["bytes"] = i;
    g.nodes.push_back(std::move(n));
    Edge e;
    e.id = fmt::format("{:016x}", i);
    e.type = EdgeType::imports;
    // The node has already been moved into the list, so its id is read from there and no longer
    // from n.
    e.source = g.nodes.back().id;
    e.target = "file:shop:f000000.ts";
    e.attrs["n"] = 1;
    e.evidence = {ev("abc", static_cast<uint32_t>(i + 1), 1)};
    g.edges.push_back(std::move(e));
  }
  g.unresolved.push_back({"client-call", "fetch url", ev(std::nullopt, 9, 5)});
  return g;
}

// The text that reuses the last map's is the text written from scratch, byte for byte, whatever
// changed between the two maps, values written differently though the library holds them equal
// among them; and every span it gives is where its element lies.
TEST(MapFileWrite, CompactTextReusingTheLastMapsIsTheSame) {
  const Graph last = many(5000);
  CompactSpans last_spans;
  // Without an earlier map this writes everything from scratch and fills last_spans. Map, text and
  // spans belong together: the second call below needs all three from the same run.
  const std::string last_text = compact_json_reusing(last, last_spans);
  ASSERT_EQ(last_text, last.to_compact_json());

  Graph now = last;
  now.nodes[10].attrs["bytes"] = 11;                  // a value changed
  // The library compares 20 and 20.0 as equal, but they are written "20" and "20.0". Plain
  // equality would therefore reuse the old bytes and give a wrong text.
  now.nodes[20].attrs["bytes"] = 20.0;                // equal for the library, not in writing
  // The opposite case: the stored type changes from signed to unsigned while the text stays "1".
  // Reusing the old bytes or writing them anew must give the same result.
  now.edges[30].attrs["n"] = 1u;                      // the same text for any integer type
  now.edges[40].attrs["n"] = -0.0;
  now.edges[50].evidence[0].line = 99;                // the evidence moved
  // Every other field of a node or an edge, each changed on an element of its own.
  now.nodes[60].type = NodeType::unit;
  now.nodes[61].name = "renamed.ts";
  now.nodes[62].parent = std::nullopt;
  now.edges[70].type = EdgeType::uses;
  now.edges[71].source = "file:shop:f000001.ts";
  now.edges[72].target = "file:shop:f000002.ts";
  now.edges[73].provenance = Provenance::resolu;
  now.edges[74].rule = "some.rule@1";
  now.edges[75].confidence = Confidence::basse;
  now.edges[76].evidence[0].column = 7;
  now.edges[77].evidence[0].hash = "def";
  now.edges[78].evidence[0].path = "other.ts";
  now.edges[79].evidence[0].repo = "repo:other";
  now.edges[80].evidence[0].commit = "0123abc";
  now.edges[81].evidence.push_back(now.edges[81].evidence[0]);
  now.edges[82].attrs["m"] = 1;                       // an attribute added
  // The edge keeps one attribute with the value 1, so neither the number of attributes nor their
  // values show the change; only comparing the keys does.
  now.edges[83].attrs.erase("n");                     // one renamed, its value kept
  now.edges[83].attrs["o"] = 1;
  // From here on, old and new elements no longer share an index: new node 3000 is old node 3001.
  // Reuse has to survive such a shift.
  now.nodes.erase(now.nodes.begin() + 3000);          // removed
  now.edges.erase(now.edges.begin() + 3000);
  // Old node 4000 has moved to 3999 by the removal above, and the insertion pushes it back to
  // 4000. So only nodes 3000 to 3998 are shifted, and the map has 5000 nodes again. The new id
  // sorts after f003999.ts because "." comes before "a", which keeps the canonical order.
  now.nodes.insert(now.nodes.begin() + 3999, Node{"file:shop:f003999a.ts", NodeType::file, "x", std::nullopt, {}});
  CompactSpans spans;
  const std::string text = compact_json_reusing(now, spans, &last, last_text, &last_spans);
  EXPECT_EQ(text, now.to_compact_json());
  // The sizes are asserted first because the loops below index the spans by element number.
  ASSERT_EQ(spans.nodes.size(), now.nodes.size());
  ASSERT_EQ(spans.edges.size(), now.edges.size());
  // First and last node, two neighbours around 2048, the inserted node at 3999 and the one right
  // after it.
  for (size_t i : {size_t{0}, size_t{2047}, size_t{2048}, size_t{3999}, size_t{4000}, now.nodes.size() - 1}) {
    std::string alone;
    JsonWriter w(alone, JsonLayout::compact);
    write_node(w, now.nodes[i]);
    // A span is a pair of byte offsets, the second one past the end. It covers the element alone,
    // without the comma that separates it from its neighbour.
    EXPECT_EQ(text.substr(spans.nodes[i].first, spans.nodes[i].second - spans.nodes[i].first), alone) << i;
  }
  for (size_t i : {size_t{0}, size_t{2048}, now.edges.size() - 1}) {
    std::string alone;
    JsonWriter w(alone, JsonLayout::compact);
    write_edge(w, now.edges[i]);
    EXPECT_EQ(text.substr(spans.edges[i].first, spans.edges[i].second - spans.edges[i].first), alone) << i;
  }
  // And again over the text just made: its own spans hold.
  CompactSpans again;
  // With nothing changed between the two maps, the result must be the text itself. This would fail
  // if the spans filled by a reusing run were still those of the older text.
  EXPECT_EQ(compact_json_reusing(now, again, &now, text, &spans), text);
}

TEST(MapFileRead, BothWrittenFormsReadBackEqual) {
  for (const Graph& g : {sample(), Graph::make("")}) {
    EXPECT_EQ(read_ok(g.to_json()), g);
    EXPECT_EQ(read_ok(g.to_compact_json()), g);
    auto via_result = Graph::from_json(g.to_json());
    ASSERT_TRUE(via_result.has_value());
    EXPECT_EQ(*via_result, g);
  }
  // Floats stay floats and integers integers on the way back.
  Graph g = Graph::make("t");
  g.nodes.push_back(Node{"n", NodeType::topic, "n", std::nullopt,
                         {{"f", 1.0}, {"i", -3}, {"u", std::numeric_limits<uint64_t>::max()}, {"s", "é\u0001"}}});
  const Graph back = read_ok(g.to_json());
  EXPECT_TRUE(back.nodes[0].attrs.at("f").is_number_float());
  EXPECT_TRUE(back.nodes[0].attrs.at("i").is_number_integer());
  // The texts are compared and not only the maps, since the library treats 1 and 1.0 as equal and
  // a changed number type would go unnoticed.
  EXPECT_EQ(back.to_json(), g.to_json());
}

// A map around one unresolved item whose evidence member "line" holds `value`, alone on line 2.
std::string with_line_value(std::string_view value) {
  return fmt::format(
      "{{\"schema\":\"s\",\"generator\":\"g\",\"target\":\"\",\"nodes\":[],\"edges\":[],\"unresolved\":[{{\"kind\":"
      "\"k\",\"detail\":\"d\",\"evidence\":{{\"repo\":\"r\",\"path\":\"p\",\"line\":\n{}\n,\"column\":1,\"hash\":"
      "\"h\"}}}}]}}",
      value);
}

// A map around one finding whose "confidence" holds `value`, alone on line 2.
std::string with_confidence(std::string_view value) {
  // The confidence is tested through a finding because it is required there; on an edge, null
  // would simply mean absent.
  return fmt::format(
      "{{\"schema\":\"s\",\"generator\":\"g\",\"target\":\"\",\"nodes\":[],\"edges\":[],\"unresolved\":[],"
      "\"findings\":[{{\"rule\":\"r\",\"subject\":\"s\",\"message\":\"m\",\"confidence\":\n{}\n,\"evidence\":"
      "{{\"repo\":\"r\",\"path\":\"p\",\"line\":1,\"column\":1,\"hash\":\"h\"}}}}]}}",
      value);
}

// A map with the given node texts (joined by commas) and nothing else.
std::string with_nodes(std::string_view nodes) {
  // The text before the list's content is 51 characters long, so the first node starts at column
  // 52. The columns expected for node faults in Refusals are counted from there.
  return fmt::format(R"({{"schema":"s","generator":"g","target":"","nodes":[{}],"edges":[],"unresolved":[]}})",
                     nodes);
}

TEST(MapFileRead, AcceptedInputs) {
  // 4294967295 is 2^32 - 1, the largest value the 32-bit field holds; Refusals has the next
  // number. Zero passes too, so the reader does not require lines to start at 1.
  EXPECT_EQ(read_ok(with_line_value("4294967295")).unresolved[0].evidence.line, 4294967295u);
  EXPECT_EQ(read_ok(with_line_value("0")).unresolved[0].evidence.line, 0u);

  // Findings absent, empty, or in either enumeration form.
  EXPECT_TRUE(read_ok(EMPTY_COMPACT).findings.empty());
  EXPECT_TRUE(read_ok(R"({"schema":"s","generator":"g","target":"","nodes":[],"edges":[],"unresolved":[],"findings":[]})")
                  .findings.empty());
  EXPECT_EQ(read_ok(with_confidence("\"haute\"")).findings[0].confidence, Confidence::haute);
  // A variant may also be given as an object whose single key names it and whose value is null.
  EXPECT_EQ(read_ok(with_confidence("{ \"basse\" : null }")).findings[0].confidence, Confidence::basse);

  // "schema" and "generator" are taken as they stand; keys in any order; unknown keys skipped with
  // whatever value they hold; surrounding whitespace accepted.
  const Graph g = read_ok(
      " \r\n\t{\"unresolved\":[],\"edges\":[],\"nodes\":[{\"name\":\"n\",\"extra\":{\"a\":[1,{\"b\":null}],\"a\":2},"
      "\"type\":{\"file\":null},\"id\":\"i\"}],\"target\":\"t\",\"generator\":\"other 9\",\"schema\":\"x\",\"more\":[]}"
      " \n\t\r");
  EXPECT_EQ(g.schema, "x");
  EXPECT_EQ(g.generator, "other 9");
  ASSERT_EQ(g.nodes.size(), 1u);
  // The skipped "extra" value holds the key "a" twice and is still accepted. Repeats are refused
  // among a record's known fields and inside attrs, but not in a value that is thrown away.
  EXPECT_EQ(g.nodes[0], (Node{"i", NodeType::file, "n", std::nullopt, {}}));
  EXPECT_EQ(g.to_compact_json().find("extra"), std::string::npos);  // the unknown key is lost on writing

  // Null means absent for the optional single values; an empty commit stays a present one.
  const Graph nulls = read_ok(
      R"({"schema":"s","generator":"g","target":"","nodes":[{"id":"i","type":"unit","name":"n","parent":null}],)"
      R"("edges":[{"id":"e","type":"calls","source":"a","target":"b","provenance":"extrait","rule":null,)"
      R"("confidence":null,"evidence":[{"repo":"r","commit":null,"path":"p","line":1,"column":2,"hash":"h"},)"
      R"({"repo":"r","commit":"","path":"p","line":1,"column":2,"hash":"h"}]}],"unresolved":[]})");
  EXPECT_EQ(nulls.nodes[0].parent, std::nullopt);
  const Edge& e = nulls.edges[0];
  EXPECT_EQ(e.rule, std::nullopt);
  EXPECT_EQ(e.confidence, std::nullopt);
  EXPECT_EQ(e.evidence[0].commit, std::nullopt);
  EXPECT_EQ(e.evidence[1].commit, "");
  // An empty commit is written out while an absent one is not, so the difference survives the
  // round trip checked on the next line.
  EXPECT_NE(nulls.to_json().find("\"commit\": \"\""), std::string::npos);
  EXPECT_EQ(read_ok(nulls.to_json()), nulls);
}

TEST(MapFileRead, RecordsAsLists) {
  // In this form a field is known by its position alone, in the order the writer uses for its
  // keys. An evidence is repo, commit, path, line, column, hash. Optional fields before the last
  // one given need a placeholder, such as null for the commit or {} for the attributes; the first
  // node simply ends before its attributes.
  const Graph g = read_ok(
      R"(["s","g","t",[["i","file","n",null],["j","unit","m","i",{"k":1}]],)"
      R"([["e","calls","a","b","resolu","r@1",{"moyenne":null},{},[["r",null,"p",1,2,"h"],["r","c","p",1,2,"h"]]]],)"
      R"([["kind","detail",["r",null,"p",3,4,"h"]]],)"
      R"([["rule","s","m","haute",{},["r",null,"p",5,6,"h"]]]])");
  EXPECT_EQ(g.schema, "s");
  ASSERT_EQ(g.nodes.size(), 2u);
  EXPECT_EQ(g.nodes[0], (Node{"i", NodeType::file, "n", std::nullopt, {}}));
  EXPECT_EQ(g.nodes[1], (Node{"j", NodeType::unit, "m", "i", {{"k", 1}}}));
  ASSERT_EQ(g.edges.size(), 1u);
  EXPECT_EQ(g.edges[0].provenance, Provenance::resolu);
  EXPECT_EQ(g.edges[0].confidence, Confidence::moyenne);
  EXPECT_EQ(g.edges[0].evidence[1].commit, "c");
  EXPECT_EQ(g.unresolved[0].evidence.column, 4u);
  EXPECT_EQ(g.findings[0].evidence.line, 5u);
  // The map's findings may be left off.
  EXPECT_TRUE(read_ok(R"(["s","g","t",[],[],[]])").findings.empty());
}

TEST(MapFileRead, NestingUpTo128Levels) {
  // map (1) > "nodes" (2) > node (3) > "attrs" (4) > the value's own levels.
  const auto nested = [](int levels) {
    const std::string head = R"({"schema":"s","generator":"g","target":"","nodes":[{"id":"i","type":"file","name":"n","attrs":{"v":)";
    return head + std::string(levels, '[') + std::string(levels, ']') + R"(}}],"edges":[],"unresolved":[]})";
  };
  // Four levels around the value plus its own 124 make exactly 128, the deepest accepted.
  EXPECT_TRUE(read_graph(nested(124)).has_value());
  const auto deep = read_graph(nested(125));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().line, 1u);
  // The fixed head is 99 characters long, so the value's 125th bracket stands at column 224. With
  // the four brackets opened in the head, it is the 129th.
  EXPECT_EQ(deep.error().column, 99u + 125u);  // the 129th opening bracket
  // A skipped value counts its levels the same way: map (1) > the value's levels.
  const auto skip = [](int levels) {
    return R"({"x":)" + std::string(levels, '[') + std::string(levels, ']') +
           R"(,"schema":"s","generator":"g","target":"","nodes":[],"edges":[],"unresolved":[]})";
  };
  // Only the map itself surrounds the skipped value, so 127 levels still fit and 128 do not.
  EXPECT_TRUE(read_graph(skip(127)).has_value());
  EXPECT_FALSE(read_graph(skip(128)).has_value());
  // Far deeper input is refused without exhausting the stack.
  EXPECT_FALSE(read_graph(skip(1000000)).has_value());
}

TEST(MapFileRead, Refusals) {
  struct Case {
    const char* why;
    std::string text;
    uint32_t line;
    uint32_t column;
  };
  // 41 characters long, so what a case adds begins with its comma at column 42. The repeated
  // "target" is therefore reported at 43, where the key starts.
  const std::string map_head = R"({"schema":"s","generator":"g","target":"")";
  // The place follows the kind of fault. A wrong value is reported at its first character, a
  // missing field at the closing bracket, a repeated key where it starts again, an unterminated
  // text at its opening quote. Columns count characters and not bytes: after "éé€" the stop is at
  // 29, where counting bytes would give 33.
  const Case cases[] = {
      {"line with a fraction", with_line_value("1.0"), 2, 1},
      {"line with an exponent", with_line_value("1e0"), 2, 1},
      {"negative line", with_line_value("-1"), 2, 1},
      {"line above 32 bits", with_line_value("4294967296"), 2, 1},
      {"line far above 64 bits", with_line_value("99999999999999999999999"), 2, 1},
      {"line as a text", with_line_value("\"1\""), 2, 1},
      {"line as null", with_line_value("null"), 2, 1},
      {"capitalised variant", with_confidence("\"Haute\""), 2, 1},
      {"English variant", with_confidence("\"high\""), 2, 1},
      {"variant object with a value", with_confidence("{\"haute\":1}"), 2, 10},
      {"variant object with two members", with_confidence("{\"haute\":null,\"basse\":null}"), 2, 14},
      {"variant object naming no variant", with_confidence("{\"high\":null}"), 2, 2},
      {"empty variant object", with_confidence("{}"), 2, 2},
      {"required confidence given null", with_confidence("null"), 2, 1},
      {"missing required map key", map_head + R"(,"nodes":[],"edges":[]})", 1, 64},
      {"key given twice", map_head + R"(,"target":"","nodes":[],"edges":[],"unresolved":[]})", 1, 43},
      {"node field given twice", with_nodes(R"({"id":"a","type":"file","name":"n",)" "\n" R"("id":"b"})"), 2, 1},
      {"node without name", with_nodes(R"({"id":"a","type":"file"})"), 1, 75},
      {"unknown node type", with_nodes(R"({"id":"a","type":"pkg","name":"n"})"), 1, 69},
      {"attrs given null", with_nodes(R"({"id":"a","type":"file","name":"n","attrs":null})"), 1, 95},
      {"attrs key twice", with_nodes(R"({"id":"a","type":"file","name":"n","attrs":{"k":1,)" "\n" R"("k":2}})"), 2, 1},
      {"findings given null", map_head + R"(,"nodes":[],"edges":[],"unresolved":[],"findings":null})", 1, 92},
      {"text of the wrong kind", R"({"schema":1})", 1, 11},
      {"record of the wrong kind", with_nodes("\"n\""), 1, 52},
      {"list form too short", with_nodes(R"(["a","file"])"), 1, 63},
      {"list form too long", with_nodes(R"(["a","file","n",null,{},1])"), 1, 75},
      {"trailing character", std::string(EMPTY_COMPACT) + " x", 1, 112},
      {"second value", std::string(EMPTY_COMPACT) + "\n{}", 2, 1},
      {"accented text before the stop", R"({"schema":"éé€","generator":1})", 1, 29},
      {"empty text", "", 1, 1},
      {"only whitespace", " \n ", 2, 2},
      {"unterminated text", R"({"schema":"s)", 1, 11},
      {"unknown escape", R"({"schema":"\q"})", 1, 12},
      {"lone surrogate", R"({"schema":"\ud800x"})", 1, 12},
      {"raw control character", "{\"schema\":\"a\tb\"}", 1, 13},
      {"invalid UTF-8", "{\"schema\":\"a\xff\"}", 1, 13},
      {"leading zero", with_line_value("01"), 2, 2},
      {"missing comma", R"({"schema":"s" "generator":"g"})", 1, 15},
      {"comma before the end", R"({"schema":"s",})", 1, 15},
  };
  for (const Case& c : cases) {
    auto g = read_graph(c.text);
    // The assertion has to come first, because error() is only meaningful when there is no value.
    ASSERT_FALSE(g.has_value()) << c.why;
    EXPECT_FALSE(g.error().message.empty()) << c.why;
    EXPECT_EQ(g.error().line, c.line) << c.why << ": " << g.error().message;
    EXPECT_EQ(g.error().column, c.column) << c.why << ": " << g.error().message;
  }
  // The unknown variant is named along with the accepted ones; the result type carries the place.
  const auto unknown = read_graph(with_confidence("\"Haute\""));
  EXPECT_NE(unknown.error().message.find("`haute`, `moyenne`, `basse`"), std::string::npos);
  const auto via_result = Graph::from_json(with_confidence("\"Haute\""));
  ASSERT_FALSE(via_result.has_value());
  // from_json returns an error made of a message only, without separate line and column fields, so
  // the place has to be part of its text.
  EXPECT_NE(via_result.error().message().find("ligne 2, colonne 1"), std::string::npos);
}

TEST(MapFileRead, EvidenceListFormNeedsEveryField) {
  // The evidence has five of its six fields. Unlike a node's attributes, the hash has no default
  // that could stand in for it at the end of a list.
  const auto g = read_graph(
      R"({"schema":"s","generator":"g","target":"","nodes":[],"edges":[],"unresolved":[{"kind":"k","detail":"d","evidence":["r",null,"p",1,2]}]})");
  ASSERT_FALSE(g.has_value());
  EXPECT_EQ(g.error().column, 132u);  // the closing bracket where the hash was due
}

}  // namespace
}  // namespace tiravelon

namespace tiravelon {
namespace {

// Elements written in slices on several threads are the bytes one writer gives, in both layouts,
// at any depth and after elements already written.
TEST(JsonWriterElements, SlicesOnThreadsGiveTheBytesOfOneWriter) {
  // With several threads this runs at the same time for different indexes, so it uses only the
  // writer and the index it is given. Two elements out of three have an empty list, so both the []
  // form and the indented one occur inside the slices.
  auto element = [](JsonWriter& w, size_t i) {
    w.begin_object();
    w.key("id");
    w.string("n" + std::to_string(i));
    w.key("list");
    w.begin_array();
    if (i % 3 == 0) w.number(i);
    w.end_array();
    w.end_object();
  };
  for (JsonLayout layout : {JsonLayout::pretty, JsonLayout::compact}) {
    // No element at all, a handful, and 10001, a count that cannot be cut evenly into slices of a
    // round size.
    for (size_t count : {size_t{0}, size_t{5}, size_t{10'001}}) {
      for (bool before : {true, false}) {
        std::string texts[2];
        for (unsigned threads : {1u, 8u}) {
          std::string& out = texts[threads == 1 ? 0 : 1];
          JsonWriter w(out, layout);
          w.begin_object();
          w.key("items");
          w.begin_array();
          // An element already in the list means that the first of the following ones needs a
          // comma before it; without one it must not have any.
          if (before) w.string("before");
          w.elements(count, element, threads);
          w.end_array();
          w.end_object();
        }
        EXPECT_EQ(texts[0], texts[1]) << count << (before ? " after an element" : "");
        // Indexes run from 0 to count - 1, so an element named after the count itself would be one
        // too many. The closing quote keeps n5 from matching a longer name such as n50.
        EXPECT_EQ(texts[0].find("\"n" + std::to_string(count) + "\""), std::string::npos);
      }
    }
  }
}

// A map long enough to be written in slices reads as the same text a writer going through it
// element by element gives.
TEST(JsonWriterElements, LongMapIsTheTextOfOneWriter) {
  Graph g = Graph::make("t");
  for (size_t i = 0; i < 5'000; ++i) {
    const std::string id = "file:shop:src/" + std::to_string(i) + ".ts";
    // The quote, the control character and the accented letter in every name make the slices go
    // through escaping too, so written lengths differ from the lengths in memory.
    g.nodes.push_back(Node{id, NodeType::file, "\"n\"\x01é" + std::to_string(i), "unit:shop:.", {{"lines", i}}});
    Edge e;
    e.id = std::to_string(i);
    e.source = id;
    e.target = "pkg:npm:x";
    e.evidence = {Evidence{"repo:shop", std::nullopt, "src/a.ts", static_cast<uint32_t>(i), 1, "h"}};
    g.edges.push_back(e);
    g.findings.push_back(Finding{"r@1", id, "m", Confidence::basse, {}, e.evidence[0]});
  }
  g.unresolved.push_back({"client-call", "fetch(x)", g.edges[0].evidence[0]});
  for (JsonLayout layout : {JsonLayout::pretty, JsonLayout::compact}) {
    // The reference text is built by hand with a single writer, so the keys must follow the order
    // of the map's own writer. A new top-level key has to be added here as well.
    std::string expected;
    JsonWriter w(expected, layout);
    w.begin_object();
    w.key("schema");
    w.string(g.schema);
    w.key("generator");
    w.string(g.generator);
    w.key("target");
    w.string(g.target);
    w.key("nodes");
    w.begin_array();
    for (const Node& n : g.nodes) write_node(w, n);
    w.end_array();
    w.key("edges");
    w.begin_array();
    for (const Edge& e : g.edges) write_edge(w, e);
    w.end_array();
    w.key("unresolved");
    w.begin_array();
    for (const Unresolved& u : g.unresolved) write_unresolved(w, u);
    w.end_array();
    write_findings_member(w, "findings", g.findings);
    w.end_object();
    // The pretty form of a whole map ends with a newline that the writer itself does not add. On a
    // mismatch EXPECT_TRUE reports only the failed condition, where EXPECT_EQ would print both
    // long texts.
    EXPECT_TRUE((layout == JsonLayout::pretty ? g.to_json() : g.to_compact_json()) ==
                expected + (layout == JsonLayout::pretty ? "\n" : ""));
  }

  // Handed out in pieces, the same text; a refusal stops it, with the pieces before it only.
  std::string pieces;
  size_t count = 0;
  // The function receives the text piece by piece and returns whether it wants more. This one
  // accepts each piece, since the count is at least 1 after the increment. The pieces joined are
  // the pretty form.
  EXPECT_TRUE(g.write_json([&](std::string_view piece) {
    pieces += piece;
    return ++count > 0;
  }));
  EXPECT_GT(count, 4u);
  EXPECT_TRUE(pieces == g.to_json());
  std::string cut;
  size_t taken = 0;
  EXPECT_FALSE(g.write_json([&](std::string_view piece) {
    cut += piece;
    // The third piece is added to cut before it is refused, so cut holds three pieces. That taken
    // is still 3 afterwards shows that no call follows a refusal.
    return ++taken < 3;
  }));
  EXPECT_EQ(taken, 3u);
  EXPECT_TRUE(g.to_json().starts_with(cut));
}

// The pieces of a map with empty lists are its text too.
TEST(JsonWriterElements, SmallMapInPiecesIsItsText) {
  // The loop works on copies, so the second map can be given a node here. One run thus has only
  // empty lists, the other a filled list followed by empty ones.
  for (Graph g : {Graph::make("t"), Graph::make("")}) {
    if (g.target.empty()) g.nodes.push_back(Node{"repo:x", NodeType::repo, "x", std::nullopt, {}});
    std::string pieces;
    EXPECT_TRUE(g.write_json([&](std::string_view piece) {
      pieces += piece;
      return true;
    }));
    EXPECT_EQ(pieces, g.to_json());
  }
}

}  // namespace
}  // namespace tiravelon
