// The call sites of front-end code: direct calls, client objects followed through imports,
// wrappers found in passes and their calls, with verbs and URLs rebuilt from constants.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "discover/front/front.hpp"
#include "support.hpp"

namespace tiravelon::front {
namespace {

using testing::Files;
using Lines = std::vector<std::string>;

// "path:line verb url callee rule scope" of every site.
Lines scan(const Files& files) {
  auto inputs = files.inputs();
  Lines out;
  for (const Site& s : sites(inputs, files.resolver())) {
    out.push_back(fmt::format("{}:{} {} {} {} {} {}", files.files[s.file].first, s.line, s.verb, s.url.value_or("-"),
                              s.callee, s.rule == "front.http-wrapper@1" ? "wrapper" : "call", s.scope.value_or("-")));
  }
  return out;
}

TEST(Sites, ReactVueAndSvelteAppAcrossFiles) {
  Files files = Files::read(std::filesystem::path(TIRAVELON_FIXTURES) / "front" / "calls");
  EXPECT_EQ(scan(files), (Lines{
                             // A wrapper imported into a Vue component; the verb from its options.
                             "web/src/components/OrderForm.vue:10 POST /api/orders request wrapper save",
                             // An exported ky client, and a path from an imported object.
                             "web/src/lib/Cart.svelte:6 POST /api/cart api.post call -",
                             // A service class instance reached through a field typed with it.
                             "web/src/pages/Admin.ts:7 GET /api/admin/stats api.get call AdminPage.refresh",
                             // A wrapper of a wrapper: the query goes through both, base address included.
                             "web/src/pages/OrdersPage.tsx:9 GET /api/orders fetchOrders wrapper OrdersPage",
                             // The default-exported axios client under the name the page imports.
                             "web/src/pages/OrdersPage.tsx:10 GET /api/orders http.get call OrdersPage",
                             // A reassigned URL variable gives one site per value.
                             "web/src/pages/OrdersPage.tsx:19 GET /api/orders/{} fetch call OrderDetail",
                             "web/src/pages/OrdersPage.tsx:19 GET /api/orders fetch call OrderDetail",
                             "web/src/pages/OrdersPage.tsx:20 DELETE /api/orders/{} request wrapper OrderDetail",
                             // A function whose URL uses only an identifier is no wrapper: its own
                             // request is the site.
                             "web/src/services/orders.ts:8 POST /api/orders/{}/cancel request wrapper cancelOrder",
                         }));
}

struct Case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  Lines want;
};

TEST(Sites, Cases) {
  const Case cases[] = {
      {"no files", {}, {}},
      {"no front-end source", {{"a/b.py", "fetch('/x')"}, {"README.md", "fetch('/x')"}}, {}},
      {"direct fetch",
       {{"src/App.tsx", "export function App() {\n  fetch('/api/users');\n}\n"}},
       {"src/App.tsx:2 GET /api/users fetch call App"}},
      {"a client exported by default and imported under another name",
       {{"src/api.ts", "import axios from 'axios';\nconst api = axios.create({});\nexport default api;\n"},
        {"src/Orders.ts", "import http from './api';\nexport function send(body) { return http.post('/orders', body); }\n"}},
       {"src/Orders.ts:2 POST /orders http.post call send"}},
      {"a re-export of the library itself is not followed",
       {{"src/lib.ts", "import axios from 'axios';\nexport default axios;\n"},
        {"src/use.ts", "import http from './lib';\nhttp.post('/x');\n"}},
       {}},
      {"a wrapper's calls are the sites, not its own request",
       {{"src/http.ts",
         "import axios from 'axios';\nexport function getItem(path) {\n  return axios.get(`/api/${path}`);\n}\n"},
        {"src/Page.tsx", "import { getItem } from './http';\ngetItem('users');\n"}},
       {"src/Page.tsx:2 GET /api/users getItem wrapper -"}},
      {"a function whose URL holds only an identifier is no wrapper",
       {{"src/http.ts",
         "import axios from 'axios';\nexport function getUser(id) {\n  return axios.get(`/users/${id}`);\n}\n"},
        {"src/Page.tsx", "import { getUser } from './http';\ngetUser(3);\n"}},
       {"src/http.ts:3 GET /users/{} axios.get call getUser"}},
      {"wrappers are found one level per pass, five passes at most",
       {{"src/chain.ts",
         "function f1(p) { return fetch(p); }\nfunction f2(p) { return f1(p); }\nfunction f3(p) { return f2(p); }\n"
         "function f4(p) { return f3(p); }\nfunction f5(p) { return f4(p); }\nfunction f6(p) { return f5(p); }\n"
         "f6('/six');\nf2('/two');\n"}},
       // The last top-level declaration's span runs to the end of the text.
       {"src/chain.ts:6 GET - f5 wrapper f6", "src/chain.ts:8 GET /two f2 wrapper f6"}},
      // A pass judges the files in file order, each seeing the wrappers found before it in the
      // same pass: a chain that follows the file order is found in one pass, one against it
      // needs a pass per link.
      {"wrappers found earlier in a pass serve the files after it",
       {{"src/w1.ts", "export function f1(p) { return fetch(p); }\n"},
        {"src/w2.ts", "import { f1 } from './w1';\nexport function f2(p) { return f1(p); }\n"},
        {"src/w3.ts", "import { f2 } from './w2';\nexport function f3(p) { return f2(p); }\n"},
        {"src/w4.ts", "import { f3 } from './w3';\nexport function f4(p) { return f3(p); }\n"},
        {"src/w5.ts", "import { f4 } from './w4';\nexport function f5(p) { return f4(p); }\n"},
        {"src/w6.ts", "import { f5 } from './w5';\nexport function f6(p) { return f5(p); }\n"},
        {"src/z.ts", "import { f6 } from './w6';\nf6('/six');\n"}},
       {"src/z.ts:2 GET /six f6 wrapper -"}},
      {"a chain against the file order is found a link per pass",
       {{"src/a.ts", "import { f6 } from './w6';\nf6('/six');\n"},
        {"src/w6.ts", "import { f5 } from './w5';\nexport function f6(p) { return f5(p); }\n"},
        {"src/w5.ts", "import { f4 } from './w4';\nexport function f5(p) { return f4(p); }\n"},
        {"src/w4.ts", "import { f3 } from './w3';\nexport function f4(p) { return f3(p); }\n"},
        {"src/w3.ts", "import { f2 } from './w2';\nexport function f3(p) { return f2(p); }\n"},
        {"src/w2.ts", "import { f1 } from './w1';\nexport function f2(p) { return f1(p); }\n"},
        {"src/w1.ts", "export function f1(p) { return fetch(p); }\n"}},
       {"src/w6.ts:2 GET - f5 wrapper f6"}},
      {"a service class with one verb-named wrapper propagates nothing",
       {{"web/src/Api.ts", "export class Api {\n  get(url) {\n    return fetch(url);\n  }\n}\n"},
        {"web/src/Page.ts", "class P {\n  constructor(private api: Api) {}\n  go() { return this.api.get('/x'); }\n}\n"}},
       {}},
      {"an Angular HttpClient field",
       {{"src/app/orders.service.ts",
         "export class OrdersService {\n  constructor(private readonly http: HttpClient) {}\n"
         "  list() {\n    return this.http.get<Order[]>('/api/orders');\n  }\n}\n"}},
       {"src/app/orders.service.ts:4 GET /api/orders this.http.get call OrdersService.list"}},
      {"let variables give a site per value, four at most",
       {{"src/a.ts",
         "let url = '/a'; if (x) url = '/b'; fetch(url);\n"
         "const c = '/c'; fetch(c);\n"
         "let u = '/1';\nu = '/2';\nu = '/3';\nu = '/4';\nu = '/5';\nu = '/6';\nfetch(u);\n"}},
       {"src/a.ts:1 GET /a fetch call url", "src/a.ts:1 GET /b fetch call url", "src/a.ts:2 GET /c fetch call c",
        "src/a.ts:9 GET /1 fetch call u", "src/a.ts:9 GET /2 fetch call u", "src/a.ts:9 GET /3 fetch call u",
        "src/a.ts:9 GET /4 fetch call u"}},
      {"sites of one line are one per callee, URL and verb",
       {{"src/a.ts", "  fetch('/x'); fetch('/x'); fetch('/y'); fetch('/x', { method: 'POST' });\n"}},
       {"src/a.ts:1 GET /x fetch call -", "src/a.ts:1 GET /y fetch call -", "src/a.ts:1 POST /x fetch call -"}},
      {"the scope is the innermost declaration",
       {{"src/a.ts", "function loadUsers() { return fetch('/x') }\n"}},
       {"src/a.ts:1 GET /x fetch call loadUsers"}},
      {"an argument goes into a wrapper's URL literally",
       {{"src/odata.ts", "export function getItem(path) { return fetch('/odata/' + path); }\ngetItem('$metadata');\n"}},
       {"src/odata.ts:2 GET /odata/$metadata getItem wrapper getItem"}},
      {"a parameter named like a path segment makes no wrapper",
       {{"src/cart.ts", "export function addToCart(cart) {\n  return fetch('/cart', { method: 'POST', body: cart });\n}\n"}},
       {"src/cart.ts:2 POST /cart fetch call addToCart"}},
      {"only the parameter's uses in code take a caller's argument",
       {{"src/get.ts", "export function get(path) { return fetch('/path/' + path); }\nget('users');\n"}},
       {"src/get.ts:2 GET /path/users get wrapper get"}},
      {"an unknown verb stays a site",
       {{"src/a.ts", "fetch('/x', opts);\n"}},
       {"src/a.ts:1 ? /x fetch call -"}},
      {"test, dependency, declaration and minified files take no part",
       {{"src/a.test.ts", "fetch('/t')"}, {"node_modules/x/a.js", "fetch('/n')"}, {"src/types.D.TS", "fetch('/d')"},
        {"src/vendor.min.js", "fetch('/m')"}, {"src/node_modules.ts", "fetch('/kept')"}},
       {"src/node_modules.ts:1 GET /kept fetch call -"}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan(Files{c.files}), c.want) << c.name;
}

// A URL built by calling a function stays a wrapper's only when one of the lists it writes, at
// any depth, passes the parameter whole; lists nest thousands deep and may be left unclosed.
TEST(Sites, UrlBuildersPassTheParameterAtAnyDepth) {
  auto site_of = [](const std::string& url) {
    return scan(Files{{{"src/get.ts", "export function get(path) { return fetch(" + url + "); }\nget('/users');\n"}}});
  };
  const std::string deep(3000, '(');
  const std::string closed(3000, ')');
  const Lines wrapper = site_of("join(base(), path)");
  EXPECT_EQ(wrapper.size(), 1u);
  EXPECT_NE(wrapper.front().find(" wrapper "), std::string::npos) << wrapper.front();
  EXPECT_EQ(site_of("join(base(), " + deep + "path" + closed + ")"), wrapper);
  // The parameter as part of a longer argument is not passed: the request itself is the site.
  const Lines own = site_of("join(base(), path.trim())");
  EXPECT_EQ(own.size(), 1u);
  EXPECT_NE(own.front().find(" call "), std::string::npos) << own.front();
  EXPECT_EQ(site_of("join(base(), " + deep + "path.trim(), x"), own);
}

TEST(Sites, PagesLongUrlExpressionsAreNoUrls) {
  std::string longer = "const u = '/" + std::string(3000, 'a') + "';\nfetch(u);\nfetch('/" + std::string(3000, 'b') + "');\n";
  EXPECT_EQ(scan(Files{{{"src/a.ts", longer}}}), (Lines{"src/a.ts:2 GET - fetch call u", "src/a.ts:3 GET - fetch call u"}));
}

}  // namespace
}  // namespace tiravelon::front
