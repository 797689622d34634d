// Django URL configurations: entries, regular-expression routes, roots and the include walk.
#include <gtest/gtest.h>

#include "discover/endpoints/families.hpp"
#include "found.hpp"

namespace tiravelon::endpoints {
namespace {

constexpr std::string_view RULE = "django.urlconf-include@1";

std::vector<std::string> walk(std::span<const Input> inputs) {
  std::vector<Found> out;
  django(inputs, out);
  return shown(out);
}

TEST(DjangoEntries, LiteralsIncludesAndStaticPrefixes) {
  const std::string text =
      "urlpatterns = [\n"
      "    path('api/', include(\"shop.urls\")),\n"
      "    url(r'a/' \"b/\", view),\n"
      "    path(u'items/<int:pk>/', views.item),\n"
      "    path(f'{x}/', view),\n"
      "    path(B'bytes/', view),\n"
      "    path(route, view),\n"
      "    path('tuple/', include(('shop.urls', 'shop'))),\n"
      "    # path('commented/', view),\n"
      "] + static(settings.MEDIA_URL) + static('/media/', document_root=x) + static('http://cdn/')"
      " + static('/')\n";
  const std::vector<DjangoEntry> want{
      {"api/", false, text.find("api/"), "shop.urls"},
      {"a/b/", true, text.find("a/"), std::nullopt},
      {"items/<int:pk>/", false, text.find("items/"), std::nullopt},
      {"tuple/", false, text.find("tuple/"), std::nullopt},
      {"media/<path>", false, text.find("/media/"), std::nullopt},
  };
  EXPECT_EQ(django_entries(text), want);
}

TEST(DjangoRegexRoute, GroupsBecomeParametersOrOptionalParts) {
  const std::pair<const char*, const char*> cases[] = {
      {"^articles/(?P<year>[0-9]{4})/$", "articles/{year}/"},
      {"^blog/(?:page-(?P<num>\\d+)/)?$", "blog/[page-{num}/]"},
      {"^robots\\.txt$", "robots.txt"},
      // An unnamed group is a parameter whose name the route does not give.
      {"^page/(\\d+)/$", "page/{}/"},
      {"^a/(\\d+)/(x|(y))/$", "a/{}/{}/"},
      {"^open/(\\d+$", "open/{}"},
      {"^x\\", "x"},
  };
  for (const auto& [regex, want] : cases) EXPECT_EQ(django_regex_route(regex), want) << regex;
}

TEST(Django, IncludesJoinPrefixesFromTheRootConfiguration) {
  const std::string settings = "# ROOT_URLCONF = 'proj.urls'\n";
  const std::string root =
      "urlpatterns = [path('api/', include('shop.urls')), path('', home), path('', include('blog.urls'))]\n";
  const std::string shop = "urlpatterns = [path('items/<int:pk>/', item), path('other/', include('missing'))]\n";
  const std::string blog = "urlpatterns = [re_path(r'^posts/(?P<slug>[-\\w]+)/$', post)]\n";
  const std::string unreachable = "urlpatterns = [path('never/', v)]\n";
  const Input inputs[] = {{"proj/settings.py", settings}, {"proj/urls.py", root},
                          {"src/shop/urls.py", shop},     {"site/blog/urls/__init__.py", blog},
                          {"lost/urls.py", unreachable}};
  EXPECT_EQ(walk(inputs), (std::vector<std::string>{
                              http("* /", root, "', home", 1),
                              http("* /posts/{slug}/", blog, "^posts", 3),
                              http("* /api/items/{pk}/", shop, "items/", 2, RULE),
                          }));
}

TEST(Django, WithoutRootConfigurationUnincludedFilesAreRoots) {
  const std::string a = "urlpatterns = [path('a/', include('b'))]\n";
  const std::string b = "urlpatterns = [path('b/', v)]\n";
  const std::string c = "urlpatterns = [path('c/', v)]\n";
  const Input inputs[] = {{"a.py", a}, {"b.py", b}, {"c.py", c}, {"d.py", "path('d/', v)"}};
  EXPECT_EQ(walk(inputs), (std::vector<std::string>{
                              http("* /c/", c, "c/", 2),
                              http("* /a/b/", b, "b/", 1, RULE),
                          }));
}

TEST(Django, IncludeChainsStopBelowEightLevels) {
  std::vector<std::string> texts;
  std::vector<std::string> paths;
  for (int i = 0; i <= 9; ++i) {
    paths.push_back(fmt::format("m{}.py", i));
    texts.push_back(i < 9 ? fmt::format("urlpatterns = [path('{}/', include('m{}')), path('v{}', v)]", i, i + 1, i)
                          : std::string("urlpatterns = [path('deep', v)]"));
  }
  std::vector<Input> inputs;
  for (int i = 0; i <= 9; ++i) inputs.push_back({paths[i], texts[i]});
  std::vector<Found> out;
  django(inputs, out);
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out.back().label, "* /0/1/2/3/4/5/6/7/v8");
}

TEST(Django, SelfIncludesUnderManyPrefixesEndInBoundedWork) {
  // Each level multiplies the walk by ten; without a bound it would read 10^8 configurations.
  std::string text = "urlpatterns = [path('leaf/', v)";
  for (int i = 0; i < 10; ++i) text += fmt::format(", path('p{}/', include('loop'))", i);
  text += "]\n";
  const Input inputs[] = {{"loop.py", text}, {"settings.py", "ROOT_URLCONF = 'loop'"}};
  std::vector<Found> out;
  django(inputs, out);
  EXPECT_FALSE(out.empty());
  EXPECT_LT(out.size(), 1'000'000u);
}

}  // namespace
}  // namespace tiravelon::endpoints
