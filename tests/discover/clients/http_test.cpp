// HTTP requests per language: which call sites count, their verbs, URL offsets and paths.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "discover/clients/clients.hpp"

namespace tiravelon::clients {
namespace {

using endpoints::Family;

// "VERB /path @rest" per call, rest being the text from the call's offset to the line end.
std::vector<std::string> calls(Family family, const std::string& text, std::vector<std::string> wrappers = {}) {
  std::vector<std::string> out;
  for (const HttpCall& c : http_calls(text, family, wrappers)) {
    std::string_view rest = std::string_view(text).substr(c.offset);
    out.push_back(fmt::format("{} {} @{}", c.verb, c.path, rest.substr(0, rest.find('\n'))));
  }
  return out;
}

using Want = std::vector<std::string>;

TEST(HttpCalls, CSharp) {
  EXPECT_EQ(calls(Family::csharp,
                  "class A { HttpClient _http;\n"
                  "  void F() { _http.GetFromJsonAsync<List<Item>>(\"api/items\"); } }"),
            Want{"GET /api/items @\"api/items\"); } }"});
  // A receiver named like a client counts in a file that mentions HttpClient; another does not.
  EXPECT_EQ(calls(Family::csharp,
                  "// uses HttpClient\nclient.PostAsync(\"/api/orders\", body);\nrepo.GetAsync(\"/x\");"),
            Want{"POST /api/orders @\"/api/orders\", body);"});
  EXPECT_EQ(calls(Family::csharp, "client.PostAsync(\"/api/orders\", body);"), Want{});
  // Request objects come after every helper call, wherever they stand.
  EXPECT_EQ(calls(Family::csharp,
                  "var r = new HttpRequestMessage(HttpMethod.Delete, \"/api/items/\" + id);\n"
                  "HttpClient http; http.GetAsync(\"/later\");"),
            (Want{"GET /later @\"/later\");", "DELETE /api/items/{} @\"/api/items/\" + id);"}));
}

TEST(HttpCalls, Go) {
  EXPECT_EQ(calls(Family::go, "req, _ := http.NewRequestWithContext(ctx, http.MethodPut, \"/api/items\", body)"),
            Want{"PUT /api/items @\"/api/items\", body)"});
  EXPECT_EQ(calls(Family::go, "http.NewRequest(\"PATCH\", \"/api/x\", nil)"), Want{"PATCH /api/x @\"/api/x\", nil)"});
  EXPECT_EQ(calls(Family::go, "http.Get(base + \"/health\")"), Want{});
  EXPECT_EQ(calls(Family::go, "u := fmt.Sprintf(\"/users/%d\", id)\nhttp.Get(u)"), Want{"GET /users/{} @u)"});
}

TEST(HttpCalls, JavaScript) {
  EXPECT_EQ(calls(Family::javascript, "fetch('/api/users', { method: 'post' })"),
            Want{"POST /api/users @'/api/users', { method: 'post' })"});
  EXPECT_EQ(calls(Family::javascript, "fetch('/api/users')"), Want{"GET /api/users @'/api/users')"});
  EXPECT_EQ(calls(Family::javascript, "axios.delete(`/api/users/${id}`)"), Want{"DELETE /api/users/{} @`/api/users/${id}`)"});
  EXPECT_EQ(calls(Family::javascript, "fetch('/a', { method: m })"), Want{"GET /a @'/a', { method: m })"});
  // The URL argument may start on the next line.
  EXPECT_EQ(calls(Family::javascript, "fetch(\n  '/next')"), Want{"GET /next @'/next')"});
}

TEST(HttpCalls, JavaScriptWrappers) {
  const std::vector<std::string> w = {"apiFetch"};
  EXPECT_EQ(calls(Family::javascript, "apiFetch('/x', 'PUT')", w), Want{"PUT /x @'/x', 'PUT')"});
  EXPECT_EQ(calls(Family::javascript, "apiFetch('/x', cond ? 'PUT' : 'POST')", w), Want{});
  EXPECT_EQ(calls(Family::javascript, "apiFetch('/x')", w), Want{"GET /x @'/x')"});
  EXPECT_EQ(calls(Family::javascript, "apiFetch('/x', { method: 'delete' })", w), Want{"DELETE /x @'/x', { method: 'delete' })"});
  // Its definition and member calls of the same name are no calls of the wrapper.
  EXPECT_EQ(calls(Family::javascript, "function apiFetch(path) {}\nclient.apiFetch('/y')", w), Want{});
}

TEST(HttpCalls, Python) {
  EXPECT_EQ(calls(Family::python, "BASE = 'http://h:80'\nrequests.get(f'{BASE}/items/{item_id}')"),
            Want{"GET /items/{} @f'{BASE}/items/{item_id}')"});
  EXPECT_EQ(calls(Family::python, "httpx.post('/login')"), Want{"POST /login @'/login')"});
  EXPECT_EQ(calls(Family::python, "self.session.put('/s')"), Want{"PUT /s @'/s')"});
}

TEST(HttpCalls, JavaAndKotlin) {
  // Every web-client chain comes before every template call.
  EXPECT_EQ(calls(Family::java,
                  "restTemplate.postForEntity(\"/orders\", body, Order.class);\n"
                  "webClient.get().uri(\"/orders/{id}\", id);"),
            (Want{"GET /orders/{} @\"/orders/{id}\", id);", "POST /orders @\"/orders\", body, Order.class);"}));
}

TEST(HttpCalls, NothingFromUnknownUrls) {
  EXPECT_EQ(calls(Family::javascript, "fetch(url)\nfetch()\nfetch(getUrl())"), Want{});
}

}  // namespace
}  // namespace tiravelon::clients
