#pragma once
// The parse the readers' tests start from: a text parsed as a scan parses it, under the work
// budget of its size.

#include <optional>
#include <string_view>

#include "discover/code/budget.hpp"
#include "discover/code/syntax.hpp"

namespace tiravelon::testing {

/// The tree of `text` under `parser`'s grammar, or nothing when it does not parse within its
/// budget.
inline std::optional<code::syntax::Tree> parsed(code::syntax::Parser& parser, std::string_view text) {
  return parser.parse(text, code::parse_budget(text.size())).tree;
}

}  // namespace tiravelon::testing
