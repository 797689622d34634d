#pragma once
// The fixed patterns of the mount computation. Private to the area.

#include <string_view>

#include "core/regex.hpp"

namespace tiravelon::mounts {

/// Names of the fixed patterns, in the order of `PATTERNS`.
enum class Pattern : size_t { local_router, use, target, exported, use_hint, factory };

/// Every fixed pattern of the area, compiled together on first use.
inline constexpr std::string_view PATTERNS[] = {
    // A variable initialised by calling or constructing a router or an application; group 1.
    R"(\b(?:const|let|var)\s+([\w$]+)\s*(?::[^=\n]+)?=\s*(?:new\s+)?(?:express\s*\.\s*)?(?:Router|express|Hono|Koa|KoaRouter|OpenAPIHono)\s*(?:<[^>()]*>)?\s*\()",
    // A mount call; group 1 the receiver.
    R"(\b([\w$]+)\s*\.\s*(?:use|route)\s*\()",
    // One whole argument naming what is mounted; group 1 the name, group 2 "(" for a call.
    R"(^(?:await\s+)?([\w$]+)\s*(?:<[^>()]*>)?\s*(\(|$))",
    // An exported function (group 1) or variable (group 2).
    R"(\bexport\s+(?:default\s+)?(?:async\s+)?(?:function\s*\*?\s*([\w$]+)|(?:const|let|var)\s+([\w$]+)))",
    // The end of every mount call, after its receiver. The mount pattern, which costs far more,
    // is only tried where this is found.
    R"(\.\s*(?:use|route)\s*\()",
    // A variable declared as the result of a call: group 1 the variable, group 2 the function.
    R"(\b(?:const|let|var)\s+([\w$]+)\s*(?::[^=\n]+)?=\s*(?:await\s+)?([\w$]+)\s*\()",
};

/// The compiled form of fixed pattern `p`.
inline const Regex& pattern(Pattern p) { return fixed_pattern<PATTERNS>(static_cast<size_t>(p)); }

}  // namespace tiravelon::mounts
