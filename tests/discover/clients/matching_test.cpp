// Route scoring of HTTP calls and the choice of the most specific route.
#include <gtest/gtest.h>

#include "discover/clients/clients.hpp"

namespace tiravelon::clients {
namespace {

TEST(RouteMatch, Table) {
  struct Case {
    const char* call;
    const char* route;
    RouteMatch want;
  };
  const Case cases[] = {
      {"GET /api/users/{}", "GET /api/users/{id}", {true, 2}},
      {"GET /api/users/{}", "GET /api/{kind}/{id}", {true, 1}},
      {"post /x", "POST /x", {true, 1}},
      {"DELETE /x", "* /x", {true, 1}},
      // A call that says no method (a Feign request mapping) reaches a route of any.
      {"* /x", "GET /x", {true, 1}},
      {"* /x", "GET /y", {}},
      {"GET /x", "POST /x", {}},
      {"GET /x", "GETS /x", {}},
      // A placeholder never meets a literal, only a parameter, a wildcard or a catch-all.
      {"GET /{}", "GET /users", {}},
      {"GET /{}", "GET /*", {true, 0}},
      {"GET /{}", "GET /:id", {true, 0}},
      {"GET /files", "GET /files/**", {true, 1}},
      {"GET /files/a/b/c", "GET /files/**", {true, 1}},
      {"GET /files/a/b", "GET /files/{*rest}", {true, 1}},
      {"GET /items", "GET /items/{id?}", {true, 1}},
      {"GET /items/7", "GET /items/{id?}", {true, 1}},
      {"GET /items/7", "GET /items/:id?", {true, 1}},
      {"GET /a/b", "GET /a/{x?}/b", {}},
      {"GET //a///b/", "GET /a/b", {true, 2}},
      {"GET /", "GET /", {true, 0}},
      {"GET /a", "GET /", {}},
      {"GET /a/b/c", "GET /a/b", {}},
      {"GET /api/users", "GET /api/[v1/]users", {true, 2}},
      {"GET /api/v1/users", "GET /api/[v1/]users", {true, 3}},
      // A leading parameter may be absent from the call or take one segment.
      {"GET /orders", "GET {tenant}/orders", {true, 1}},
      {"GET /acme/orders", "GET {tenant}/orders", {true, 1}},
      {"shop.Orders/Place", "shop.Orders/Place", {}},
      {"GET /x", "GET/x", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(route_match(c.call, c.route), c.want) << c.call << " vs " << c.route;
}

TEST(RouteMatch, ManyOptionalPartsStayBounded) {
  std::string route = "GET /a";
  for (int i = 0; i < 40; ++i) route += "[/o]";
  EXPECT_EQ(route_match("GET /a", route), (RouteMatch{true, 1}));
  EXPECT_TRUE(route_match("GET /a/o/o", route).matched);
}

TEST(MostSpecific, Table) {
  using List = std::vector<std::pair<size_t, char>>;
  auto pick = [](const List& l) {
    const char* c = most_specific(std::span<const std::pair<size_t, char>>(l));
    return c ? *c : '-';
  };
  EXPECT_EQ(pick({{3, 'a'}, {1, 'b'}, {3, 'c'}}), '-');
  EXPECT_EQ(pick({{1, 'a'}, {3, 'b'}, {2, 'c'}}), 'b');
  EXPECT_EQ(pick({{0, 'a'}}), 'a');
  EXPECT_EQ(pick({}), '-');
}

}  // namespace
}  // namespace tiravelon::clients
