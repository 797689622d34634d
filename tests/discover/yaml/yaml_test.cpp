#include "discover/yaml/yaml.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tiravelon::yaml {

// Readable failures: a compact flow form with scalar positions.
void PrintTo(const Yaml& node, std::ostream* os) {
  if (auto* m = node.as_map()) {
    *os << "{";
    for (const auto& [k, v] : m->entries) {
      *os << '"' << k << "\": ";
      PrintTo(v, os);
      *os << ", ";
    }
    *os << "}";
  } else if (auto* s = node.as_seq()) {
    *os << "[";
    for (const auto& item : s->items) {
      PrintTo(item, os);
      *os << ", ";
    }
    *os << "]";
  } else if (auto* sc = node.as_scalar()) {
    *os << '"' << sc->text << "\"@" << sc->line << ":" << sc->column;
  } else {
    *os << "null";
  }
}

namespace {

Yaml scalar(std::string text, uint32_t line, uint32_t column) { return Yaml::Scalar{std::move(text), line, column}; }

Yaml map(std::vector<std::pair<std::string, Yaml>> entries) { return Yaml::Map{std::move(entries)}; }

Yaml seq(std::vector<Yaml> items) { return Yaml::Seq{std::move(items)}; }

Event ev(EventKind kind, std::string text = {}, ScalarStyle style = ScalarStyle::plain) {
  return Event{kind, std::move(text), style};
}

struct Case {
  std::string_view name;
  std::string_view text;
  std::vector<Yaml> docs;
};

TEST(YamlParse, BuildsPositionedTrees) {
  const Case cases[] = {
      {"flow and block", "a: 1\nb: [x, 'y']\n",
       {map({{"a", scalar("1", 1, 4)}, {"b", seq({scalar("x", 2, 5), scalar("y", 2, 9)})}})}},
      {"empty", "", {}},
      {"only a comment", "# nothing here\n", {}},
      {"two documents", "a\n---\n- b\n", {scalar("a", 1, 1), seq({scalar("b", 3, 3)})}},
      {"empty document", "---\n...\n", {scalar("", 2, 1)}},
      {"key without value", "image:\nb: c\n", {map({{"image", scalar("", 1, 7)}, {"b", scalar("c", 2, 4)}})}},
      {"duplicate keys", "k: 1\nk: 2\n", {map({{"k", scalar("1", 1, 4)}, {"k", scalar("2", 2, 4)}})}},
      {"collection as key", "? [a, b]\n: v\n", {map({{"", scalar("v", 2, 3)}})}},
      {"alias as key", "a: &k x\n*k : y\n", {map({{"a", scalar("x", 1, 7)}, {"", scalar("y", 2, 6)}})}},
      {"anchor and alias", "base: &b {x: 1}\nuse: *b\n",
       {map({{"base", map({{"x", scalar("1", 1, 14)}})}, {"use", Yaml::Null{}}})}},
      {"merge key", "a: &x {k: 1}\nb:\n  <<: *x\n",
       {map({{"a", map({{"k", scalar("1", 1, 11)}})}, {"b", map({{"<<", Yaml::Null{}}})}})}},
      {"quoted and plain columns", "k: 'it''s'\nq: \"a\\tb\"\np: x\n",
       {map({{"k", scalar("it's", 1, 5)}, {"q", scalar("a\tb", 2, 5)}, {"p", scalar("x", 3, 4)}})}},
      {"double quote at column 8", "a: 1\nb: 2\nimage: \"nginx\"\nplain: nginx\n",
       {map({{"a", scalar("1", 1, 4)},
             {"b", scalar("2", 2, 4)},
             {"image", scalar("nginx", 3, 9)},
             {"plain", scalar("nginx", 4, 8)}})}},
      {"tags and anchors are read past", "t: !!str 42\nu: &a 'v'\nw: &b # note\n  z\nn: !!str\n",
       {map({{"t", scalar("42", 1, 10)},
             {"u", scalar("v", 2, 8)},
             {"w", scalar("z", 4, 3)},
             {"n", scalar("", 5, 4)}})}},
      {"literal block", "- |\n  text\n- >\n  a\n  b\n", {seq({scalar("text\n", 1, 3), scalar("a b\n", 3, 3)})}},
      {"no types", "t: true\nn: null\ne: ~\np: 8080\n",
       {map({{"t", scalar("true", 1, 4)},
             {"n", scalar("null", 2, 4)},
             {"e", scalar("~", 3, 4)},
             {"p", scalar("8080", 4, 4)}})}},
      {"columns in characters", "\xC3\xA9: \xC3\xB1" "b\n\xE4\xB8\xAD\xE6\x96\x87: [\xF0\x9F\x98\x80, z]\n",
       {map({{"\xC3\xA9", scalar("\xC3\xB1" "b", 1, 4)},
             {"\xE4\xB8\xAD\xE6\x96\x87", seq({scalar("\xF0\x9F\x98\x80", 2, 6), scalar("z", 2, 9)})}})}},
      {"tab and CR LF", "a: 1\r\nb:\t'x'\r\n", {map({{"a", scalar("1", 1, 4)}, {"b", scalar("x", 2, 5)}})}},
      {"byte order mark", "\xEF\xBB\xBFk: v\n", {map({{"k", scalar("v", 1, 4)}})}},
      {"anchor used within its document", "---\na: &x 1\n---\nb: &x 2\nc: *x\n",
       {map({{"a", scalar("1", 2, 7)}}), map({{"b", scalar("2", 4, 7)}, {"c", Yaml::Null{}}})}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.docs) << c.name;
}

TEST(YamlParse, GivesNothingForAnyReaderError) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"unclosed flow in the third document", "a: 1\n---\nb: 2\n---\n[x, y\n"},
      {"mapping value in a plain scalar", "a: b: c\n"},
      {"bad indentation", "a:\n  b: 1\n c: 2\n"},
      {"unknown alias", "a: *nowhere\n"},
      {"alias to an anchor of an earlier document", "a: &x 1\n---\nb: *x\n"},
      {"unterminated quote", "a: 'open\n"},
      {"invalid UTF-8", "a: \xFF\xFE\n"},
  };
  for (const auto& [name, text] : cases) EXPECT_TRUE(parse(text).empty()) << name;
}

