#pragma once
// The fixed patterns of the front-end module reader. Private to the area.

#include <string_view>

#include "core/regex.hpp"

namespace tiravelon::front {

/// Names of the fixed patterns, in the order of `PATTERNS`.
enum class Pattern : size_t { import, lazy, export_decl, export_default, module_exports, export_list, id };

/// Every fixed pattern of the area, compiled together on first use.
inline constexpr std::string_view PATTERNS[] = {
    // An import with a from clause: group 1 the default part, 2 the braced list or namespace,
    // 3 the specifier's opening quote.
    R"re((?s)\bimport\s+(?:type\s+)?([\w$]+\s*,?\s*)?(\{[^}]*\}|\*\s*as\s+[\w$]+)?\s*from\s*(['"]))re",
    // A constant given a lazy loader `() => import(...)`, maybe inside an object argument:
    // group 1 the constant, 2 the specifier's opening quote.
    R"re(\b(?:const|let|var)\s+([\w$]+)\s*=\s*[\w$.]*\s*\(\s*(?:\{[^;]*?)?\(\s*\)\s*=>\s*import\s*\(\s*(['"]))re",
    // An exported declaration; group 1 its name.
    R"re(\bexport\s+(?:async\s+)?(?:const|let|var|function\*?|class)\s+([\w$]+))re",
    // A default export of a name; group 1 the name.
    R"re(\bexport\s+default\s+(?:async\s+)?(?:(?:function|class)\s+)?([\w$]+))re",
    // A CommonJS export of a name; group 1 the name.
    R"re(\bmodule\.exports\s*=\s*([\w$]+))re",
    // An export list; group 1 what lies between the braces.
    R"re(\bexport\s*\{([^}]*)\})re",
    // A name that holds an identifier value.
    R"re((?i)^(?:id|ids|uuid|guid|slug|key|code|name|number|no)$|(?:Id|Ids|ID|Uuid|Slug|Code|Number|_id)$)re",
};

/// The compiled form of fixed pattern `p`.
inline const Regex& pattern(Pattern p) { return fixed_pattern<PATTERNS>(static_cast<size_t>(p)); }

}  // namespace tiravelon::front
