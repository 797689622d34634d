// The extents of arguments read through a scope over the whole text: the same as the scans of
// each slice, for every slice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discover/clients/extents.hpp"
#include "discover/clients/strings.hpp"

namespace tiravelon::clients {
namespace {

// Every slice of `text` measured by both extents, one slice after another.
std::vector<size_t> every_extent(std::string_view text) {
  std::vector<size_t> out;
  for (size_t from = 0; from <= text.size(); ++from) {
    for (size_t to = from; to <= text.size(); ++to) {
      std::string_view slice = text.substr(from, to - from);
      out.push_back(top_level_end(slice));
      out.push_back(call_len(slice));
    }
  }
  return out;
}

TEST(ExtentScope, EverySliceMeasuresAsItsOwnScan) {
  // Brackets and separators at every depth, literals of every quote that scans from later places
  // pair the other way, escapes (which a list's scan ignores and an argument's scan honours, and
  // which bring two scans into one quote), a backslash as the last byte, and lists that never
  // close; then a long text of all of them, mixed, where the tables answer most slices.
  std::vector<std::string> texts = {
      "f(a, 'g(b)', \"h(c\", `i(d)`) j(\"k(')\", 'l(`')",
      "a, (b, c), [d; e] }, 'f, g' , `h, ${i}` ; j",
      "x => y(z, 'w\\', q), \"a\\\"b,\" ) ] , 'c",
      "\\' a, ' \\' b, \" \\\" c, ` \\` d, e '\\",
      "app.use('\\'(\napp.use('\\'(\n,a,a)",
  };
  const std::string alphabet = "()[]{}'\"`\\,; a";
  std::string mixed;
  for (unsigned k = 1; mixed.size() < 160; ++k) mixed += alphabet[(k * 7919u + k / 3) % alphabet.size()];
  texts.push_back(mixed);
  for (const std::string& text : texts) {
    std::vector<size_t> scanned = every_extent(text);
    ExtentScope scope(text);
    EXPECT_EQ(every_extent(text), scanned) << text;
    std::string copy = text;
    EXPECT_EQ(ExtentScope::holding(copy), nullptr);  // the same bytes elsewhere are another text
  }
}

}  // namespace
}  // namespace tiravelon::clients
