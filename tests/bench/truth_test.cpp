/*
 * Writes annotation and oracle files into a scratch folder and checks how ground_truth merges them
 * into one list of expected links. Annotations are the base and are required; an oracle replaces
 * the annotated links it covers and adds its own. The order of the links matters, since the lists
 * are compared element by element. Descriptions say, per link type, where the truth came from, and
 * stay empty when annotations stand alone.
 */
#include <gtest/gtest.h>
#include <fmt/format.h>

#include "bench/bench.hpp"
#include "support.hpp"

namespace tiravelon::bench {
namespace {

using testing::Scratch;

std::string link(std::string_view type, std::string_view source, std::string_view target) {
  // The newline ends the record, so calls can be joined into one file.
  return fmt::format(R"({{"type":"{}","source":"{}","target":"{}"}})", type, source, target) + "\n";
}

TEST(GroundTruth, AnnotationsAloneInFileOrder) {
  Scratch c;
  // Blank lines and Windows line ends are accepted, and a record may be an array in field order.
  // The repeated link is kept, not merged.
  c.write("annotations/s.jsonl", "\n" + link("calls", "u1", "u2") + "  \r\n" + R"(["imports","f1","f2"])" + "\r\n" +
                                     link("calls", "u1", "u2"));
  auto t = ground_truth(c.path, "s");
  ASSERT_TRUE(t) << t.error().display();
  EXPECT_EQ(t->links, (std::vector<TruthLink>{{"calls", "u1", "u2"}, {"imports", "f1", "f2"}, {"calls", "u1", "u2"}}));
  EXPECT_TRUE(t->descriptions.empty());
}

TEST(GroundTruth, OraclesReplaceWhatTheyCover) {
  Scratch c;
  // Calls from u1 to u2 go because both ends are covered; the call to u3 stays because u3 is not.
  // Of the dependencies only that of u1 stays, as the oracle lists u1 as uncovered.
  c.write("annotations/s.jsonl", link("calls", "u1", "u2") + link("calls", "u1", "u3") + link("depends_on", "u1", "x") +
                                     link("depends_on", "u2", "x") + link("imports", "f1", "f2"));
  // Run-time calls between instrumented units replace the annotated ones between them.
  c.write("oracle/s.runtime.meta.json", R"({"covered": ["u1", "u2", "u2"]})");
  c.write("oracle/s.runtime.jsonl", link("calls", "u2", "u1"));
  // Two import oracles: every annotated import goes, their imports come in oracle order.
  c.write("oracle/s.code.meta.json", R"({"tools": ["a", "b"]})");
  c.write("oracle/s.code.jsonl", link("imports", "f3", "f4") +
                                     R"({"type":"imported_package","unit":"u1","package":"p"})" + "\n");
  // The meta data may also be an array by position, so this reads as tools ["c"]. The oracle adds
  // no link but is still named in the description of imports.
  c.write("oracle/s.go.meta.json", R"([["c"]])");
  c.write("oracle/s.go.jsonl", "");
  std::filesystem::create_directories(c.path / "oracle/s.py.jsonl");  // a folder is no oracle
  c.write("oracle/s.exposes.jsonl", "");
  // The dependency oracle's links come first; annotations of uncovered units stay.
  c.write("oracle/s.meta.json", R"({"uncovered": ["u1", "u1", "u9"], "tools": ["d"]})");
  c.write("oracle/s.jsonl", link("depends_on", "u3", "y"));

  auto t = ground_truth(c.path, "s");
  ASSERT_TRUE(t) << t.error().display();
  EXPECT_EQ(t->links, (std::vector<TruthLink>{{"depends_on", "u3", "y"},
                                              {"calls", "u1", "u3"},
                                              {"depends_on", "u1", "x"},
                                              {"calls", "u2", "u1"},
                                              {"imports", "f3", "f4"}}));
  // Repeated units are counted once: u1, u2, u2 gives 2 instrumented units, and u1, u1, u9 gives 2
  // uncovered ones.
  EXPECT_EQ(t->descriptions, (std::map<std::string, std::string>{
                                 {"calls",
                                  "oracle d'exécution (OpenTelemetry, 2 unités instrumentées) + annotations hors "
                                  "couverture"},
                                 {"depends_on", "oracle (d) + annotations pour 2 unité(s)"},
                                 {"exposes", "oracle d'exécution (OpenTelemetry, méthodes gRPC servies)"},
                                 {"imports", "oracle (a, b, fichiers TS/JS ; c, fichiers Go)"},
                             }));
}

TEST(GroundTruth, FailuresSayWhichFileAndRecord) {
  Scratch c;
  auto missing = ground_truth(c.path, "s");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().chain().front(), "annotations introuvables : " + (c.path / "annotations/s.jsonl").string());

  c.write("annotations/s.jsonl", "\n\n" + link("calls", "a", "b") + link("calls", "a", "c") + "# note\n");
  auto bad = ground_truth(c.path, "s");
  ASSERT_FALSE(bad);
  // The number counts records, not lines: with the two blank lines skipped, the note on the fifth
  // line is the third record.
  EXPECT_EQ(bad.error().chain().front(), (c.path / "annotations/s.jsonl").string() + ":3");
  EXPECT_NE(bad.error().chain().back().find("column 1"), std::string::npos) << bad.error().display();

  c.write("annotations/s.jsonl", link("calls", "a", "b"));
  c.write("oracle/s.runtime.jsonl", "not json\n");  // its meta file is read first, and is missing
  auto no_meta = ground_truth(c.path, "s");
  ASSERT_FALSE(no_meta);
  EXPECT_EQ(no_meta.error().chain().size(), 1u);
  EXPECT_EQ(no_meta.error().display(), "No such file or directory");

  // The earlier oracle has to be removed first, otherwise its missing meta file would fail the
  // call before this one is reached.
  std::filesystem::remove(c.path / "oracle/s.runtime.jsonl");
  c.write("oracle/s.code.jsonl", "");
  c.write("oracle/s.code.meta.json", "{}");
  auto no_tools = ground_truth(c.path, "s");
  ASSERT_FALSE(no_tools);
  EXPECT_EQ(no_tools.error().display(), "missing field `tools` at line 1 column 2");

  std::filesystem::remove(c.path / "oracle/s.code.jsonl");
  c.write("oracle/s.jsonl", "");
  auto dep_meta = ground_truth(c.path, "s");
  ASSERT_FALSE(dep_meta);
  // Here the failure carries a context naming the oracle, unlike the bare system error of the
  // run-time oracle above.
  EXPECT_EQ(dep_meta.error().chain().front(), "métadonnées de l'oracle s");
}

}  // namespace
}  // namespace tiravelon::bench
