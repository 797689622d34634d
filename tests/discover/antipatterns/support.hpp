#pragma once
// Helpers of the antipattern tests: the smells of a snippet as one line each, "line:col rule
// [weak] message", so tables of cases stay readable.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

#include "discover/antipatterns/antipatterns.hpp"
#include "discover/code/specs.hpp"
#include "discover/smells/csharp.hpp"
#include "../parsed.hpp"

namespace tiravelon::antipatterns::testing {

using V = std::vector<std::string>;

inline V describe(const std::vector<Smell>& smells) {
  V out;
  for (const Smell& s : smells) {
    out.push_back(fmt::format("{}:{} {}{} {}", s.line, s.col, s.rule, s.weak ? " weak" : "", s.message));
  }
  return out;
}

/// The sorted and thinned smells of `text`, through the dispatcher (or, for C#, the C# pass).
inline V smells_of(code::Lang lang, std::string_view text) {
  code::ParserPool pool;
  auto tree = tiravelon::testing::parsed(pool.parser(lang), text);
  if (!tree) return {"no tree"};
  if (lang == code::Lang::csharp) return describe(smells::from_tree(tree->root(), text));
  return describe(from_tree(tree->root(), text, lang));
}

struct Case {
  std::string text;
  V expected;
};

/// Checks every case of a table.
inline void run(code::Lang lang, const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(smells_of(lang, c.text), c.expected) << c.text;
}

}  // namespace tiravelon::antipatterns::testing
