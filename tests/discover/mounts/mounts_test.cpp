// Router mount prefixes across files, through factories, chains and cycles.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/regex.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/front.hpp"
#include "discover/mounts/mounts.hpp"
#include "discover/mounts/patterns.hpp"

namespace tiravelon::mounts {
namespace {

struct File {
  std::string path;
  std::string text;
};
/// (importing file, line of the import, imported file).
using Import = std::tuple<size_t, uint32_t, size_t>;

// The three maps of `compute` over `files` in one line: "names f:{..} | router f/name:{..} |
// file f:{..}", parts left out when empty. Import bindings are read as the pipeline reads them:
// on demand.
std::string mounted(const std::vector<File>& files, const std::vector<Import>& imports = {}) {
  std::vector<std::string> blanked;
  for (const File& f : files) blanked.push_back(endpoints::blank_comments(f.text, endpoints::Family::javascript));
  std::vector<Source> sources;
  for (size_t i = 0; i < files.size(); ++i) sources.push_back({files[i].path, blanked[i], i});
  std::map<std::pair<size_t, uint32_t>, size_t> resolved;
  for (auto [from, line, to] : imports) resolved[{from, line}] = to;
  auto read = [&](size_t i) { return std::optional(front::import_bindings(files.at(i).text)); };
  Result r = compute(sources, {nullptr, &resolved, read});

  std::vector<std::string> parts;
  for (const auto& [file, names] : r.router_names) parts.push_back(fmt::format("names {}:{{{}}}", file, fmt::join(names, ",")));
  for (const auto& [key, prefixes] : r.router_prefixes) {
    parts.push_back(fmt::format("router {}/{}:{{{}}}", key.first, key.second, fmt::join(prefixes, ",")));
  }
  for (const auto& [file, prefixes] : r.file_prefixes) {
    parts.push_back(fmt::format("file {}:{{{}}}", file, fmt::join(prefixes, ",")));
  }
  return fmt::format("{}", fmt::join(parts, " | "));
}

TEST(MountPatterns, AllCompile) {
  for (std::string_view p : PATTERNS) EXPECT_TRUE(Regex::try_new(p)) << p;
}

// The mount-call search tried only at its hints finds exactly what a search of the whole text finds.
TEST(MountPatterns, HintedSearchMatchesTheFullSearch) {
  auto spans = [](const std::vector<Match>& ms) {
    std::vector<std::pair<size_t, size_t>> out;
    for (const Match& m : ms) out.emplace_back(m.start(), m.end());
    return out;
  };
  auto at_hint = [](std::string_view, size_t end) { return end; };
  for (const char* text : {"app.use('/a', r); x . use . use (b); a.b.c.route('/c', d)",
                           "$app.use(x) app\n  .use(y) é.use(z) use.use(w) (f).use(v) .use(u)",
                           "app.useful(x) app.router(y) app.use"}) {
    const Regex& use = pattern(Pattern::use);
    EXPECT_EQ(spans(find_all_hinted(use, pattern(Pattern::use_hint), text, at_hint)), spans(use.find_all(text))) << text;
  }
}

TEST(Mounts, RouterMountedByNameInItsOwnFile) {
  EXPECT_EQ(mounted({{"server.js",
                      "const express = require('express');\n"
                      "const app = express();\n"
                      "const api = express.Router();\n"
                      "api.get('/items', list);\n"
                      "app.use('/api', api);\n"}}),
            "names 0:{api} | router 0/api:{/api}");
}

TEST(Mounts, ImportedRoutersAndTheirOwnSubRouters) {
  File server{"src/server.ts",
              "import express from 'express';\n"
              "import routes from './routes';\n"
              "const app = express();\n"
              "app.use('/api', routes);\n"};
  File routes{"src/routes.ts",
              "import { Router } from 'express';\n"
              "const router = Router();\n"
              "const users = Router();\n"
              "router.use('/users', users);\n"
              "export default router;\n"};
  EXPECT_EQ(mounted({server, routes}, {{0, 2, 1}}), "names 1:{users} | router 1/users:{/api/users} | file 1:{/api}");
  // Without the resolved import the name is still found through the only file exporting it.
  routes.text += "export const routes = router;\n";
  EXPECT_EQ(mounted({server, routes}), "names 1:{users} | router 1/users:{/api/users} | file 1:{/api}");
}

TEST(Mounts, FactoriesCalledInTheCallOrBeforeIt) {
  File server{"server.ts",
              "import { createRouter } from './api';\n"
              "const app = new Hono();\n"
              "app.route('/api', createRouter(db));\n"
              "const v2 = await createRouter(db);\n"
              "app.use('/v2', v2);\n"};
  EXPECT_EQ(mounted({server}, {{0, 1, 7}}), "file 7:{/api,/v2}");
  // A variable declared twice takes its first factory, and one declared inside the type of
  // another still has its own.
  File twice{"server.ts",
             "import { createRouter } from './api';\n"
             "import { other } from './other';\n"
             "const v = createRouter(db);\n"
             "const v = other(db);\n"
             "let w: let u = other(db)\n"
             "app.use('/v', v);\n"
             "app.use('/u', u);\n"};
  EXPECT_EQ(mounted({twice}, {{0, 1, 7}, {0, 2, 8}}), "file 7:{/v} | file 8:{/u}");
}

TEST(Mounts, ArgumentsThatMountNothingOrNoPrefix) {
  EXPECT_EQ(mounted({{"server.js",
                      "import cors from 'cors';\n"
                      "app.use(express.json());\n"
                      "app.use(cors());\n"
                      "app.use();\n"}}),
            "");
  // A prefix with an interpolation, or without its leading slash, is no prefix.
  EXPECT_EQ(mounted({{"server.js",
                      "import a from './a';\n"
                      "app.use(`/${v}`, a);\n"
                      "app.use('api', a);\n"}},
                    {{0, 1, 3}}),
            "file 3:{}");
  // Every mounted argument after the prefix is a child.
  EXPECT_EQ(mounted({{"server.js",
                      "import auth from './auth';\n"
                      "import apiRouter from './api';\n"
                      "app.use('/api', auth, apiRouter);\n"}},
                    {{0, 1, 4}, {0, 2, 5}}),
            "file 4:{/api} | file 5:{/api}");
  // Lists that never close end with the text, each argument trimmed of Unicode white space.
  EXPECT_EQ(mounted({{"server.js",
                      "import a from './a';\n"
                      "app.use(\u3000'/x'\u2003, app.use( '/y',\ta\u3000"}},
                    {{0, 1, 3}}),
            "file 3:{/y}");
}

TEST(Mounts, UnimportedNameGoesToTheNearestExporter) {
  File server{"svc/a/server.ts", "app.use('/n', shared);\n"};
  File near{"svc/a/lib/shared.ts", "export const shared = Router();\nshared.use(x);\n"};
  File far{"svc/b/shared.ts", "export function shared() {}\nq.use(x);\n"};
  EXPECT_EQ(mounted({server, near, far}), "file 1:{/n}");
  File other{"svc/a/lib2/shared.ts", "export const shared = 1;\nq.use(x);\n"};
  EXPECT_EQ(mounted({server, near, other}), "");  // a tie
}

TEST(Mounts, ARouterMountedOnItselfIsAnotherFilesRouter) {
  EXPECT_EQ(mounted({{"a.ts", "const router = Router();\nrouter.use('/x', router);\n"},
                     {"b.ts", "export const router = Router();\nrouter.use(y);\n"}}),
            "file 1:{/x}");
}

TEST(Mounts, AtMostEightPrefixesInWalkOrder) {
  std::string text = "import r from './r';\n";
  for (char c = 'l'; c >= 'a'; --c) text += fmt::format("app.use('/{}', r);\n", c);
  EXPECT_EQ(mounted({{"server.js", text}}, {{0, 1, 1}}), "file 1:{/e,/f,/g,/h,/i,/j,/k,/l}");
}

TEST(Mounts, ACycleOfMountsAddsEachPrefixOnce) {
  File a{"a.ts", "import b from './b';\nconst r = Router();\nr.use('/b', b);\nexport default r;\n"};
  File b{"b.ts", "import a from './a';\nconst s = Router();\ns.use('/a', a);\nexport default s;\n"};
  EXPECT_EQ(mounted({a, b}, {{0, 1, 1}, {1, 1, 0}}), "file 0:{/a} | file 1:{/a/b}");
  // A router mounted on itself through its own import.
  File self{"self.ts", "import me from './self';\nconst r = Router();\nr.use('/again', me);\n"};
  EXPECT_EQ(mounted({self}, {{0, 1, 0}}), "file 0:{/again}");
}

TEST(Mounts, ALongChainStopsAtTheDepthLimit) {
  std::string text;
  for (int i = 0; i <= 14; ++i) text += fmt::format("const r{} = Router();\n", i);
  for (int i = 1; i <= 14; ++i) text += fmt::format("r{}.use('/p{}', r{});\n", i, i, i - 1);
  Source source{"chain.js", text, 0};
  Result r = compute({&source, 1}, {});
  EXPECT_EQ(r.router_prefixes.at({0, "r0"}),
            Prefixes{"/p13/p12/p11/p10/p9/p8/p7/p6/p5/p4/p3/p2/p1"});
  EXPECT_EQ(r.router_prefixes.at({0, "r12"}), Prefixes{"/p13"});
}

}  // namespace
}  // namespace tiravelon::mounts
