// Screens of front ends: routes from router configurations in JSX and route objects, routes from
// file-system conventions, and the joining of nested route paths.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "discover/endpoints/endpoints.hpp"
#include "discover/front/front.hpp"
#include "support.hpp"

namespace tiravelon::front {
namespace {

using testing::Files;
using Lines = std::vector<std::string>;

std::string target_text(const Files& files, const Target& t) {
  if (const auto* lazy = std::get_if<Target::Lazy>(&t.value)) return fmt::format("lazy@{}", lazy->line);
  if (const auto* c = std::get_if<Target::Component>(&t.value)) return c->name;
  if (const auto* f = std::get_if<Target::Files>(&t.value)) {
    std::string out;
    for (size_t i : f->files) out += (out.empty() ? "" : ",") + std::string(file_name(files.files[i].first));
    return "[" + out + "]";
  }
  return "?";
}

// "file:line kind path target [leaf] [^parent] [name] [lazy@line]" of every route.
Lines described(const Files& files, const std::vector<Route>& routes) {
  Lines out;
  for (const Route& r : routes) {
    std::string kind = r.rule == "front.route-jsx@1" ? "jsx" : r.rule == "front.route-object@1" ? "object" : "file";
    std::string line = fmt::format("{}:{} {} '{}' {}", files.files[r.file].first, r.line, kind, r.path,
                                   target_text(files, r.target));
    if (r.leaf) line += " leaf";
    if (r.parent) line += fmt::format(" ^{}", *r.parent);
    if (r.name) line += " name=" + *r.name;
    if (r.lazy) line += fmt::format(" children@{}", *r.lazy);
    out.push_back(line);
  }
  return out;
}

TEST(Routes, RouterConfigurationsAndFileRoutes) {
  Files files = Files::read(std::filesystem::path(TIRAVELON_FIXTURES) / "front" / "routes");
  auto inputs = files.inputs();
  std::vector<size_t> given_up;
  EXPECT_EQ(described(files, routes(inputs, &given_up)),
            (Lines{
                // Angular: a redirect is no route; lazy components and lazy child modules.
                "angular/src/app/app.routes.ts:5 object 'home' lazy@5 leaf",
                "angular/src/app/app.routes.ts:6 object 'shop' ? children@9",
                // React Router elements, nested ones under their parent, arrays of paths, a path
                // from a constant; index routes, redirects, links and template paths are none.
                "react/src/AppRoutes.tsx:11 jsx '/' Home leaf",
                "react/src/AppRoutes.tsx:12 jsx '/orders' Layout",
                "react/src/AppRoutes.tsx:13 jsx ':id' Suspense leaf ^3",
                "react/src/AppRoutes.tsx:15 jsx '/a' AB leaf",
                "react/src/AppRoutes.tsx:15 jsx '/b' AB leaf",
                "react/src/AppRoutes.tsx:16 jsx '/admin' Admin leaf",
                // A route element whose element is a redirect is a route all the same.
                "react/src/AppRoutes.tsx:18 jsx '/old' Navigate leaf",
                // Vue Router objects: names, lazy components, children, and children held by a
                // name, which make a route but no child routes.
                "vue/src/router/index.ts:5 object '/' Home leaf name=home",
                "vue/src/router/index.ts:6 object '/admin' lazy@8",
                "vue/src/router/index.ts:10 object 'users' Users leaf ^10",
                "vue/src/router/index.ts:11 object '' Dashboard leaf ^10",
                "vue/src/router/index.ts:15 object '/more' ?",
                // File routes, in file order.
                "kit/src/routes/(app)/dashboard/+page.svelte:1 file '/dashboard' [+page.svelte,+layout.svelte] leaf",
                "kit/src/routes/+page.svelte:1 file '/' [+page.svelte,+layout.svelte] leaf",
                "kit/src/routes/blog/[slug]/+page.svelte:1 file '/blog/:slug' [+page.svelte,+page.ts,+layout.svelte] leaf",
                "next-app/app/(marketing)/about/page.tsx:1 file '/about' [page.tsx,layout.tsx] leaf",
                "next-app/app/@modal/photo/page.tsx:1 file '/photo' [page.tsx,layout.tsx] leaf",
                "next-app/app/orders/[id]/page.tsx:1 file '/orders/:id' [page.tsx,layout.tsx,layout.tsx] leaf",
                "next-app/app/page.tsx:1 file '/' [page.tsx,layout.tsx] leaf",
                "site/pages/blog/[id].tsx:1 file '/blog/:id' [[id].tsx,_app.tsx] leaf",
                "site/pages/blog/index.tsx:1 file '/blog' [index.tsx,_app.tsx] leaf",
                "site/pages/index.tsx:1 file '/' [index.tsx,_app.tsx] leaf",
            }));
  // Every router file of the fixture parses within its budget.
  EXPECT_EQ(given_up, std::vector<size_t>{});
}

TEST(Routes, JsxNestingAndFileOrder) {
  Files files{{
      {"src/a.test.tsx", "import 'react-router'; const r = <Route path='/t' element={<T/>} />;"},
      {"src/plain.tsx", "const r = <Route path='/p' element={<P/>} />;"},  // no router package named
      {"src/r.jsx",
       "import { Route } from 'react-router';\n"
       "const r = <Route path='/x' element={<X/>}>{list.map((p) => <Route path={p} element={<Y/>} />)}</Route>;\n"
       "const s = <Route path='/s' element={<S/>}>{more}<Route path='in' element={<In/>} /></Route>;\n"},
      {"src/Comp.vue",
       "<template><div/></template>\n<script lang=\"ts\">\nimport { createRouter } from 'vue-router';\n"
       "const routes: RouteRecordRaw[] = [{ path: '/v', component: V }];\n</script>\n"},
  }};
  auto inputs = files.inputs();
  EXPECT_EQ(described(files, routes(inputs)), (Lines{
                                                  // An expression child alone is not examined.
                                                  "src/r.jsx:2 jsx '/x' X leaf",
                                                  // With a direct route child, the expression
                                                  // container is visited too.
                                                  "src/r.jsx:3 jsx '/s' S",
                                                  "src/r.jsx:3 jsx 'in' In leaf ^1",
                                                  "src/Comp.vue:4 object '/v' V leaf",
                                              }));
}

TEST(Routes, DeeplyNestedGeneratedFileDoesNotExhaustTheStack) {
  // Nested arrays and route objects far deeper than a call stack could recurse.
  constexpr size_t DEPTH = 20000;
  std::string text = "import 'vue-router';\nconst routes = ";
  for (size_t i = 0; i < DEPTH; ++i) text += "[{ path: 'p', children: ";
  text += "[]";
  for (size_t i = 0; i < DEPTH; ++i) text += " }]";
  text += ";\nconst deep = ";
  for (size_t i = 0; i < DEPTH; ++i) text += "(";
  text += "x";
  for (size_t i = 0; i < DEPTH; ++i) text += ")";
  text += ";\n";
  Files files{{{"src/routes.js", text}}};
  auto inputs = files.inputs();
  auto got = routes(inputs);
  EXPECT_EQ(got.size(), DEPTH);
  // Every route hangs under the one before it.
  for (size_t i = 1; i < got.size(); ++i) ASSERT_EQ(got[i].parent, i - 1);
}

TEST(Routes, LazyTargetsAndJsxNamesOfDeepTrees) {
  constexpr size_t DEPTH = 20000;
  std::string wrapped;
  for (size_t i = 0; i < DEPTH; ++i) wrapped += "<div>";
  wrapped += "<Page />";
  for (size_t i = 0; i < DEPTH; ++i) wrapped += "</div>";
  Files files{{{"src/r.jsx", "import 'react-router';\nconst r = <Route path='/deep' element={" + wrapped + "} />;\n"}}};
  auto inputs = files.inputs();
  auto got = routes(inputs);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].target, (Target{Target::Component{"Page"}}));
}

