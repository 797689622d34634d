// Screens from routes: which routes are screens, their joined paths across nesting and lazy
// modules, their roots, reach, names and groups.
#include <gtest/gtest.h>

#include "report/front/front.hpp"

namespace tiravelon::front {
namespace {

// Feeds hand-made routes through build_screens and compares the resulting screens, then checks the
// naming and grouping helpers on their own. A test fills a Project with files, import edges and
// resolved import lines, and calls build last, because the resolver reads those lines at that
// moment. Routes refer to each other by position: `parent` is an index into the vector passed to
// build, so inserting a route in the middle of a list shifts the parents of those after it.
Route route(std::string path, Target target, size_t file = 0, bool leaf = true, std::optional<size_t> parent = {}) {
  Route r;
  r.path = std::move(path);
  r.target = std::move(target);
  r.file = file;
  r.leaf = leaf;
  r.parent = parent;
  r.rule = "front.route-object@1";
  r.line = 1;
  return r;
}

// Names a component, which has to be looked up in the route file's text and imports.
Target component(std::string name) { return Target{Target::Component{std::move(name)}}; }
// Gives the line of the import that loads the component, so its file comes from the resolver with
// no name involved.
Target lazy(uint32_t line) { return Target{Target::Lazy{line}}; }

/// Files 0.. with the given paths and texts, imports as (from, to) and resolved import lines.
struct Project {
  std::vector<SourceFile> files;
  std::vector<IndexSet> imports;
  std::map<std::pair<size_t, uint32_t>, size_t> lines;
  // Captures `this`, so lines added after construction are seen. A copied Project would carry a
  // resolver that still reads the first one's lines; build on the object that was filled.
  Resolve resolve = [this](size_t f, uint32_t l) -> std::optional<size_t> {
    auto it = lines.find({f, l});
    if (it == lines.end()) return std::nullopt;
    return it->second;
  };
  // `files` is declared before `imports`, so it already holds the moved vector when its size is
  // read here.
  explicit Project(std::vector<SourceFile> f) : files(std::move(f)), imports(files.size()) {}
  Screens build(const std::vector<Route>& routes) const { return build_screens(routes, files, imports, resolve); }
};

// Lists the paths in screen order, so a comparison checks the order of the screens as well as
// which ones exist.
std::vector<std::string> paths(const Screens& s) {
  std::vector<std::string> out;
  for (const Screen& x : s.screens) out.push_back(x.path);
  return out;
}

TEST(BuildScreens, LeavesJoinedUnderTheirParents) {
  Project p({{"src/routes.ts", "import { Users } from './Users';\nconst App = () => 1;\n"}, {"src/Users.tsx", ""}});
  p.lines[{0, 1}] = 1;
  const std::vector<Route> routes = {
      route("/admin", component("Layout"), 0, false),
      route("users", component("Users"), 0, true, 0),
      route("/none", Target{}),   // no component: no screen, and the path stays free
      route("/users", component("X")),
      route("/admin/users", component("Y")),  // repeats an earlier screen's path
      route("/none", component("Z")),
  };
  const Screens s = p.build(routes);
  // The layout route is no leaf and gives no screen, but its path prefixes its child's. Y arrives
  // at a path already taken and is dropped, so the first route wins.
  EXPECT_EQ(paths(s), (std::vector<std::string>{"/admin/users", "/users", "/none"}));
  EXPECT_EQ(s.screens[0].roots, (std::vector<std::string>{"src/Users.tsx"}));
  EXPECT_EQ(s.screens[0].name, "Users");
  EXPECT_EQ(s.screens[0].group, "admin");
  // X is neither imported nor defined in the route file. The screen is kept without roots, takes
  // its path as its name and reaches nothing.
  EXPECT_EQ(s.screens[1].roots, (std::vector<std::string>{}));
  EXPECT_EQ(s.screens[1].name, "/users");
  EXPECT_EQ(s.screens[1].reach, 0u);
  EXPECT_EQ(s.entry_files, (IndexSet{0}));
}

TEST(BuildScreens, LazyModulesHangUnderTheRouteThatLoadsThem) {
  Project p({{"app.routes.ts", ""}, {"admin.routes.ts", ""}, {"Users.ts", ""}});
  p.lines[{0, 12}] = 1;
  p.lines[{1, 3}] = 2;
  Route loader = route("admin", Target{}, 0, false);
  loader.lazy = 12;
  const std::vector<Route> routes = {
      loader,
      route("users", lazy(3), 1),
      route("", component("Shell"), 1, false),
      route("inner", lazy(3), 1, true, 2),
  };
  const Screens s = p.build(routes);
  // The route with the empty path adds no segment: inner goes up through it, then across to the
  // loader, giving "/admin/inner".
  EXPECT_EQ(paths(s), (std::vector<std::string>{"/admin/users", "/admin/inner"}));
  EXPECT_EQ(s.screens[0].roots, (std::vector<std::string>{"Users.ts"}));
}

TEST(BuildScreens, ParentChainsStopAtLoopsAndThirteenRoutes) {
  Project p(std::vector<SourceFile>{{"r.ts", ""}});
  // Each route is the other's parent. Going up from b meets a, then b again, and stops there, so
  // both segments appear once.
  std::vector<Route> loop = {route("a", component("A"), 0, false, 1), route("b", component("B"), 0, true, 0)};
  EXPECT_EQ(paths(p.build(loop)), (std::vector<std::string>{"/a/b"}));

  std::vector<Route> deep;
  for (size_t i = 0; i < 20; ++i) {
    // The first route has no parent, and the last is the one leaf, so a single screen carries the
    // whole chain.
    deep.push_back(route("s" + std::to_string(i), component("C"), 0, i == 19, i ? std::optional<size_t>(i - 1) : std::nullopt));
  }
  // Thirteen routes counted up from the leaf are s19 down to s7; the outermost ones, s0 to s6, are
  // cut off.
  EXPECT_EQ(paths(p.build(deep)), (std::vector<std::string>{"/s7/s8/s9/s10/s11/s12/s13/s14/s15/s16/s17/s18/s19"}));
}

TEST(BuildScreens, ComponentDefinedInTheRouteFileTakesTheImportsItNames) {
  Project p({{"src/App.tsx",
              "import { Shell } from './Shell';\nimport { Page } from './Page';\nimport { Other } from './Other';\n"
              "const Home = () => <Shell><Page /></Shell>;\n"},
             {"src/Shell.tsx", ""},
             {"src/Page.tsx", ""},
             {"src/Other.tsx", ""}});
  // All three imports resolve, so Other.tsx is missing from the roots just because Home's
  // definition does not name it.
  p.lines[{0, 1}] = 1;
  p.lines[{0, 2}] = 2;
  p.lines[{0, 3}] = 3;
  const Screens s = p.build({route("/", component("Home"))});
  ASSERT_EQ(s.screens.size(), 1u);
  EXPECT_EQ(s.screens[0].roots, (std::vector<std::string>{"src/Shell.tsx", "src/Page.tsx"}));
  EXPECT_EQ(s.screens[0].group, "accueil");
}

TEST(BuildScreens, ReachStopsAtRouterConfigurationsReachedThroughImports) {
  Project p({{"src/routes.ts", ""}, {"src/Page.tsx", ""}, {"src/nav.ts", ""}, {"src/Other.tsx", ""}});
  // Page imports nav and the route file, and the route file imports Other. Other is thus two steps
  // from Page, behind the router configuration.
  p.imports[1] = {2, 0};
  p.imports[0] = {3};
  Route file_route = route("/", Target{Target::Files{{1}}});
  file_route.rule = "front.route-file@1";
  Route code_route = route("/r", Target{Target::Files{{0}}}, 0);
  const Screens s = p.build({code_route, file_route});
  // The screen rooted at the route file follows its imports; the other stops at it.
  EXPECT_EQ(s.reach[0], (IndexSet{0, 3}));
  // The route file itself is counted, but its import, file 3, is not: otherwise a page linking
  // back to the routes would reach every screen's files.
  EXPECT_EQ(s.reach[1], (IndexSet{0, 1, 2}));
  EXPECT_EQ(s.screens[1].reach, 3u);
}

// Names are sought from the end of the path backwards, passing over file names such as index and
// page, bracketed segments and some folder names. For "src/app/page.tsx", page and app are passed
// over and src is taken; for "app/page.tsx" nothing is left, which gives "Accueil".
TEST(ScreenNames, FromTheRootFilePath) {
  const std::pair<const char*, const char*> cases[] = {
      {"src/pages/users/index.tsx", "users"}, {"app/(shop)/cart/page.tsx", "cart"},
      {"src/routes/blog/[slug]/+page.svelte", "blog"}, {"src/views/UserList.vue", "UserList"},
      {"app/page.tsx", "Accueil"}, {"src/app/page.tsx", "src"}, {"Main.ts", "Accueil"}};
  for (const auto& [path, want] : cases) EXPECT_EQ(name_from_path(path), want) << path;
}

// Parameters and wildcards are skipped, and a leading @ is removed. "/@@" gives an empty key
// rather than "accueil": the fallback is for paths with no plain segment at all.
TEST(GroupKeys, FirstPlainSegment) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "accueil"}, {"/admin/users/:id", "admin"}, {"/:lang/settings", "settings"},
      {"/@team/home", "team"}, {"/*", "accueil"}, {"/@@", ""}};
  for (const auto& [path, want] : cases) EXPECT_EQ(group_key(path), want) << path;
  std::vector<Screen> screens(3);
  for (size_t i = 0; i < 3; ++i) screens[i].id = i;
  screens[0].group = "shop";
  screens[1].group = "admin";
  screens[2].group = "shop";
  // Groups come sorted by key, although shop is met first, and list their screens by id in the
  // order given.
  EXPECT_EQ(group_screens(screens), (std::vector<Group>{{"admin", {1}}, {"shop", {0, 2}}}));
}

}  // namespace
}  // namespace tiravelon::front
