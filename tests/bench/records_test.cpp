/*
 * Checks how JSON records become C++ structs and how files with one record per line are read. A
 * small struct with two required and two optional fields stands for the real records; decode_line
 * describes it to the decoder, and the tests use it on single texts and as the callback of the
 * file reader. Error messages are compared with their positions, so a change of wording or of
 * column counting shows up here.
 */
#include <gtest/gtest.h>

#include "bench/corpus.hpp"
#include "bench/records.hpp"
#include "support.hpp"

namespace tiravelon::bench {
namespace {

struct Line {
  std::string type;
  std::string source;
  uint32_t line = 0;
  std::vector<std::string> tags;
};

// The field list does three jobs: its names match object keys, its order gives the places in the
// array form, and the flag says whether the field is required. Each pointer's type decides what
// the value must be, as the "expected u32" messages show.
Result<Line> decode_line(std::string_view text) {
  return records::decode_as<Line>(text, "Line", [](Line& l) {
    return std::array<records::Field, 4>{{{"type", true, &l.type},
                                          {"source", true, &l.source},
                                          {"line", false, &l.line},
                                          {"tags", false, &l.tags}}};
  });
}

// Keys may come in any order, and the unknown "extra" is skipped with all it nests. The array form
// may stop after the required fields: ["t", "s"] leaves the line at 0.
TEST(Records, ObjectAndArrayFormsFillTheFields) {
  auto a = decode_line(R"({"source": "s", "extra": [1, {"x": 2}], "type": "t", "line": 7, "tags": ["a"]})");
  ASSERT_TRUE(a) << a.error().display();
  EXPECT_EQ(a->type, "t");
  EXPECT_EQ(a->source, "s");
  EXPECT_EQ(a->line, 7u);
  EXPECT_EQ(a->tags, std::vector<std::string>{"a"});
  auto b = decode_line(R"(["t", "s"])");
  ASSERT_TRUE(b) << b.error().display();
  EXPECT_EQ(b->source, "s");
  EXPECT_EQ(b->line, 0u);
}

TEST(Records, MessagesNameTheProblemAndWhereItIs) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // Columns count from 1 and point to the last character read. A missing field is noticed at the
  // closing brace, column 15 of the first text; a wrong number is reported at its last digit, so
  // -1 in columns 38 and 39 gives 39. 4294967296 is one more than a u32 can hold.
  const Case cases[] = {
      {R"({"source": "s"})", "missing field `type` at line 1 column 15"},
      {R"({})", "missing field `type` at line 1 column 2"},
      {R"({"type": "a", "type": "b", "source": "s"})", "duplicate field `type` at line 1 column 25"},
      {R"({"type": 3, "source": "s"})", "invalid type: integer `3`, expected a string at line 1 column 10"},
      {R"({"type": "t", "source": "s", "line": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 39"},
      {R"({"type": "t", "source": "s", "line": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 47"},
      {R"({"type": "t", "source": "s", "line": 1.5})",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 40"},
      {R"({"type": "t", "source": "s", "tags": "a"})",
       R"(invalid type: string "a", expected a sequence at line 1 column 40)"},
      {R"({"type": "t", "source": "s", "tags": [null]})", "invalid type: null, expected a string at line 1 column 42"},
      {R"(["t"])", "invalid length 1, expected struct Line with 4 elements at line 1 column 5"},
      {R"("t")", R"(invalid type: string "t", expected struct Line at line 1 column 3)"},
  };
  for (const Case& c : cases) {
    auto r = decode_line(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().display(), c.message) << c.text;
  }
}

TEST(Records, TextThatIsNoJsonFailsWithItsPosition) {
  for (std::string_view text : {"# note", R"({"type": "t"} x)", "\xEF\xBB\xBF{}", ""}) {
    auto r = decode_line(text);
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().display().find("line 1, column"), std::string::npos) << r.error().display();
  }
  // The brackets are never closed, but the nesting must be refused before the end of the text is
  // reached.
  std::string deep(200, '[');
  auto r = decode_line(deep);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().display().find("recursion limit"), std::string::npos);
}

TEST(Records, LineFilesSkipBlankLinesAndAcceptCrlf) {
  testing::Scratch dir;
  // The third line holds a no-break space, two bytes in UTF-8, and must count as blank. The last
  // record has no newline and must still be read.
  dir.write("a.jsonl", "\n  \t\n\xC2\xA0\n[\"t\",\"s1\"]\r\n\r\n{\"type\":\"t\",\"source\":\"s2\"}");
  auto lines = records::read_line_file<Line>(dir.path / "a.jsonl", decode_line);
  ASSERT_TRUE(lines) << lines.error().display();
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0].source, "s1");
  EXPECT_EQ((*lines)[1].source, "s2");

  // The byte FF cannot occur in UTF-8. The whole read fails, although the first line is a good
  // record.
  dir.write("bad.jsonl", "{\"type\":\"t\",\"source\":\"s\"}\n\xFF\n");
  auto bad = records::read_line_file<Line>(dir.path / "bad.jsonl", decode_line);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(), "stream did not contain valid UTF-8");
  EXPECT_FALSE(records::read_line_file<Line>(dir.path / "none.jsonl", decode_line));
}

TEST(Records, OnlyRegularFilesArePresent) {
  testing::Scratch dir;
  dir.write("f.jsonl", "");
  std::filesystem::create_directories(dir.path / "d.jsonl");
  // A link is judged by what it leads to, so one to a regular file is present, while a folder with
  // a fitting name is not.
  std::filesystem::create_symlink(dir.path / "f.jsonl", dir.path / "l.jsonl");
  EXPECT_TRUE(records::present(dir.path / "f.jsonl"));
  EXPECT_TRUE(records::present(dir.path / "l.jsonl"));
  EXPECT_FALSE(records::present(dir.path / "d.jsonl"));
  EXPECT_FALSE(records::present(dir.path / "missing.jsonl"));
}

}  // namespace
}  // namespace tiravelon::bench
