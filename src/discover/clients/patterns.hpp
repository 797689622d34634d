#pragma once
// The fixed patterns of the client-call text operations. Private to the area.

#include <string_view>

#include "core/regex.hpp"

namespace tiravelon::clients {

/// Names of the fixed patterns, in the order of `PATTERNS`.
enum class Pattern : size_t { printf_verb };

/// Every fixed pattern of the area, compiled together on first use.
inline constexpr std::string_view PATTERNS[] = {
    // A printf verb: '%', flags, width and precision, one letter.
    R"(%[-+# 0-9.]*[a-zA-Z])",
};

/// The compiled form of fixed pattern `p`.
inline const Regex& pattern(Pattern p) { return fixed_pattern<PATTERNS>(static_cast<size_t>(p)); }

}  // namespace tiravelon::clients
