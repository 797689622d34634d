// The fixed patterns of the legacy .NET extractors.
#include "discover/legacy/patterns.hpp"

#include <array>
#include <vector>

namespace tiravelon::legacy {

namespace {

constexpr std::array<PatternDef, static_cast<size_t>(Pat::COUNT)> PATTERNS{{
    // The keyword and name of a declaration; what may follow up to the body's '{' is read by hand
    // (see `types`), so that a run of unfinished declarations costs linear time.
    {Pat::CLASS_START, "CLASS_START", R"re(\bclass\s+(\w+)\s*)re"},
    {Pat::INTERFACE_START, "INTERFACE_START", R"re(\binterface\s+(\w+)\s*)re"},
    // Searched from a position: "\G" anchors it there at compile time, which keeps it compiled to
    // machine code (an anchored match asked at run time is interpreted, and the interpreter first
    // checks the whole rest of the text for invalid UTF-8).
    {Pat::SPACES, "SPACES", R"re(\G\s*)re"},
    // Group 1 present for MapHttpRoute.
    {Pat::MAP_ROUTE, "MAP_ROUTE", R"re(\.\s*Map(Http)?Route\s*\()re"},
    {Pat::STRING, "STRING", R"re(@?"([^"]*)")re"},
    {Pat::DEFAULTS, "DEFAULTS", R"re(defaults\s*:\s*new\s*\{([^}]*)\})re"},
    // Group 1 the name, group 2 a string value, group 3 an identifier value.
    {Pat::DEFAULT_ENTRY, "DEFAULT_ENTRY", R"re((\w+)\s*=\s*(?:"([^"]*)"|([\w.]+)))re"},
    {Pat::URL_ARG, "URL_ARG", R"re(url\s*:\s*@?"([^"]*)")re"},
    {Pat::ROUTE_TEMPLATE_ARG, "ROUTE_TEMPLATE_ARG", R"re(routeTemplate\s*:\s*@?"([^"]*)")re"},
    // Group 1 attribute lists, 2 modifiers, 3 return type, 4 name, 5 parameter list.
    {Pat::METHOD, "METHOD",
     R"re((?m)((?:\[[^\]\n]*\]\s*)*)public\s+((?:(?:async|virtual|override|new|sealed|static)\s+)*)([\w<>\[\],.?]+(?:\s*<[^>()]*>)?)\s+(\w+)\s*\(([^)]*)\))re"},
    {Pat::HTTP_VERB, "HTTP_VERB", R"re(\bHttp(Get|Post|Put|Delete|Patch|Head|Options)\b)re"},
    {Pat::ACCEPT_VERBS, "ACCEPT_VERBS", R"re(HttpVerbs\s*\.\s*(Get|Post|Put|Delete|Patch|Head|Options))re"},
    {Pat::ACTION_NAME, "ACTION_NAME", R"re(\bActionName\s*\(\s*"([^"]*)")re"},
    {Pat::ROUTE_ATTR, "ROUTE_ATTR", R"re(\bRoute\s*\(\s*@?"([^"]*)")re"},
    {Pat::ROUTE_PREFIX, "ROUTE_PREFIX", R"re(\[\s*RoutePrefix\s*\(\s*@?"([^"]*)")re"},
    // Group 1 the name with its optional '*', group 2 an optional '?'.
    {Pat::CONSTRAINT, "CONSTRAINT", R"re(\{(\*?\w+)(?::[^}?]*)?(\??)\})re"},
    {Pat::SVC_SERVICE, "SVC_SERVICE", R"re((?i)\bService\s*=\s*"([\w.`]+)")re"},
    {Pat::ASMX_CLASS, "ASMX_CLASS", R"re((?i)\bClass\s*=\s*"([\w.]+)")re"},
    {Pat::SERVICE_HOST, "SERVICE_HOST", R"re(\bServiceHost\s*\(\s*typeof\s*\(\s*([\w.]+)\s*\))re"},
    {Pat::OPERATION, "OPERATION",
     R"re(\[\s*(?:System\.ServiceModel\.)?OperationContract(?:Attribute)?\b[^\]]*\]\s*(?:\[[^\]]*\]\s*)*[^;{(]*?\b(\w+)\s*\()re"},
    {Pat::WEB_METHOD, "WEB_METHOD",
     R"re(\[\s*(?:System\.Web\.Services\.)?WebMethod(?:Attribute)?\b[^\]]*\]\s*(?:\[[^\]]*\]\s*)*public\s+[^(]*?\b(\w+)\s*\()re"},
    // Group 1 the route URL, group 2 the physical file.
    {Pat::MAP_PAGE_ROUTE, "MAP_PAGE_ROUTE",
     R"re(\.\s*MapPageRoute\s*\(\s*(?:routeName\s*:\s*)?"[^"]*"\s*,\s*(?:routeUrl\s*:\s*)?"([^"]*)"\s*,\s*(?:physicalFile\s*:\s*)?"([^"]*)")re"},
    // Group 1 the proxy class, group 2 the contract without its namespace.
    {Pat::CLIENT_BASE, "CLIENT_BASE",
     R"re(\bclass\s+(\w+)\s*:\s*(?:System\.ServiceModel\.)?(?:ClientBase|DuplexClientBase)\s*<\s*(?:[\w.]+\.)?(\w+)\s*>)re"},
    {Pat::CONTRACT_METHOD, "CONTRACT_METHOD",
     R"re((?m)^\s*(?:\[[^\]]*\]\s*)*[\w<>\[\],.?]+(?:<[^>]*>)?\s+(\w+)\s*\([^)]*\)\s*;)re"},
    // Group 1 the receiver, group 2 the method called on it.
    {Pat::MEMBER_CALL, "MEMBER_CALL", R"re(\b(\w+)\s*\.\s*(\w+)\s*\()re"},
    {Pat::WORD, "WORD", R"re(\w+)re"},
}};

constexpr bool in_order() {
  for (size_t i = 0; i < PATTERNS.size(); ++i) {
    if (static_cast<size_t>(PATTERNS[i].id) != i) return false;
  }
  return true;
}
static_assert(in_order(), "the pattern table follows the order of Pat");

}  // namespace

std::span<const PatternDef> pattern_table() { return PATTERNS; }

const Regex& pattern(Pat p) {
  static const std::vector<Regex> COMPILED = [] {
    std::vector<Regex> out;
    out.reserve(PATTERNS.size());
    for (const PatternDef& d : PATTERNS) out.emplace_back(d.text);
    return out;
  }();
  return COMPILED[static_cast<size_t>(p)];
}

}  // namespace tiravelon::legacy
