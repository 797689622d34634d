// The fixed patterns of the interface extractors. `\x22` is a double quote, so that the pattern
// texts read the same wherever they are quoted.
#include "discover/endpoints/patterns.hpp"

#include <array>
#include <vector>

namespace tiravelon::endpoints {

namespace {

constexpr std::array<PatternDef, static_cast<size_t>(Pat::COUNT)> PATTERNS{{
    // A decorator line: "@", an object, a verb-like method, then a quoted path starting with '/'
    // (group 1 method, group 2 path, group 3 rest of the line).
    {Pat::PY_ROUTE, "PY_ROUTE",
     R"re((?m)^\s*@\s*\w+\s*\.\s*(get|post|put|delete|patch|route|api_route)\s*\(\s*[rbuf]?['\x22](/[^'\x22]*)['\x22]([^\n]*))re"},
    {Pat::PY_METHODS, "PY_METHODS", R"re(['\x22](GET|POST|PUT|DELETE|PATCH|HEAD|OPTIONS)['\x22])re"},
    {Pat::PY_GRPC, "PY_GRPC", R"re(\badd_(\w+)Servicer_to_server\s*\()re"},
    {Pat::JAVA_GRPC, "JAVA_GRPC", R"re(extends\s+(?:\w+\.)*(\w+)Grpc\s*\.\s*\w+ImplBase)re"},
    // Group 1 kind, group 2 the path when a plain literal comes first.
    {Pat::JAVA_MAPPING, "JAVA_MAPPING",
     R"re(@(Get|Post|Put|Delete|Patch|Request)Mapping\s*(?:\(\s*(?:value\s*=\s*|path\s*=\s*)?\x22([^\x22]*)\x22)?)re"},
    // Group 1 an optional "prefix +", group 2 the path; the match runs to the end of the line.
    {Pat::GO_HANDLE, "GO_HANDLE", R"re(\.\s*(?:HandleFunc|Handle)\s*\(\s*((?:\w+\s*\+\s*)?)\x22(/[^\x22]*)\x22[^\n]*)re"},
    {Pat::GO_METHODS, "GO_METHODS", R"re(\.Methods\s*\(([^)]*)\))re"},
    {Pat::GO_REGISTER, "GO_REGISTER", R"re(\bRegister(\w+)Server\s*\()re"},
    // Group 1 new variable, group 2 receiver, group 3 calls chained before MapGroup, group 4 prefix.
    {Pat::CS_GROUP, "CS_GROUP",
     R"re((\w+)\s*=\s*(\w+)((?:\s*\.\s*\w+\s*\([^;]*?\))*?)\s*\.\s*MapGroup\s*\(\s*@?\x22([^\x22]*)\x22)re"},
    {Pat::CS_MAP, "CS_MAP", R"re((\w+)\s*\.\s*Map(Get|Post|Put|Delete|Patch)\s*\(\s*@?\x22([^\x22]*)\x22)re"},
    // Group 1 the generated outer class, group 2 the service name in front of "Base".
    {Pat::CS_GRPC_IMPL, "CS_GRPC_IMPL", R"re(class\s+\w+\s*(?:\([^)]*\))?\s*:\s*(?:[\w.]+\.)?(\w+)\.(\w+)Base\b)re"},
    // Group 1 the template, also when named as the `template` argument.
    {Pat::CS_ROUTE_ATTR, "CS_ROUTE_ATTR", R"re(\[\s*Route\s*\(\s*(?:template\s*:\s*)?\x22([^\x22]*)\x22)re"},
    {Pat::CS_CLASS, "CS_CLASS", R"re(\bclass\s+(\w+))re"},
    {Pat::CS_HTTP_ATTR, "CS_HTTP_ATTR", R"re(\[\s*Http(Get|Post|Put|Delete|Patch)\s*(?:\(\s*\x22([^\x22]*)\x22)?)re"},
    // Group 1 the type whose static members the file names bare.
    {Pat::CS_USING_STATIC, "CS_USING_STATIC", R"re((?m)^\s*(?:global\s+)?using\s+static\s+(?:global::)?([\w.]+)\s*;)re"},
    // A generated service base named bare (group 1 the service name), as `using static` allows.
    {Pat::CS_GRPC_STATIC, "CS_GRPC_STATIC", R"re(class\s+\w+\s*(?:\([^)]*\))?\s*:\s*(\w+)Base\b)re"},
    {Pat::RAZOR_PAGE, "RAZOR_PAGE", R"re((?m)^\x{FEFF}?\s*@page\s+"([^"]*)")re"},
    {Pat::PROTO_PACKAGE, "PROTO_PACKAGE", R"re((?m)^\s*package\s+([\w.]+)\s*;)re"},
    {Pat::PROTO_SERVICE, "PROTO_SERVICE", R"re(service\s+(\w+)\s*\{)re"},
    {Pat::PROTO_RPC, "PROTO_RPC", R"re(rpc\s+(\w+)\s*\()re"},
    {Pat::DJANGO_ROUTE, "DJANGO_ROUTE", R"re(\b(path|re_path|url)\s*\()re"},
    {Pat::DJANGO_STATIC, "DJANGO_STATIC", R"re(\bstatic\s*\(\s*["']([^"']*)["'])re"},
    {Pat::DJANGO_ROOT, "DJANGO_ROOT", R"re(ROOT_URLCONF\s*=\s*["']([\w.]+)["'])re"},
    {Pat::DJANGO_CONVERTER, "DJANGO_CONVERTER", R"re(<(?:\w+:)?(\w+)>)re"},
    // Anchored: a route literal, a comma and a bare handler name closing the call.
    {Pat::CS_MAP_HANDLER, "CS_MAP_HANDLER", R"re(^\s*@?\x22[^\x22]*\x22\s*,\s*(\w+)\s*\))re"},
    {Pat::TYPE_NAME, "TYPE_NAME", R"re(\b[A-Z]\w*\b)re"},
    // The annotation of a declarative HTTP client, its name qualified or not.
    {Pat::FEIGN_CLIENT, "FEIGN_CLIENT", R"re(@(?:\w+\s*\.\s*)*FeignClient\b)re"},
    // A mapping annotation whatever its arguments (group 1 kind).
    {Pat::FEIGN_MAPPING, "FEIGN_MAPPING", R"re(@(Get|Post|Put|Delete|Patch|Request)Mapping\b)re"},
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

}  // namespace tiravelon::endpoints