TEST(FileRoutes, Conventions) {
  const std::pair<std::vector<std::string>, Lines> cases[] = {
      // SvelteKit segments.
      {{"svelte.config.ts", "src/routes/[[lang]]/+page.svelte", "src/routes/[...rest]/+page.svelte",
        "src/routes/[id=integer]/+page.svelte", "src/routes/@slot/+page.svelte", "src/routes2/+page.svelte",
        "src/routes/x/+page.svelte.bak"},
       {"'/@slot'", "'/:rest*'", "'/:lang?'", "'/:id=integer'", "'/2'"}},
      // Without a SvelteKit configuration there is no SvelteKit page.
      {{"src/routes/+page.svelte"}, {}},
      // A manifest without "next" does not stop the search. The first "pages/" must start a
      // folder name.
      {{"package.json:\"next\"", "web/package.json:{}", "web/app/page.tsx", "web/app/[[...slug]]/page.tsx",
        "web/mypages/pages/x.tsx", "web/pages/_document.tsx", "web/pages/api/users.ts", "web/pages/_lib/x.tsx"},
       {"'/:...slug?'", "'/'"}},
      // Lookups use lower-cased folders, so a manifest in a folder of other letter case is not found.
      {{"Web/package.json:\"next\"", "Web/app/page.tsx"}, {}},
      {{"package.json:\"next\"", "app/page.tsx", "app/page.js"}, {"'/'", "'/'"}},
      // A pages file of a project whose path holds an app folder is no route.
      {{"web/app/package.json:\"next\"", "web/app/pages/about.tsx"}, {}},
      {{"package.json:react", "pages/about.tsx"}, {}},
  };
  for (const auto& [paths, want] : cases) {
    Files files;
    for (const std::string& p : paths) {
      size_t colon = p.find(':');
      files.files.emplace_back(p.substr(0, colon), colon == std::string::npos ? "" : p.substr(colon + 1));
    }
    std::sort(files.files.begin(), files.files.end());
    auto inputs = files.inputs();
    std::vector<Route> got;
    file_routes(inputs, got);
    Lines paths_got;
    for (const Route& r : got) paths_got.push_back("'" + r.path + "'");
    EXPECT_EQ(paths_got, want) << paths.front();
  }
}

TEST(JoinPath, NestedPaths) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/", "**", "/"},       {"/users/", ":id", "/users/:id"}, {"/a", "/b", "/b"},
      {"/a", "", "/a"},       {"", "a//b/", "/a/b"},            {"/a", " **/x ", "/x"},
      {"", "", "/"},
  };
  for (auto [parent, child, want] : cases) EXPECT_EQ(join_path(parent, child), want) << parent << " + " << child;
}

}  // namespace
}  // namespace tiravelon::front
