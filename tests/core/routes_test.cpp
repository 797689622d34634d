/*
 * Tables of inputs and expected results pin down two route helpers: one reduces placeholders to
 * their bare names, the other lists the routes that bracketed optional parts stand for.
 */
#include "core/routes.hpp"

#include <gtest/gtest.h>

namespace tiravelon {
namespace {

TEST(CanonicalRoute, RewritesEveryDialect) {
  // An unclosed brace gets closed, and one trailing slash is dropped: `//` becomes `/` and `/`
  // becomes empty, though `GET /` keeps its slash.
  const std::pair<const char*, const char*> cases[] = {
      {"/users/{id:int}", "/users/{id}"},
      {"/files/{*path}", "/files/{path}"},
      {"/files/{**path}", "/files/{path}"},
      {"/a/{id?}", "/a/{id}"},
      {"/a/{id=5}", "/a/{id}"},
      {"/c/{code:regex(^\\d{3}$)}", "/c/{code}"},
      {"/x/{}", "/x/{}"},
      {"/x/{*}", "/x/{}"},
      {"/x/{:int}", "/x/{}"},
      {"/x/{id", "/x/{id}"},
      {"/users/", "/users"},
      {"GET /users/", "GET /users"},
      {"GET /", "GET /"},
      {"/", ""},
      {"//", "/"},
      {"", ""},
      {"/Été/{nom:alpha}/", "/Été/{nom}"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(canonical_route(in), want) << in;
}

TEST(RouteVariants, ExpandsOptionalPartsInOrder) {
  using V = std::vector<std::string>;
  // The first bracket varies fastest, an inner one appears only with its outer one, and equal
  // variants are both kept.
  const std::pair<const char*, V> cases[] = {
      {"/api/[beta/]users", {"/api/users", "/api/beta/users"}},
      {"x[a]y[b]z", {"xyz", "xayz", "xybz", "xaybz"}},
      {"a[/b[/c]]", {"a", "a/b", "a/b/c"}},
      {"/plain/route", {"/plain/route"}},
      {"a]b", {"a]b"}},
      {"a[b", {"a[b"}},
      {"a[]b", {"ab", "ab"}},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(route_variants(in), want) << in;
  // A limit keeps the first variants of that order.
  EXPECT_EQ(route_variants("x[a]y[b]z", 3), (V{"xyz", "xayz", "xybz"}));
  // Even a limit of zero yields the variant without optional parts.
  EXPECT_EQ(route_variants("a[b]", 0), (V{"a"}));
}

}  // namespace
}  // namespace tiravelon
