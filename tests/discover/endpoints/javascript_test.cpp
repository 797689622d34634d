// JavaScript and TypeScript server routes: router calls with their mount prefixes, fetch-style
// handlers and gRPC registrations.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/regex.hpp"
#include "discover/endpoints/families.hpp"
#include "discover/endpoints/javascript_patterns.hpp"

namespace tiravelon::endpoints {
namespace {

// A source file of a test; its position in the list is the file index that starts each expected
// row.
struct File {
  std::string path;
  std::string text;
};

// Every record of scanning `files` then finishing, as "file label @evidence rule", sorted; the
// evidence is the text at the record's offset, up to a quote, a bracket or a line end.
std::vector<std::string> found(const std::vector<File>& files, const MountContext& context = {}) {
  // All texts are blanked before the first scan, so no element of this vector moves once scanning
  // has begun. `inputs` carries the original text instead, which `finish` receives.
  std::vector<std::string> blanked;
  std::vector<Input> inputs;
  for (const File& f : files) {
    blanked.push_back(blank_comments(f.text, Family::javascript));
    inputs.push_back({f.path, f.text});
  }
  JsRouters routers;
  std::vector<Found> out;
  for (size_t i = 0; i < files.size(); ++i) routers.scan(blanked[i], i, {}, out);
  // Finishing comes after the scan of every file, because a router may be mounted from a file
  // other than the one that declares its routes.
  routers.finish(inputs, context, out);

  std::vector<std::string> rows;
  for (const Found& f : out) {
    EXPECT_EQ(f.protocol, "http");
    // The offset comes from the blanked text but is applied to the original one, so this also
    // checks that blanking keeps positions. Evidence is cut at 12 characters: `^\/files\/(\d+)`
    // shows as `^\/files\/(\`. Without a stop character, `find_first_of` returns `npos` and the
    // minimum picks 12.
    std::string_view at = std::string_view(files[f.file].text).substr(f.offset);
    at = at.substr(0, std::min<size_t>(at.find_first_of("'\"`)\r\n"), 12));
    rows.push_back(fmt::format("{} {} @{} {}", f.file, f.label, at, f.rule.value_or("-")));
  }
  // Sorting makes the rows independent of whether a record was added by a scan or by `finish`.
  // Duplicates stay, so a route reported twice fails the comparison.
  std::ranges::sort(rows);
  return rows;
}

// `found` must give `want`, and the same again once every line ends with CR LF.
void expect_routes(std::vector<File> files, const std::vector<std::string>& want, const MountContext& context = {}) {
  // Rows show the text at an offset rather than the number, which is why one expectation fits both
  // runs although CR LF moves every position after the first line.
  EXPECT_EQ(found(files, context), want);
  for (File& f : files) {
    std::string crlf;
    for (char c : f.text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    f.text = crlf;
  }
  EXPECT_EQ(found(files, context), want) << "with CR LF line ends";
}

TEST(JsPatterns, AllCompile) {
  for (std::string_view p : JS_PATTERNS) EXPECT_TRUE(Regex::try_new(p)) << p;
}

// The route search tried only at its hints finds exactly what a search of the whole text finds.
TEST(JsPatterns, HintedRouteSearchMatchesTheFullSearch) {
  auto spans = [](const std::vector<Match>& ms) {
    std::vector<std::pair<size_t, size_t>> out;
    for (const Match& m : ms) out.emplace_back(m.start(), m.end());
    return out;
  };
  // Gives the position just past the first quote at or after `end`, or the text size if none
  // follows. For `a.get('/x')` and an `end` of 5, the quote is at 6 and the result is 7.
  auto after_quote = [](std::string_view text, size_t end) {
    size_t q = text.find_first_of("'\"`", end);
    return q == std::string_view::npos ? text.size() : q + 1;
  };
  // The texts cover what could make a hint start or stop in the wrong place: calls split over
  // lines, chained and repeated `get`, a `$` or an accented letter in the receiver, a closing
  // parenthesis before the dot, and a string cut off at the end.
  for (const char* text : {
           "a.get('/x'); b.post(\"/y\", h); fetch('/z'); c . put ( `/w`",
           "router\n  .get(\n  '/multi')",
           "x.y.z.get('/deep') $r.get('/dollar') é.get('/accent')",
           "get.get('/a') a.get.get('/b') a.get( '/c ",
           "f('/no'); (g).get('/paren'); a.get('/' + b); a.delete('/'",
       }) {
    const Regex& route = pattern(JsPattern::route);
    // The expected spans come from the full search itself, so a change to the route pattern needs
    // no new numbers here, but the hint has to keep up with it.
    EXPECT_EQ(spans(find_all_hinted(route, pattern(JsPattern::route_hint), text, after_quote)),
              spans(route.find_all(text)))
        << text;
  }
}

TEST(JsRoutes, RouterCallsInAServerFile) {
  // The express import makes this a server file, so `auth` or `create` may stand where an inline
  // handler would. `all` becomes `*`, while the upper-case `GET` call, the path without a leading
  // slash and the commented call give no row.
  expect_routes({{"server.js",
                  "import express from 'express';\n"
                  "const router = express.Router();\n"
                  "router.get('/users/:id', auth, (req, res) => res.json({}));\n"
                  "router.all(`/health`, ping);\n"
                  "router.post(\"/users\", create);\n"
                  "app.GET('/upper', h);\n"
                  "router.get('relative', h);\n"
                  "// router.get('/commented', h);\n"}},
                {"0 * /health @/health -", "0 GET /users/:id @/users/:id -", "0 POST /users @/users -"});
}

TEST(JsRoutes, OutsideAServerFileOnlyCallsWithARequestHandler) {
  // Without a server import, the parameters of an inline handler decide: `(req, res)`, `c` and
  // `ctx` are accepted. The name `requests` is refused although it starts with `req`, so a prefix
  // match would be too loose.
  const std::pair<const char*, bool> cases[] = {
      {"app.get('/x', (req, res) => {})", true},
      {"app.get('/x', auth, async function (req, res) {})", true},
      {"app.get('/x', c => c.text('x'))", true},
      {"app.get('/x', function handler(ctx) {})", true},
      {"cache.get('/x')", false},
      {"client.get('/x', config)", false},
      {"client.get('/x', requests => 1)", false},
  };
  for (auto [text, accepted] : cases) {
    auto rows = found({{"a.ts", text}});
    EXPECT_EQ(rows.size(), accepted ? 1u : 0u) << text;
  }
  // The server packages, their subpaths, and the three ways of loading them.
  const std::pair<const char*, bool> imports[] = {
      {"const e = require('express');", true}, {"import Koa from \"koa\";", true},
      {"const h = await import('hono');", true}, {"import Router from '@koa/router';", true},
      {"import { Router } from 'express/lib/router';", true}, {"import x from 'expressive';", false},
      {"// import express from 'express';", false},
  };
  for (auto [line, server] : imports) {
    // The call is one that the cases above reject on its own, so a row here can come only from the
    // import line. `expressive` checks that a package name is compared whole, not by its
    // beginning.
    auto rows = found({{"a.ts", std::string(line) + "\nclient.get('/x', config);\n"}});
    EXPECT_EQ(rows.size(), server ? 1u : 0u) << line;
  }
}

TEST(JsRoutes, RoutersMountedHereAndFromAnotherFile) {
  File server{"src/server.ts",
              "import express from 'express';\n"
              "import users from './users';\n"
              "const app = express();\n"
              "const admin = express.Router();\n"
              "admin.delete('/cache', clear);\n"
              "app.use('/api', users);\n"
              "app.use(users);\n"
              "app.use('/admin', admin);\n"
              "app.get('/', home);\n"};
  File users{"src/users.ts",
             "import { Router } from 'express';\n"
             "const router = Router();\n"
             "router.get('/', list);\n"
             "router.get('/:id', show);\n"
             "export default router;\n"};
  // What the import stage hands over: server.ts binds `users` on line 2, which resolves to users.ts.
  std::map<size_t, front::ImportBindings> bindings{{0, {{"users", {2, "default"}}}}};
  std::map<std::pair<size_t, uint32_t>, size_t> imports{{{0, 2}, 1}};
  // The `admin` route appears with its prefix and not as a bare `/cache`. File 1 is mounted twice,
  // and the mount without a prefix accounts for the bare paths, which carry no mount rule.
  expect_routes({server, users},
                {
                    "0 DELETE /admin/cache @/cache express.mount@1",
                    "0 GET / @/ -",
                    "1 GET / @/ -",
                    "1 GET /:id @/:id -",
                    "1 GET /api @/ express.mount@1",
                    "1 GET /api/:id @/:id express.mount@1",
                },
                {&bindings, &imports});
  // Without the import context the routes file is not known to be mounted.
  EXPECT_EQ(found({server, users}), (std::vector<std::string>{
                                        "0 DELETE /admin/cache @/cache express.mount@1",
                                        "0 GET / @/ -",
                                        "1 GET / @/ -",
                                        "1 GET /:id @/:id -",
                                    }));
}

const char* const WORKER =
    "export default {\n"
    "  async fetch(request, env) {\n"
    "    const url = new URL(request.url);\n"
    "    if (url.pathname === '/api/items' && request.method === 'POST') return create();\n"
    "    if (url.pathname == \"/api/items\") return list();\n"
    "    const m = url.pathname.match(/^\\/api\\/items\\/([^/]+)$/);\n"
    "    if (m && request.method === 'GET') return get(m[1]);\n"
    "    if (m && request.method === \"DELETE\" || request.method === 'GET') return del(m[1]);\n"
    "    const f = url.pathname.match(/^\\/files\\/(\\d+)\\/(raw|view)$/i);\n"
    "  },\n"
    "};\n";

TEST(JsRoutes, FetchHandlersComparingAndMatchingThePathname) {
  // A method test on the line of a comparison narrows it, so `/api/items` gives a POST row and a
  // `*` row. The match stored in `m` takes its verbs from the later lines that test `m`, giving
  // GET and DELETE but no `*`. Nothing tests `f`, so it keeps `*`, and each of its capture groups
  // becomes `{p}`.
  expect_routes({{"worker.ts", WORKER}}, {
                                             "0 * /api/items @/api/items -",
                                             "0 * /files/{p}/{p} @^\\/files\\/(\\ js.pathname-regex@1",
                                             "0 DELETE /api/items/{p} @^\\/api\\/item js.pathname-regex@1",
                                             "0 GET /api/items/{p} @^\\/api\\/item js.pathname-regex@1",
                                             "0 POST /api/items @/api/items -",
                                         });
  // The other handler forms; and the same comparisons in a file that is no fetch handler.
  const char* body = "if (url.pathname === '/ping') return pong();\n";
  for (const char* head : {"addEventListener('fetch', (e) => e.respondWith(h(e.request)));\n",
                           "Deno.serve((request) => {\n", "Bun.serve({ fetch(request) {\n"}) {
    EXPECT_EQ(found({{"w.ts", std::string(head) + body}}), std::vector<std::string>{"0 * /ping @/ping -"}) << head;
  }
  std::string plain = WORKER;
  // Only the export is taken away; the `fetch` method and all comparisons remain. An object that
  // merely has such a method must not count as a handler.
  plain.replace(0, std::string("export default {").size(), "const handler = {");
  EXPECT_TRUE(found({{"w.ts", plain}}).empty());
}

TEST(JsRoutes, PathnameExpressionsThatAreNoRoutePath) {
  // Each expression lacks a plain path reading: an optional slash, missing anchors, no leading
  // slash, a group glued to other text, nothing at all, an escaped `$` that is no end anchor, a
  // digit class outside a group, or an unclosed group.
  for (const char* e : {R"(^\/api\/items\/?$)", R"(\/api)", R"(^api$)", R"(^\/a(\d+)$)", R"(^$)", R"(^\/a\$)",
                        R"(^\/a\d$)", R"(^\/a(b$)"}) {
    // `Deno.serve(h)` makes the file a fetch handler, so an empty result is due to the expression
    // and not to the kind of file.
    std::string text = fmt::format("Deno.serve(h);\nconst m = url.pathname.match(/{}/);\n", e);
    EXPECT_TRUE(found({{"w.ts", text}}).empty()) << e;
  }
}

TEST(JsRoutes, MethodTestsOutsideTheWindowAreNotSeen) {
  // The 3000 spaces push the method test out of reach of the match. The route is still reported,
  // but as `*`, since the verb was not seen.
  std::string far = "Deno.serve(h);\nconst m = url.pathname.match(/^\\/a$/);\n" + std::string(3000, ' ') +
                    "if (m && request.method === 'GET') {}\n";
  std::string wide = "Deno.serve(h);\nconst m = url.pathname.match(/^\\/a$/);\n ";
  // Each of these characters takes two bytes in UTF-8, so the loop adds 3000 bytes, as many as the
  // spaces above.
  for (int i = 0; i < 1500; ++i) wide += "\xc3\xa9";  // the limit falls inside a character
  wide += "if (m && request.method === 'GET') {}\n";
  // Here the distance is short, but a second match stands between `m` and its test and ends the
  // search for verbs. The test does not go to `/b` either, because it names `m` and not `n`, so
  // both routes keep `*`.
  std::string after_next = "Deno.serve(h);\nconst m = url.pathname.match(/^\\/a$/);\n"
                           "const n = url.pathname.match(/^\\/b$/);\n"
                           "if (m && request.method === 'GET') {}\n";
  EXPECT_EQ(found({{"w.ts", far}}), std::vector<std::string>{"0 * /a @^\\/a$/ js.pathname-regex@1"});
  EXPECT_EQ(found({{"w.ts", wide}}), std::vector<std::string>{"0 * /a @^\\/a$/ js.pathname-regex@1"});
  EXPECT_EQ(found({{"w.ts", after_next}}),
            (std::vector<std::string>{"0 * /a @^\\/a$/ js.pathname-regex@1", "0 * /b @^\\/b$/ js.pathname-regex@1"}));
}

TEST(JsRoutes, GrpcRegistrationsNameTheService) {
  const Regex& re = pattern(JsPattern::grpc);
  auto m = re.find("server.addService(proto.shop.Orders.service, impl);");
  ASSERT_TRUE(m);
  // The group holds just the last name before `.service`, without the `proto.shop.` qualifiers,
  // which is the bare form that the proto service map uses as its key.
  EXPECT_EQ(m->group(1), "Orders");
  EXPECT_EQ(re.find("server.addService( Payments.service, impl)")->group(1), "Payments");
  // Without `.service` the argument could be any object, so there is no service name to take from
  // it.
  EXPECT_FALSE(re.find("server.addService(impl)"));
}

}  // namespace
}  // namespace tiravelon::endpoints
