/*
 * Pins down, through input and expected output, how manifest XML is scanned as plain text:
 * comments are blanked, start tags of one name are listed, then a quoted attribute value is looked
 * up inside a tag. Blanking keeps the byte length, so a tag's offset plus a value's offset inside
 * that tag is still a position in the original file. The last test chains the three steps in that
 * order.
 */
#include "discover/manifests/text.hpp"

#include <gtest/gtest.h>

#include "core/text.hpp"

namespace tiravelon::manifests {
namespace {

TEST(BlankXmlComments, KeepsLengthLineEndsAndOffsets) {
  auto spaces = [](size_t n) { return std::string(n, ' '); };
  // The closing dashes may overlap the opening ones, so "<!-->" is a whole comment of 5 bytes, and
  // an unclosed comment is blanked to the end of the text.
  const std::pair<std::string_view, std::string> cases[] = {
      {"a<!-- b -->c", "a" + spaces(10) + "c"},
      {"<!-->x", spaces(5) + "x"},
      {"<!--->x", spaces(6) + "x"},
      {"a<!-- open", "a" + spaces(9)},
      {"<!--\xC3\xA9-->", spaces(9)},  // a two-byte character becomes two spaces
      {"<!-- a\r\nb -->\nc", spaces(6) + "\r\n" + spaces(5) + "\nc"},
      {"<a/><!--1--><!--2-->", "<a/>" + spaces(16)},
      {"-->no comment<!- -", "-->no comment<!- -"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(blank_xml_comments(in), out) << in;
}

TEST(XmlElements, ListsEveryStartTagWithItsInnerText) {
  struct Case {
    std::string_view text;
    std::string_view name;
    std::vector<XmlElement> want;
  };
  // A tag stops before the first '>', even a quoted one, so value='1>2' is cut after the 1. The
  // inner text ends at the first closing tag, which nested elements of the same name share, and is
  // empty for a self-closing or unclosed element.
  const Case cases[] = {
      {"<add key='a'/><add key='b'></add>", "add",
       {{"<add key='a'/", 0, ""}, {"<add key='b'", 14, ""}}},
      {"<addition/><add>", "add", {{"<add", 11, ""}}},
      {"<a><a>x</a></a>", "a", {{"<a", 0, "<a>x"}, {"<a", 3, "x"}}},
      {"<add value='1>2'/>", "add", {{"<add value='1", 0, ""}}},
      {"<add value='1>2'/></add>", "add", {{"<add value='1", 0, "2'/>"}}},
      {"<Add/><x:add/>", "add", {}},
      {"<add></add >", "add", {{"<add", 0, ""}}},
      {"x<add", "add", {}},
      {"<add key='x'", "add", {}},
      {"<add\nkey='x'>y</add>", "add", {{"<add\nkey='x'", 0, "y"}}},
      {"<add\xE3\x80\x80k='x'>y</add>", "add", {{"<add\xE3\x80\x80k='x'", 0, "y"}}},  // ideographic space
      {"<b>1</b><b x>2", "b", {{"<b", 0, "1"}, {"<b x", 8, ""}}},
      {"<p>a<p>b</p>", "p", {{"<p", 0, "a<p>b"}, {"<p", 4, "b"}}},
  };
  for (const auto& c : cases) {
    auto got = xml_elements(c.text, c.name);
    ASSERT_EQ(got.size(), c.want.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].tag, c.want[i].tag) << c.text;
      EXPECT_EQ(got[i].offset, c.want[i].offset) << c.text;
      EXPECT_EQ(got[i].inner, c.want[i].inner) << c.text;
    }
  }
}

TEST(XmlAttr, FindsQuotedValuesAfterASeparator) {
  using Want = std::optional<std::pair<std::string, size_t>>;
  struct Case {
    std::string_view tag;
    std::string_view name;
    Want want;
  };
  // The number is the byte offset of the value's first character, after the quote: in "<add key =
  // 'a'" the quote is at 11 and the value at 12. Values come back raw, with entities and spaces
  // kept.
  const Case cases[] = {
      {"<add key = 'a' value=\"b\"", "key", Want{{"a", 12}}},
      {"<add key = 'a' value=\"b\"", "value", Want{{"b", 22}}},
      {"<add mykey='x' key='y'", "key", Want{{"y", 20}}},
      {"<add keyx='1' key='2'", "key", Want{{"2", 19}}},
      {"<add key='a' key='b'", "key", Want{{"a", 10}}},
      {"<add key='a &amp; b'", "key", Want{{"a &amp; b", 10}}},
      {"<add key=' x '", "key", Want{{" x ", 10}}},
      {"<add key='say \"hi\"'", "key", Want{{"say \"hi\"", 10}}},
      {"<add key=''", "key", Want{{"", 10}}},
      {"<add\tkey='t'", "key", Want{{"t", 10}}},
      {"<add Key='a'", "key", std::nullopt},
      {"<add key=y", "key", std::nullopt},
      {"<add key='a", "key", std::nullopt},
      {"<add key=y key='z'", "key", std::nullopt},   // the first occurrence decides
      {"<add key", "key", std::nullopt},
      {"<add\xC2\xA0key='a'", "key", std::nullopt},  // a no-break space is no separator
      {"<add key\xE3\x80\x80=\xE3\x80\x80'a'", "key", Want{{"a", 16}}},
      {"<add other='x key=\"in\"'", "key", Want{{"in", 19}}},  // values are not skipped
      {"<add key='a'", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(xml_attr(c.tag, c.name), c.want) << c.tag << " / " << c.name;
}

TEST(XmlOffsets, ComposeIntoFilePositions) {
  const std::string_view file = "<root>\n  <!-- \xC3\xA9 -->\n  <add key='v\xC3\xA9' other='x'/>\n</root>";
  std::string blanked = blank_xml_comments(file);
  auto els = xml_elements(blanked, "add");
  ASSERT_EQ(els.size(), 1u);
  auto attr = xml_attr(els[0].tag, "other");
  ASSERT_TRUE(attr);
  // The value sits at byte 23 + 22 = 45, which is 24 bytes into the third line; the two-byte
  // character before it counts once, giving column 24 counted from 1.
  EXPECT_EQ(LineIndex(file).chars(els[0].offset + attr->second), std::pair(3u, 24u));
}

}  // namespace
}  // namespace tiravelon::manifests
