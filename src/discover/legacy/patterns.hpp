#pragma once
// The fixed patterns of the legacy .NET extractors. Private to the area.

#include <cstddef>
#include <iterator>
#include <string_view>

#include "core/regex.hpp"

namespace tiravelon::legacy {

/// Names of the fixed patterns, in the order of `PATTERNS`.
enum class Pat : size_t {
  CLASS_START,
  INTERFACE_START,
  SPACES,
  MAP_ROUTE,
  STRING,
  DEFAULTS,
  DEFAULT_ENTRY,
  URL_ARG,
  ROUTE_TEMPLATE_ARG,
  METHOD,
  HTTP_VERB,
  ACCEPT_VERBS,
  ACTION_NAME,
  ROUTE_ATTR,
  ROUTE_PREFIX,
  CONSTRAINT,
  SVC_SERVICE,
  ASMX_CLASS,
  SERVICE_HOST,
  OPERATION,
  WEB_METHOD,
  MAP_PAGE_ROUTE,
  CLIENT_BASE,
  CONTRACT_METHOD,
  MEMBER_CALL,
  WORD,
  COUNT,
};

/// Every fixed pattern of the area, in `Pat` order, compiled together on first use.
inline constexpr std::string_view PATTERNS[] = {
    // The keyword and name of a declaration; what may follow up to the body's '{' is read by hand
    // (see `types`), so that a run of unfinished declarations costs linear time.
    R"re(\bclass\s+(\w+)\s*)re",
    R"re(\binterface\s+(\w+)\s*)re",
    // Searched from a position: "\G" anchors it there at compile time, which keeps it compiled to
    // machine code (an anchored match asked at run time is interpreted, and the interpreter first
    // checks the whole rest of the text for invalid UTF-8).
    R"re(\G\s*)re",
    // Group 1 present for MapHttpRoute.
    R"re(\.\s*Map(Http)?Route\s*\()re",
    R"re(@?"([^"]*)")re",
    R"re(defaults\s*:\s*new\s*\{([^}]*)\})re",
    // Group 1 the name, group 2 a string value, group 3 an identifier value.
    R"re((\w+)\s*=\s*(?:"([^"]*)"|([\w.]+)))re",
    R"re(url\s*:\s*@?"([^"]*)")re",
    R"re(routeTemplate\s*:\s*@?"([^"]*)")re",
    // Group 1 attribute lists, 2 modifiers, 3 return type, 4 name, 5 parameter list.
    R"re((?m)((?:\[[^\]\n]*\]\s*)*)public\s+((?:(?:async|virtual|override|new|sealed|static)\s+)*)([\w<>\[\],.?]+(?:\s*<[^>()]*>)?)\s+(\w+)\s*\(([^)]*)\))re",
    R"re(\bHttp(Get|Post|Put|Delete|Patch|Head|Options)\b)re",
    R"re(HttpVerbs\s*\.\s*(Get|Post|Put|Delete|Patch|Head|Options))re",
    R"re(\bActionName\s*\(\s*"([^"]*)")re",
    R"re(\bRoute\s*\(\s*@?"([^"]*)")re",
    R"re(\[\s*RoutePrefix\s*\(\s*@?"([^"]*)")re",
    // Group 1 the name with its optional '*', group 2 an optional '?'.
    R"re(\{(\*?\w+)(?::[^}?]*)?(\??)\})re",
    R"re((?i)\bService\s*=\s*"([\w.`]+)")re",
    R"re((?i)\bClass\s*=\s*"([\w.]+)")re",
    R"re(\bServiceHost\s*\(\s*typeof\s*\(\s*([\w.]+)\s*\))re",
    R"re(\[\s*(?:System\.ServiceModel\.)?OperationContract(?:Attribute)?\b[^\]]*\]\s*(?:\[[^\]]*\]\s*)*[^;{(]*?\b(\w+)\s*\()re",
    R"re(\[\s*(?:System\.Web\.Services\.)?WebMethod(?:Attribute)?\b[^\]]*\]\s*(?:\[[^\]]*\]\s*)*public\s+[^(]*?\b(\w+)\s*\()re",
    // Group 1 the route URL, group 2 the physical file.
    R"re(\.\s*MapPageRoute\s*\(\s*(?:routeName\s*:\s*)?"[^"]*"\s*,\s*(?:routeUrl\s*:\s*)?"([^"]*)"\s*,\s*(?:physicalFile\s*:\s*)?"([^"]*)")re",
    // Group 1 the proxy class, group 2 the contract without its namespace.
    R"re(\bclass\s+(\w+)\s*:\s*(?:System\.ServiceModel\.)?(?:ClientBase|DuplexClientBase)\s*<\s*(?:[\w.]+\.)?(\w+)\s*>)re",
    R"re((?m)^\s*(?:\[[^\]]*\]\s*)*[\w<>\[\],.?]+(?:<[^>]*>)?\s+(\w+)\s*\([^)]*\)\s*;)re",
    // Group 1 the receiver, group 2 the method called on it.
    R"re(\b(\w+)\s*\.\s*(\w+)\s*\()re",
    R"re(\w+)re",
};
static_assert(std::size(PATTERNS) == static_cast<size_t>(Pat::COUNT), "one pattern per name of Pat");

/// The compiled form of fixed pattern `p`.
inline const Regex& pattern(Pat p) { return fixed_pattern<PATTERNS>(static_cast<size_t>(p)); }

}  // namespace tiravelon::legacy