TEST(YamlParse, ReadsAnEmptyViewWithoutText) {
  EXPECT_TRUE(parse(std::string_view()).empty());
  EXPECT_TRUE(parse("").empty());
}

TEST(YamlParse, CapsNestingDepth) {
  auto nested = [](size_t depth) { return std::string(depth, '[') + "x" + std::string(depth, ']'); };
  auto deepest = parse(nested(MAX_DEPTH));
  ASSERT_EQ(deepest.size(), 1u);
  const Yaml* node = &deepest[0];
  for (size_t i = 0; i < MAX_DEPTH; ++i) {
    ASSERT_TRUE(node->as_seq() && node->as_seq()->items.size() == 1);
    node = &node->as_seq()->items[0];
  }
  EXPECT_EQ(*node, scalar("x", 1, MAX_DEPTH + 1));

  EXPECT_TRUE(parse(nested(MAX_DEPTH + 1)).empty());
  EXPECT_TRUE(parse(std::string(200000, '[')).empty());
  std::string block;
  for (size_t i = 0; i <= MAX_DEPTH; ++i) block += std::string(i, ' ') + "k:\n";
  EXPECT_TRUE(parse(block).empty());
}

TEST(YamlBuilder, GrowsAndFreesVeryDeepTreesWithoutRecursion) {
  constexpr size_t DEPTH = 200'000;
  Builder b;
  for (size_t i = 0; i < DEPTH; ++i) b.on_event(ev(EventKind::sequence_start), {});
  b.on_event(ev(EventKind::scalar, "leaf"), {1, 0});
  for (size_t i = 0; i < DEPTH; ++i) b.on_event(ev(EventKind::sequence_end), {});
  ASSERT_EQ(b.docs.size(), 1u);
  EXPECT_TRUE(b.stack.empty());
  b.docs.clear();  // must not overflow the stack

  Yaml chain = scalar("x", 1, 1);
  for (size_t i = 0; i < DEPTH; ++i) {
    Yaml::Map m;
    m.entries.emplace_back("k", std::move(chain));
    chain = Yaml(std::move(m));
  }
}

TEST(YamlBuilder, AbsorbsEndsThatMatchNoFrame) {
  Builder b;
  b.on_event(ev(EventKind::mapping_end), {});  // nothing open: ignored
  b.on_event(ev(EventKind::mapping_start), {});
  b.on_event(ev(EventKind::sequence_start), {});
  b.on_event(ev(EventKind::scalar, "lost"), {1, 0});
  b.on_event(ev(EventKind::mapping_end), {});   // closes the sequence frame: dropped
  b.on_event(ev(EventKind::scalar, "k"), {2, 0});
  b.on_event(ev(EventKind::scalar, "v", ScalarStyle::double_quoted), {2, 3});
  b.on_event(ev(EventKind::scalar, "pending"), {3, 0});
  b.on_event(ev(EventKind::mapping_end), {});  // the pending key is dropped
  ASSERT_EQ(b.docs.size(), 1u);
  EXPECT_EQ(b.docs[0], map({{"k", scalar("v", 2, 5)}}));
}

TEST(YamlTree, GetFindsTheFirstEntryOfAKey) {
  auto docs = parse("k: 1\nk: 2\n");
  ASSERT_EQ(docs.size(), 1u);
  ASSERT_TRUE(docs[0].get("k"));
  EXPECT_EQ(docs[0].get("k")->as_scalar()->text, "1");
  EXPECT_EQ(docs[0].get("missing"), nullptr);
  EXPECT_EQ(docs[0].get("k")->get("k"), nullptr);
}

TEST(YamlTopValue, ReadsATopLevelKeyFromItsLine) {
  const std::string_view project =
      "  name: indented\n"
      "name : spaced\n"
      "name: \"My App\" # the app\r\n"
      "name: second\n"
      "targets:\n";
  EXPECT_EQ(top_value(project, "name"), "My App");
  EXPECT_EQ(top_value(project, "targets"), "");
  EXPECT_EQ(top_value(project, "options"), std::nullopt);
  EXPECT_EQ(top_value("name:#x", "name"), "#x");
  EXPECT_EQ(top_value("name:  \"\"quoted\"  ", "name"), "quoted");
  EXPECT_EQ(top_value("name", "name"), std::nullopt);
  EXPECT_EQ(top_value("names: x\nname:\xE3\x80\x80y\xE3\x80\x80", "name"), "y");
}

}  // namespace
}  // namespace tiravelon::yaml
