// The small wrappers over PCRE2, ICU and BLAKE3 that every extractor leans on.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/hash.hpp"
#include "core/regex.hpp"
#include "core/unicode.hpp"

namespace tiravelon {
namespace {

TEST(Regex, UnicodeClassesAndAnchors) {
  static const Regex word(R"(\b\w+\b)");
  auto all = word.find_all("élan vital, ça");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].text(), "élan");
  EXPECT_EQ(all[2].text(), "ça");
  // `$` matches only at the very end unless multi-line is asked for.
  EXPECT_FALSE(Regex("a$").is_match("a\n"));
  EXPECT_TRUE(Regex("a$", {.multi_line = true}).is_match("a\nb"));
  EXPECT_TRUE(Regex(R"(\d)").is_match("٣"));  // Arabic-Indic digit
  EXPECT_TRUE(Regex(R"(^\s$)").is_match("\u00a0"));
  EXPECT_TRUE(Regex("(?i)hello").is_match("HeLLo"));
}

TEST(Regex, CapturesOffsetsAndAnchoredSlices) {
  static const Regex kv(R"((?<key>\w+)=(\w+)?)");
  auto m = kv.find("x key= y=2", 2);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->group(1), "key");
  EXPECT_FALSE(m->has(2));
  EXPECT_EQ(kv.group_index("key"), 1u);
  EXPECT_FALSE(kv.match_at("x key=", 1));
  EXPECT_TRUE(kv.match_at("x key=", 2));
  EXPECT_TRUE(Regex("a+?").full_match("aaa"));
  EXPECT_FALSE(Regex("a").full_match("ab"));
  EXPECT_EQ(Regex("x*").find_all("é").size(), 2u);  // empty matches step a whole character
}

TEST(Regex, MatchesOnOneThreadShareNoGroups) {
  // One thread's matches reuse their match data: a pattern with more groups than the data held
  // must still get every group, and a later pattern with fewer none of the earlier ones.
  static const Regex one(R"((a))");
  std::string many_pattern;
  for (int i = 0; i < 20; ++i) many_pattern += "(.)";
  const Regex many(many_pattern);
  ASSERT_TRUE(one.find("xa"));
  auto m = many.find("abcdefghijklmnopqrstu");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->group(20), "t");
  auto again = one.find("ba");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->group(1), "a");
  EXPECT_FALSE(again->has(2));
  EXPECT_FALSE(many.find("short"));
}

TEST(Regex, EscapeAndLimits) {
  std::string literal = "a.b*(c)[d]{e}|f?+^$\\";
  auto re = Regex::try_new(Regex::escape(literal));
  ASSERT_TRUE(re);
  EXPECT_TRUE(re->full_match(literal));
  EXPECT_FALSE(Regex::try_new("(unclosed"));
  // Catastrophic backtracking hits the match limit, which counts as no match.
  EXPECT_FALSE(Regex("^(a+)+$").is_match(std::string(40, 'a') + "b"));
  // A name holding the end of a quoted run stays literal: escaping is per character.
  auto quoted = Regex::try_new("x" + Regex::escape("a\\E.b") + "y");
  ASSERT_TRUE(quoted);
  EXPECT_TRUE(quoted->full_match("xa\\E.by"));
  EXPECT_FALSE(quoted->is_match("xa\\EZby"));
}

TEST(Regex, ThreadCacheCompilesOnceAndRemembersFailures) {
  auto a = Regex::cached(R"(\bab+\b)");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Regex::cached(R"(\bab+\b)"), a);
  EXPECT_TRUE(a->is_match("x abb y"));
  EXPECT_EQ(Regex::cached("(open"), nullptr);
  EXPECT_EQ(Regex::cached("(open"), nullptr);
}

