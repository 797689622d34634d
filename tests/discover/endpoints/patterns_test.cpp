// Every fixed pattern of the interface extractors compiles, and names put into run-time patterns
// match literally.
#include <gtest/gtest.h>

#include "discover/endpoints/patterns.hpp"

namespace tiravelon::endpoints {
namespace {

TEST(EndpointPatterns, EveryFixedPatternCompiles) {
  for (const PatternDef& d : pattern_table()) {
    EXPECT_TRUE(Regex::try_new(d.text)) << d.name;
    EXPECT_EQ(&pattern(d.id), &pattern(d.id)) << d.name;
  }
}

TEST(EndpointPatterns, EscapedNamesMatchOnlyThemselves) {
  for (std::string_view name : {"a\\E.*", "x(y", "\\Q[", "$^|?+{1}", "é#z w"}) {
    auto re = Regex::try_new("^" + Regex::escape(name) + "$");
    ASSERT_TRUE(re) << name;
    EXPECT_TRUE(re->is_match(name)) << name;
    EXPECT_FALSE(re->is_match(std::string(name) + "!")) << name;
  }
}

}  // namespace
}  // namespace tiravelon::endpoints
