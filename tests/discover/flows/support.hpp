#pragma once
// Helpers of the flow tests: a flow as one line, and the flows of a snippet.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <span>

#include <string>
#include <string_view>
#include <vector>

#include "discover/code/specs.hpp"
#include "discover/flows/flows.hpp"
#include "../parsed.hpp"

namespace tiravelon::flows::testing {

/// "line:col kind op tech -> target rule confidence [entities] package requires".
inline std::string describe(const Flow& f) {
  std::string out = fmt::format("{}:{} {} {} {}", f.line, f.col, f.kind, f.op, f.tech);
  if (f.target) out += " -> " + *f.target;
  out += fmt::format(" {} {}", f.rule, name_of(f.confidence));
  if (!f.entities.empty()) out += fmt::format(" [{}]", fmt::join(f.entities, ","));
  if (f.package) out += " " + std::string(*f.package);
  if (f.requires_) out += " requires " + *f.requires_;
  return out;
}

/// The `Found` of `text` parsed as `lang`.
inline Found found(code::Lang lang, std::string_view text) {
  code::ParserPool pool;
  auto tree = tiravelon::testing::parsed(pool.parser(lang), text);
  if (!tree) return {};
  return from_tree(lang, tree->root(), text);
}

/// The flows of `text` parsed as `lang`, described.
inline std::vector<std::string> flows(code::Lang lang, std::string_view text) {
  std::vector<std::string> out;
  for (const Flow& f : found(lang, text).flows) out.push_back(describe(f));
  return out;
}

/// A snippet and the flows it should give, described.
struct Case {
  std::string text;
  std::vector<std::string> want;
};

/// Checks every case, parsed as `lang`.
inline void expect_cases(std::span<const Case> cases, code::Lang lang) {
  for (const Case& c : cases) EXPECT_EQ(flows(lang, c.text), c.want) << c.text;
}

}  // namespace tiravelon::flows::testing
