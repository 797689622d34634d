// Titles of feature groups from message bundles: which bundle wins, which keys and values count,
// and how escapes read.
#include <gtest/gtest.h>

#include "report/cost/cost.hpp"

namespace tiravelon::cost {
namespace {

using front::SourceFile;

// The French bundle is listed third and still wins for "orders", so the ranking comes from the
// file name and not from the position in the list.
TEST(Labels, FrenchBundleFirstThenDefaultThenOtherLocales) {
  const std::vector<SourceFile> resources = {
      {"i18n/messages_en.properties", "orders.label=Orders\nbilling.label=Billing\n"},
      {"i18n/messages.properties", "orders.label=Orders (default)\nstock.label=Stock\n"},
      {"i18n/messages_fr.properties", "\n\n\n\n\n\n\n\n\n\n\norders.label = Commandes\n"},
      {"index.html", "orders.label=Not a bundle"},
  };
  const Labels labels = Labels::read(resources);
  // "orders" stands in three bundles and gives one entry; "stock" and "billing" make the other
  // two.
  EXPECT_EQ(labels.entries.size(), 3u);
  // The next line dereferences the result, so a missing entry has to end the test here.
  ASSERT_NE(labels.find("orders"), nullptr);
  EXPECT_EQ(*labels.find("orders"), (Label{"Commandes", "i18n/messages_fr.properties:12"}));
  EXPECT_EQ(labels.find("stock")->place, "i18n/messages.properties:2");
  EXPECT_EQ(labels.find("billing")->label, "Billing");
  // Names are matched with their case.
  EXPECT_EQ(labels.find("Orders"), nullptr);
}

TEST(Labels, PrefixedKeyReplacesAPlainOneOfTheSameBundleOnly) {
  const std::vector<SourceFile> later = {{"m.properties", "\n\norders.label=Orders\n\n\n\n\n\nreact.orders.label=My orders\n"}};
  EXPECT_EQ(*Labels::read(later).find("orders"), (Label{"My orders", "m.properties:9"}));
  const std::vector<SourceFile> earlier = {{"m.properties", "\n\nreact.orders.label=My orders\n\n\n\n\n\norders.label=Orders\n"}};
  EXPECT_EQ(*Labels::read(earlier).find("orders"), (Label{"My orders", "m.properties:3"}));
  // A prefixed key in a later bundle leaves the first bundle's plain entry alone.
  const std::vector<SourceFile> two = {{"a_fr.properties", "orders.label=Commandes\n"},
                                       {"b.properties", "react.orders.label=Mes commandes\n"}};
  // The rank of the bundle comes before the prefix, so the label of a_fr.properties stays.
  EXPECT_EQ(Labels::read(two).find("orders")->label, "Commandes");
}

TEST(Labels, KeysAndValuesThatGiveNoTitle) {
  const std::vector<SourceFile> resources = {{"m.properties",
                                              "lower.label=commandes\n"
                                              "html.label=<b>Orders</b>\n"
                                              "holder.label=Orders {0}\n"
                                              "empty.label=\n"
                                              "accent.label=\\u00e9t\\u00e9\n"
                                              "label=Plain\n"
                                              ".label=Nameless\n"
                                              "admin.menu.label=Menu\n"
                                              "no separator here\n"
                                              "# comment.label=Commented\n"
                                              "digit.label=2 items\n"}};
  const Labels labels = Labels::read(resources);
  // "accent" is refused after decoding: the value becomes "été", which starts with a lower-case
  // letter like "commandes". A key with two dots before its end gives neither "admin" nor
  // "admin.menu", and a bare "label" has no name part.
  for (const char* name : {"lower", "html", "holder", "empty", "accent", "admin", "admin.menu", "label"}) {
    EXPECT_EQ(labels.find(name), nullptr) << name;
  }
  // A key that is only the suffix is kept under the empty name.
  EXPECT_EQ(labels.find("")->label, "Nameless");
  // A leading # does not make the line a comment here; it becomes part of the name.
  EXPECT_EQ(labels.find("# comment")->label, "Commented");
  // A digit may open a title: what is refused is a lower-case first letter, not everything that is
  // not upper case.
  EXPECT_EQ(labels.find("digit")->label, "2 items");
}

TEST(Labels, EscapesAreRead) {
  // The raw strings hand the backslashes to the reader untouched. \n reads as a space, while \t
  // just loses its backslash. "+041" is taken as hexadecimal 41, the letter A. Four characters
  // that are no number, or a lone surrogate such as D800, vanish together with the escape, and a
  // backslash at the very end is dropped.
  const std::pair<std::string, std::string> cases[] = {
      {R"(Caf\u00e9 Line1\nLine2)", "Café Line1 Line2"},
      {R"(A\tB\\C)", "AtB\\C"},
      {R"(X\u+041Y)", "XAY"},
      {R"(X\uzzzzY)", "XY"},
      {R"(X\uD800Y)", "XY"},
      {R"(End\)", "End"},
  };
  for (const auto& [value, want] : cases) {
    // The value ends the text without a line feed, so the last line must be read as well.
    const std::vector<SourceFile> resources = {{"m.properties", "x.label=" + value}};
    const Labels labels = Labels::read(resources);
    const Label* l = labels.find("x");
    ASSERT_NE(l, nullptr) << value;
    EXPECT_EQ(l->label, want) << value;
  }
}

}  // namespace
}  // namespace tiravelon::cost
