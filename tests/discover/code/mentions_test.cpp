// Whole-word name search over many texts.
#include "discover/code/mentions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace tiravelon::code {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Texts = std::vector<std::pair<uint64_t, std::string_view>>;

// Copies the result into an ordered map with owned string keys, so a test can compare it with a
// literal map whatever order by_name iterates in. A name without a mention has no key at all,
// rather than an empty list.
std::map<std::string, std::vector<uint64_t>> found(std::vector<std::string_view> names, const Texts& texts) {
  std::map<std::string, std::vector<uint64_t>> out;
  for (const auto& [name, ids] : Mentions::find(names, texts).by_name) out.emplace(name, ids);
  return out;
}

// In text 1 "user" counts through "let user" alone: "getUser" differs in case, and in "user_id" an
// underscore follows. "User" stays absent because a letter precedes it in "getUser". Text 3 also
// mentions "user", but two ids were already collected.
TEST(Mentions, PrefixesOverlapsAndCaseAreSeparatePatterns) {
  Texts texts = {{1, "let user = getUser(user_id)"}, {2, "user"}, {3, "user"}};
  auto got = found({"user", "User", "user_id"}, texts);
  EXPECT_EQ(got, (std::map<std::string, std::vector<uint64_t>>{{"user", {1, 2}}, {"user_id", {1}}}));

  // The shorter name inside the longer one is still examined, and vice versa.
  got = found({"format", "format.ts", "ts"}, {{7, "see format.ts, or format"}});
  // A dot is no word character, so "format" and "ts" both stand alone inside "format.ts".
  EXPECT_EQ(got, (std::map<std::string, std::vector<uint64_t>>{
                     {"format", {7}}, {"format.ts", {7}}, {"ts", {7}}}));
  // Overlapping occurrences of one name: "aa" in "aaa" never stands alone, in "aa aa" it does.
  EXPECT_THAT(found({"aa"}, {{1, "aaa"}}), IsEmpty());
  EXPECT_EQ(found({"aa"}, {{1, "aa aa"}}).at("aa"), std::vector<uint64_t>{1});
}

// ASCII letters, digits, underscore and dollar next to a name join it to a longer word. The bytes
// of é do not, so "éuser" still mentions "user". Start and end of the text are boundaries too.
TEST(Mentions, WordBoundaries) {
  const std::pair<std::string_view, bool> cases[] = {
      {"user", true},       {"(user)", true},     {"$user", false},  {"user2", false},
      {"_user", false},     {"éuser", true},      {"useré", true},   {"myuser", false},
      {"user.name", true},  {"us", false},        {"", false},       {"a\nuser\n", true},
  };
  for (const auto& [text, mentioned] : cases) {
    EXPECT_EQ(Mentions::find(std::vector<std::string_view>{"user"}, Texts{{1, text}}).contains("user"), mentioned)
        << text;
  }
}

TEST(Mentions, IdsAcrossTexts) {
  // At most two distinct ids, in text order; a repeated text or occurrence counts once.
  Texts texts = {{5, "Button Button"}, {5, "Button"}, {2, "x"}, {9, "<Button/>"}, {4, "Button"}};
  // The name list repeats "Button" to show that a duplicate pattern changes nothing. Id 5 comes
  // from two texts and is kept once, 9 is the second distinct id, and 4 is dropped. Two ids are
  // enough for by_other_than: with two distinct ones, at least one differs from whatever id is
  // asked about.
  auto m = Mentions::find(std::vector<std::string_view>{"Button", "Button", "Missing"}, texts);
  EXPECT_THAT(m.of("Button"), ElementsAre(5, 9));
  EXPECT_TRUE(m.by_other_than("Button", 5));
  EXPECT_FALSE(m.contains("Missing"));
  EXPECT_THAT(m.of("Missing"), IsEmpty());

  auto alone = Mentions::find(std::vector<std::string_view>{"x"}, Texts{{3, "x"}, {3, "x"}});
  EXPECT_THAT(alone.of("x"), ElementsAre(3));
  EXPECT_FALSE(alone.by_other_than("x", 3));
}

// An empty name is skipped instead of matching everywhere, and it does not disturb a real name in
// the same list.
TEST(Mentions, EmptyListsAndNames) {
  Texts texts = {{1, "anything at all"}};
  EXPECT_THAT(Mentions::find(std::vector<std::string_view>{}, texts).by_name, IsEmpty());
  EXPECT_THAT(Mentions::find(std::vector<std::string_view>{"", ""}, texts).by_name, IsEmpty());
  EXPECT_THAT(Mentions::find(std::vector<std::string_view>{"at"}, Texts{}).by_name, IsEmpty());
  EXPECT_THAT(Mentions::find(std::vector<std::string_view>{"at", ""}, texts).of("at"), ElementsAre(1));
}

TEST(Mentions, ExactBytes) {
  // Names holding bytes that mean something to a pattern language are taken literally.
  std::string nul("a\0b", 3);
  // The string with the NUL is built with an explicit length of 3, since a plain literal would end
  // at the zero byte. Its view carries that length on into the search.
  Texts texts = {{1, "x.y* [z] a.b"}, {2, std::string_view(nul)}};
  auto m = Mentions::find(std::vector<std::string_view>{"x.y*", "[z]", "a.b", "x.y", std::string_view(nul)}, texts);
  EXPECT_THAT(m.of("x.y*"), ElementsAre(1));
  EXPECT_THAT(m.of("[z]"), ElementsAre(1));
  EXPECT_THAT(m.of("a.b"), ElementsAre(1));
  // "x.y" is found inside "x.y*" because the star is no word character and so ends the word.
  EXPECT_THAT(m.of("x.y"), ElementsAre(1));
  EXPECT_THAT(m.of(std::string_view(nul)), ElementsAre(2));
}

TEST(Mentions, ThreadsSearchAtOnce) {
  std::string big;
  for (int i = 0; i < 2000; ++i) big += "alpha beta gamma ";
  std::vector<std::thread> threads;
  // One char per thread: separate elements may be written at the same time without a lock, which
  // the packed bits of vector<bool> would not allow.
  std::vector<char> ok(8, 0);
  for (size_t t = 0; t < ok.size(); ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      std::vector<std::string> names{"alpha", "gamma", "name" + std::to_string(t)};
      std::vector<std::string_view> views(names.begin(), names.end());
      // Thread ids run from 0 to 7 and never equal 99, so "alpha" and "gamma" must give just the
      // id t, and the thread's own name just 99. Results mixed up between threads would change
      // these counts.
      auto m = Mentions::find(views, Texts{{t, big}, {99, names[2]}});
      ok[t] = m.of("alpha").size() == 1 && m.of("gamma").size() == 1 && m.of(names[2]).size() == 1;
    });
  }
  // All threads must be joined before ok is read, and before big and ok go out of scope.
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < ok.size(); ++t) EXPECT_TRUE(ok[t]) << t;
}

}  // namespace
}  // namespace tiravelon::code