TEST(Regex, ThreadCacheStaysBoundedAndKeepsResults) {
  auto first = Regex::cached("first-[0-9]+");
  ASSERT_NE(first, nullptr);
  for (size_t i = 0; i <= Regex::CACHE_CAPACITY; ++i) Regex::cached("p" + std::to_string(i));
  EXPECT_EQ(Regex::cached_count(), Regex::CACHE_CAPACITY);
  // The dropped pattern still works for whoever holds it, and asking again compiles it afresh.
  EXPECT_TRUE(first->is_match("a first-12 b"));
  auto again = Regex::cached("first-[0-9]+");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, first);
  EXPECT_TRUE(again->is_match("a first-12 b"));
  // A recently used text survives the eviction of older ones.
  auto recent = Regex::cached("p" + std::to_string(Regex::CACHE_CAPACITY));
  Regex::cached("one-more");
  EXPECT_EQ(Regex::cached("p" + std::to_string(Regex::CACHE_CAPACITY)), recent);
}

TEST(Unicode, PropertiesAndLowerCase) {
  EXPECT_TRUE(unicode::is_white_space(U'\u2003'));
  EXPECT_FALSE(unicode::is_white_space(U'x'));
  EXPECT_TRUE(unicode::is_alphabetic(U'é'));
  EXPECT_TRUE(unicode::is_numeric(U'½'));
  EXPECT_EQ(unicode::to_lower("ÉCOLE İ ABC"), "école i̇ abc");
  EXPECT_EQ(unicode::trim("\u00a0 x y \u3000"), "x y");
}

TEST(Unicode, LossyDecodingReplacesEachInvalidSequenceOnce) {
  EXPECT_EQ(unicode::lossy("a\xff" "b"), "a\uFFFDb");
  EXPECT_EQ(unicode::lossy("\xe2\x82"), "\uFFFD");  // one truncated sequence, one replacement
  EXPECT_EQ(unicode::char_count("aé€😀"), 4u);
  EXPECT_TRUE(unicode::is_valid_utf8("aé"));
  EXPECT_FALSE(unicode::is_valid_utf8("\xc0\xaf"));
}

TEST(Unicode, ValidUtf8AcrossRunsOfAscii) {
  // Runs of ASCII are passed over eight bytes at a time: what lies between and after them is
  // still judged character by character.
  const std::string ascii = "0123456789abcdefghij";
  const std::pair<std::string, bool> cases[] = {
      {ascii, true},
      {ascii + "é" + ascii + "€" + ascii + "😀", true},
      {ascii + "\xff" + ascii, false},
      {ascii + "é" + ascii + "\xe2\x82", false},  // truncated at the end
      {ascii + "\xed\xa0\x80" + ascii, false},  // a surrogate
      {ascii + "\xc0\xaf", false},               // overlong
      {"é" + ascii + "\x80", false},              // a lone continuation byte after a run
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(unicode::is_valid_utf8(text), valid) << text;
}

TEST(Blake3, KnownVectors) {
  EXPECT_EQ(blake3_hex(""), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
  EXPECT_EQ(blake3_hex("abc"), "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
  Blake3 h;
  h.update("a");
  h.update("bc");
  EXPECT_EQ(h.hex(), blake3_hex("abc"));
}

TEST(Blake3, AgreesWithB3sumOnALargeInput) {
  if (!std::filesystem::exists("/usr/bin/b3sum")) GTEST_SKIP() << "b3sum not installed";
  std::string data;
  for (int i = 0; i < 300000; ++i) data += static_cast<char>(i * 31 % 251);
  auto file = std::filesystem::temp_directory_path() / "tiravelon-b3.bin";
  std::ofstream(file, std::ios::binary) << data;
  std::string cmd = "/usr/bin/b3sum --no-names " + file.string();
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  char buf[128] = {};
  ASSERT_TRUE(fgets(buf, sizeof buf, p));
  pclose(p);
  std::filesystem::remove(file);
  EXPECT_EQ(std::string(buf, 64), blake3_hex(data));
}

}  // namespace
}  // namespace tiravelon
