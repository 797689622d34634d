#pragma once
// The fixed patterns of the JavaScript and TypeScript server routes. Private to the area.

#include <string_view>

#include "core/regex.hpp"

namespace tiravelon::endpoints {

/// Names of the fixed patterns, in the order of `JS_PATTERNS`.
enum class JsPattern : size_t {
  server_import,
  route,
  inline_handler,
  grpc,
  fetch_handler,
  path_eq,
  method_eq,
  path_match,
  route_hint,
};

/// Every fixed pattern of the JavaScript and TypeScript routes, compiled together on first use.
inline constexpr std::string_view JS_PATTERNS[] = {
    // An import, require or dynamic import of a server framework or one of its subpaths.
    R"re((?:\bfrom\s+|\brequire\s*\(\s*|\bimport\s*\(\s*)['"](?:express|fastify|koa|@koa/router|koa-router|hono|restify|polka|next-connect|h3|elysia|@nestjs/core)(?:/[^'"]*)?['"])re",
    // A route on a receiver: group 1 the receiver, 2 the method, 3 the path.
    R"re(\b(\w+)\s*\.\s*(get|post|put|delete|patch|all)\s*\(\s*['\x22`](/[^'\x22`]*)['\x22`])re",
    // What follows a route's path when a handler taking a request or context comes next.
    R"re(^\s*,\s*(?:[\w.]+\s*,\s*)*(?:async\s+)?(?:(?:function\s*\w*\s*)?\(\s*(?:req|request|_req|ctx|context|c)\b|(?:req|request|ctx|c)\s*=>))re",
    // A gRPC service registration; group 1 the service name.
    R"re(addService\s*\(\s*[\w.]*?(\w+)\.service\b)re",
    // A fetch-style handler: a default-exported object with a fetch method, a fetch listener, or
    // Deno.serve / Bun.serve.
    R"re(export\s+default\s*\{[\s\S]{0,400}?\bfetch\s*\(|addEventListener\s*\(\s*['"]fetch['"]|\b(?:Deno|Bun)\s*\.\s*serve\s*\()re",
    // The request's pathname compared with a literal: group 1 the path, 2 the rest of the line.
    R"re(\bpathname\s*===?\s*['"`](/[^'"`]*)['"`]([^\n]*))re",
    // The request's method compared with a literal; group 1 the method.
    R"re(\bmethod\s*===?\s*['"](GET|POST|PUT|DELETE|PATCH|HEAD|OPTIONS)['"])re",
    // A variable given the match of the pathname against a regular expression literal: group 1
    // the variable, 2 the expression body.
    R"re(\b(\w+)\s*=\s*(?:[\w.]+\.)?pathname\s*\.\s*match\s*\(\s*/((?:\\.|\[(?:\\.|[^\]\\\n])*\]|[^/\\\n\[])+)/[a-z]*\s*\))re",
    // What every route call holds: a path literal opening the call's arguments. The route
    // pattern, which costs far more, is only tried where this is found.
    R"re(\(\s*['\x22`]/)re",
};

/// The compiled form of fixed pattern `p`.
inline const Regex& pattern(JsPattern p) { return fixed_pattern<JS_PATTERNS>(static_cast<size_t>(p)); }

}  // namespace tiravelon::endpoints
