// Line counts, and the line index: lines and columns of byte offsets, in characters and in bytes.
#include "core/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "core/unicode.hpp"

namespace tiravelon {
namespace {

struct Case {
  std::string_view text;
  size_t offset;
  uint32_t line;
  uint32_t chars;  ///< column in characters
  uint32_t bytes;  ///< column in bytes
};

TEST(LineCount, LastLineWithoutLineFeedCounts) {
  const std::pair<std::string, uint64_t> cases[] = {{"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"\n\n", 2}};
  for (const auto& [text, want] : cases) EXPECT_EQ(line_count(text), want) << text;
}

TEST(LineIndex, LinesEndAtLineFeedsOnly) {
  const Case cases[] = {
      {"", 0, 1, 1, 1},
      {"", 5, 1, 1, 1},                      // past the end: the end
      {"abc", 3, 1, 4, 4},                   // no final line feed
      {"ab\ncd\n", 2, 1, 3, 3},              // the line feed ends its own line
      {"ab\ncd\n", 3, 2, 1, 1},
      {"ab\ncd\n", 6, 3, 1, 1},              // a final line feed starts one more, empty line
      {"a\r\nb", 1, 1, 2, 2},                // the carriage return of CRLF is on its line
      {"a\r\nb", 3, 2, 1, 1},
      {"a\rb\rc", 4, 1, 5, 5},               // bare carriage returns start no line
      {"\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC!", 5, 1, 4, 6},
      {"\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC!", 9, 2, 2, 4},
      {"x\n\xE4\xB8\xAD\xF0\x9F\x98\x80y", 9, 2, 3, 8},
      {"\x80\x80\xE0\x80z", 5, 1, 6, 6},     // each invalid sequence counts one
  };
  for (const Case& c : cases) {
    LineIndex index(c.text);
    EXPECT_EQ(index.chars(c.offset), std::pair(c.line, c.chars)) << '"' << c.text << "\" @" << c.offset;
    EXPECT_EQ(index.bytes(c.offset), std::pair(c.line, c.bytes)) << '"' << c.text << "\" @" << c.offset;
    EXPECT_EQ(index.line(c.offset), c.line);
  }
}

TEST(LineIndex, StartsOfLinesAndCharacterSteps) {
  LineIndex index("ab\n\xC3\xA9z\n");
  EXPECT_EQ(index.start_of_line(1), 0u);
  EXPECT_EQ(index.start_of_line(2), 3u);
  EXPECT_EQ(index.start_of_line(3), 7u);
  EXPECT_EQ(index.start_of_line(4), 7u);  // beyond the last line: the end
  EXPECT_EQ(index.line_start(5), 3u);
  EXPECT_EQ(index.skip_chars(3, 1), 5u);  // over the two bytes of é
  EXPECT_EQ(index.skip_chars(3, 3), 7u);  // across the line feed
  EXPECT_EQ(index.skip_chars(3, 9), 7u);  // fewer characters follow
}

// Offsets in any order and texts spanning many index blocks agree with counting from the start.
TEST(LineIndex, AgreesWithCountingFromTheStart) {
  const std::string_view pieces[] = {"a", "\n", "\r", "\r\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                     "\x80", "\xC3", "\xE0\x80", "\xF0\x9F"};
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    size_t n = rng() % 300;
    while (text.size() < n) text += pieces[rng() % std::size(pieces)];
    LineIndex index(text);
    std::vector<size_t> starts;  // character starts, found by decoding from the start
    for (size_t pos = 0; pos < text.size(); unicode::decode(text, pos)) starts.push_back(pos);
    for (size_t offset = 0; offset <= text.size() + 1; ++offset) {
      size_t at = std::min(offset, text.size());
      std::string_view before = std::string_view(text).substr(0, at);
      auto line = static_cast<uint32_t>(1 + std::count(before.begin(), before.end(), '\n'));
      size_t lf = before.rfind('\n');
      size_t line_start = lf == std::string_view::npos ? 0 : lf + 1;
      auto column = static_cast<uint32_t>(1 + unicode::char_count(before.substr(line_start)));
      ASSERT_EQ(index.chars(offset), std::pair(line, column)) << "round " << round << " @" << offset;
      ASSERT_EQ(index.bytes(offset), std::pair(line, static_cast<uint32_t>(at - line_start + 1)));
    }
    for (size_t i = 0; i < starts.size(); ++i) {
      for (size_t k : {size_t{0}, size_t{1}, size_t{5}, size_t{70}}) {
        size_t want = i + k < starts.size() ? starts[i + k] : text.size();
        ASSERT_EQ(index.skip_chars(starts[i], k), want) << "round " << round << " from " << starts[i] << " +" << k;
      }
    }
  }
}

}  // namespace
}  // namespace tiravelon
