// Which files use a declaration of a front-end module, which paths name logic modules, and where
// each repository lies on disk.
#include <gtest/gtest.h>

#include "report/front/front.hpp"

namespace tiravelon::front {
namespace {

/// A small set of front files with their imports: each import is (from, line, to).
struct Modules {
  // A file is known by its position here; `importers` and `bindings` run parallel to it, and the
  // numbers in `resolved` are the same positions.
  std::vector<SourceFile> files;
  std::vector<IndexSet> importers;
  std::vector<ImportBindings> bindings;
  // From (importing file, line of the import statement) to the file it names. The texts are not
  // used to find targets, so a link must give the line where its import really stands, counted
  // from 1.
  std::map<std::pair<size_t, uint64_t>, size_t> resolved;

  Modules(std::vector<SourceFile> f, std::vector<std::tuple<size_t, uint64_t, size_t>> links) : files(std::move(f)) {
    importers.resize(files.size());
    for (const auto& [from, line, to] : links) {
      importers[to].insert(from);
      resolved[{from, line}] = to;
    }
    // Appending in file order keeps the bindings of file k at position k.
    for (const SourceFile& s : files) bindings.push_back(import_bindings(s.second));
  }
  // The index holds a pointer to `resolved`, so it must not outlive this object.
  ImportIndex index() const { return ImportIndex{files, importers, bindings, &resolved}; }
  // The last argument is the starting depth: 0 makes this the outermost search, from which the
  // nesting limit is counted.
  IndexSet users(size_t file, std::optional<std::string_view> name) const { return users_of(index(), file, name, 0); }
};

const std::string API = "export async function getUser(id) {\n  return fetch(`/api/users/${id}`);\n}\n";
const std::string USERS_PAGE = "import { getUser } from './api';\nexport function Users() { getUser(1); }\n";

// Each case gives the files, their links, the declaration asked about and the files expected to
// use it. The cases come in contrasting pairs: one detail changes, such as a missing `export` or a
// name like a component's, and the answer moves from the hook's caller to the hook's own file.
TEST(UsersOf, FollowsExportsThroughImportersAndLogicModules) {
  struct Case {
    const char* what;
    std::vector<SourceFile> files;
    std::vector<std::tuple<size_t, uint64_t, size_t>> links;
    size_t file;
    std::optional<std::string> name;
    IndexSet want;
  };
  // In the exported hook case, getUser is called inside useUser, an exported function of a logic
  // module, so the search goes on with useUser and ends at Users.tsx: {2}. In the class case a
  // user must both name the class and call the method: B makes an instance without calling fetch,
  // C calls fetch without naming ApiClient, so A alone remains. The call patterns also have to
  // accept type arguments, as in `fetch<User>(1)`, and spaces around the dot, as in `api .
  // fetch()`.
  const Case cases[] = {
      {"no name: the file itself", {{"src/api.ts", ""}}, {}, 0, std::nullopt, {0}},
      {"default export: the module itself",
       {{"src/api.ts", "export default function loadUsers() {}"}, {"src/Users.tsx", "loadUsers()"}},
       {{1, 1, 0}}, 0, "loadUsers", {0}},
      {"a view that imports and calls it", {{"src/api.ts", API}, {"src/Users.tsx", USERS_PAGE}}, {{1, 1, 0}}, 0,
       "getUser", {1}},
      {"through an exported hook",
       {{"src/api.ts", API},
        {"src/useUser.ts", "import { getUser } from './api';\nexport function useUser() { return getUser(1); }\n"},
        {"src/Users.tsx", "import { useUser } from './useUser';\nexport function Users() { useUser(); }\n"}},
       {{1, 1, 0}, {2, 1, 1}}, 0, "getUser", {2}},
      {"a hook whose caller is not exported stands for itself",
       {{"src/api.ts", API},
        {"src/useUser.ts", "import { getUser } from './api';\nfunction useUser() { return getUser(1); }\n"},
        {"src/Users.tsx", "import { useUser } from './useUser';\nuseUser();\n"}},
       {{1, 1, 0}, {2, 1, 1}}, 0, "getUser", {1}},
      {"a hook named like a component stands for itself",
       {{"src/api.ts", API},
        {"src/hook.ts", "import { getUser } from './api';\nexport function UserComponent() { return getUser(1); }\n"},
        {"src/Users.tsx", "import { UserComponent } from './hook';\nUserComponent();\n"}},
       {{1, 1, 0}, {2, 1, 1}}, 0, "getUser", {1}},
      {"a getUser of its own is no use",
       {{"src/api.ts", API}, {"src/Other.tsx", "import { x } from './api';\nfunction getUser() {}\ngetUser(2);\n"}},
       {{1, 1, 0}}, 0, "getUser", {}},
      {"a method of a class: a call of the method and the class's name",
       {{"src/client.ts", "export class ApiClient { fetch() { return fetch('/api'); } }"},
        {"src/A.tsx", "import { ApiClient } from './client';\nnew ApiClient().fetch<User>(1);\n"},
        {"src/B.tsx", "import { ApiClient } from './client';\nconst c = new ApiClient();\n"},
        {"src/C.tsx", "import x from './client';\nother.fetch(1);\n"}},
       {{1, 1, 0}, {2, 1, 0}, {3, 1, 0}}, 0, "ApiClient.fetch", {1}},
      {"a member of an exported object",
       {{"src/api.ts", "export const api = { fetch() { return fetch('/x'); } };"},
        {"src/A.tsx", "import { api } from './api';\napi . fetch();\n"}, {"src/B.tsx", "import { api } from './api';\n"}},
       {{1, 1, 0}, {2, 1, 0}}, 0, "api.fetch", {1}},
      {"an unused export of a view: the view; of a logic module: nobody",
       {{"src/Panel.tsx", "export function Panel() {}"}, {"src/api.ts", "export function load() {}"}}, {}, 0, "Panel",
       {0}},
      {"an unused export of a logic module", {{"src/api.ts", "export function load() {}"}}, {}, 0, "load", {}},
      {"a member of the default export",
       {{"src/api.ts", "export default { list() { return fetch('/l'); } };"},
        {"src/A.tsx", "import api from './api';\napi.list();\n"}, {"src/B.tsx", "import api from './api';\napi.other();\n"}},
       {{1, 1, 0}, {2, 1, 0}}, 0, "default.list", {1}},
  };
  for (const Case& c : cases) {
    Modules m(c.files, c.links);
    // The view points into the case's own string, which lives as long as `cases`. It stays empty
    // when the case has no name, which asks about the file as a whole.
    std::optional<std::string_view> name;
    if (c.name) name = *c.name;
    EXPECT_EQ(m.users(c.file, name), c.want) << c.what;
  }
}

TEST(UsersOf, NestedCallsStopThreeLevelsBelowTheFirst) {
  // api ← l1 ← l2 ← l3 ← l4 ← View: the call at depth 3 adds l4's user as it finds it.
  std::vector<SourceFile> files = {{"src/api.ts", "export function f0() { return fetch('/x'); }\n"}};
  // File k holds fk and imports file k - 1 on its first line. The './x' in the texts matches no
  // file; the links decide where the import leads.
  std::vector<std::tuple<size_t, uint64_t, size_t>> links;
  for (int k = 1; k <= 4; ++k) {
    files.emplace_back("src/l" + std::to_string(k) + ".ts",
                       "import { f" + std::to_string(k - 1) + " } from './x';\nexport function f" + std::to_string(k) +
                           "() { return f" + std::to_string(k - 1) + "(); }\n");
    links.emplace_back(k, 1, k - 1);
  }
  // The view is file 5 and uses f4, so it is the true end of the chain.
  files.emplace_back("src/View.tsx", "import { f4 } from './l4';\nf4();\n");
  links.emplace_back(5, 1, 4);
  Modules m(files, links);
  // From f0: depth 0 finds l1, depth 1 l2, depth 2 l3, depth 3 finds l4 and keeps it.
  EXPECT_EQ(m.users(0, "f0"), (IndexSet{4}));
  // Starting one module further along brings the view within range: l2, l3 and l4 are found at
  // depths 0 to 2, and depth 3 finds View.tsx.
  EXPECT_EQ(m.users(1, "f1"), (IndexSet{5}));
}

TEST(UsersOf, DeclarationsThatAllCiteOneAnotherEndInAMoment) {
  // 150 functions each calling every other one: every nested search is made once.
  std::string text;
  // Every function body cites all 150 names, its own included. If each citation were followed
  // afresh through three nested levels, that would be about 150 × 150 × 150 = 3,375,000 searches,
  // so a search that forgets what it has already asked shows up here as a very slow test.
  for (int k = 0; k < 150; ++k) {
    text += "function f" + std::to_string(k) + "() {";
    for (int j = 0; j < 150; ++j) text += " f" + std::to_string(j) + "();";
    text += " }\n";
  }
  Modules m({{"src/api.ts", text}}, {});
  // Nothing is exported and nobody imports the file, so the answer is the file itself.
  EXPECT_EQ(m.users(0, "f0"), (IndexSet{0}));
}

// The two lists hold near neighbours: useUser.tsx counts as logic, but index.tsx does not, so a
// lower-case name is not enough for a .tsx file. Likewise .mjs and .cjs are accepted and .mts is
// not, and x.js is accepted where X.JS is not.
TEST(IsLogic, ScriptsAndLowerCaseHooksButNotViews) {
  for (const char* p : {"src/api/client.ts", "lib/a.mjs", "src/hooks/useUser.tsx", "a.cjs", "x.js"}) {
    EXPECT_TRUE(is_logic(p)) << p;
  }
  for (const char* p : {"src/pages/UserPage.tsx", "src/index.tsx", "src/App.vue", "src/x.mts", "src/X.JS", "1a.jsx"}) {
    EXPECT_FALSE(is_logic(p)) << p;
  }
}

TEST(RepoDirs, RepositoriesWithATextPath) {
  // Repository b has no path and c has a number for one; both are left out rather than reported as
  // errors. The last node has a text path but is a unit, so it is passed over too.
  Graph g;
  g.nodes.push_back(Node{"repo:a", NodeType::repo, "a", std::nullopt, {{"path", "."}}});
  g.nodes.push_back(Node{"repo:b", NodeType::repo, "b", std::nullopt, {}});
  g.nodes.push_back(Node{"repo:c", NodeType::repo, "c", std::nullopt, {{"path", 3}}});
  g.nodes.push_back(Node{"repo:d", NodeType::repo, "d", std::nullopt, {{"path", "/abs/d"}}});
  g.nodes.push_back(Node{"unit:a:x", NodeType::unit, "x", "repo:a", {{"path", "x"}}});
  const RepoDirs dirs = repo_dirs("/t", g);
  // A relative path is appended to the root without being tidied, hence "/t/.", while an absolute
  // one stands as it is.
  EXPECT_EQ(dirs, (RepoDirs{{"repo:a", "/t/."}, {"repo:d", "/abs/d"}}));
}

}  // namespace
}  // namespace tiravelon::front
