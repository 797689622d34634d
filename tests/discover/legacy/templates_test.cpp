// Conventional route registrations: MapRoute for MVC, MapHttpRoute for Web API.
#include <gtest/gtest.h>

#include "discover/legacy/legacy.hpp"

namespace tiravelon::legacy {
namespace {

TEST(LegacyTemplates, RegistrationsOfEachKind) {
  struct Case {
    std::string_view text;
    bool web_api;
    std::vector<Template> want;
  };
  const Case cases[] = {
      // Positional defaults are not read.
      {R"(routes.MapRoute("Default", "{controller}/{action}/{id}", new { controller = "Home", id = UrlParameter.Optional });)",
       false,
       {{"{controller}/{action}/{id}", {}, {}}}},
      {R"(routes.MapRoute(name: "Default", url: "{controller}/{action}/{id}",
            defaults: new { controller = "Home", action = "Index", id = UrlParameter.Optional });)",
       false,
       {{"{controller}/{action}/{id}", {{"action", "Index"}, {"controller", "Home"}}, {"id"}}}},
      {R"(config.Routes.MapHttpRoute(name: "DefaultApi", routeTemplate: "api/{controller}/{id}",
            defaults: new { id = RouteParameter.Optional });)",
       true,
       {{"api/{controller}/{id}", {}, {"id"}}}},
      {R"(config.Routes.MapHttpRoute("DefaultApi", "api/{controller}/{id}");)", false, {}},
      {R"(routes.MapRoute("Default", "x"); routes.MapHttpRoute("Api", "api/{controller}");)", true, {{"api/{controller}", {}, {}}}},
      {R"(routes.MapRoute("OnlyName");)", false, {}},
      // A later entry replaces an earlier one; identifiers that are not optional markers are ignored.
      {R"(routes . MapRoute ( "A", @"shop/{action}", defaults: new { action = "List", action = "Show", page = Pager.First } ))",
       false,
       {{"shop/{action}", {{"action", "Show"}}, {}}}},
      // The arguments end with the call: the next call's strings are not read.
      {R"(routes.MapRoute("A"); Log("x", "y"); routes.MapRoute("B", "b/{id}");)", false, {{"b/{id}", {}, {}}}},
      // An unclosed call reads to the end of the text.
      {R"(routes.MapRoute("A", "a/{id}", defaults: new { id = UrlParameter.Optional })", false,
       {{"a/{id}", {}, {"id"}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(templates(c.text, c.web_api), c.want) << c.text;
}

TEST(LegacyTemplates, NestedUnclosedCallsEnd) {
  // Every call would measure its arguments to the end of the text.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += ".MapRoute(\"a\", \"b\", ";
  const std::vector<Template> got = templates(text, false);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front().template_, "b");
}

}  // namespace
}  // namespace tiravelon::legacy
