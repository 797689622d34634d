// Project grouping of the scanned files, and the two small text functions of the toolkit.
#include <gtest/gtest.h>

#include "discover/legacy/legacy.hpp"

namespace tiravelon::legacy {
namespace {

using endpoints::Input;

constexpr std::string_view SDK = "<Project Sdk=\"Microsoft.NET.Sdk\"></Project>";
constexpr std::string_view OLD = "<Project ToolsVersion=\"15.0\"><Import Project=\"x.props\" /></Project>";

// "path=project" for every input ("-" without one), then the legacy set.
std::vector<std::string> grouped(std::span<const Input> inputs) {
  const Projects p = projects(inputs);
  std::vector<std::string> out;
  for (size_t i = 0; i < inputs.size(); ++i) {
    out.push_back(std::string(inputs[i].path) + "=" + (p.project_of[i] ? std::string(*p.project_of[i]) : "-"));
  }
  for (std::string_view dir : p.legacy) out.push_back("legacy:" + std::string(dir));
  return out;
}

TEST(LegacyProjects, NearestProjectFileAndItsStyle) {
  struct Case {
    std::vector<Input> inputs;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{{"App.csproj", SDK}, {"src/x.cs", ""}}, {"App.csproj=", "src/x.cs="}},
      {{{"src/Web/Web.csproj", OLD}, {"src/Web/Controllers/HomeController.cs", ""}, {"src/Other/x.cs", ""}},
       {"src/Web/Web.csproj=src/Web", "src/Web/Controllers/HomeController.cs=src/Web", "src/Other/x.cs=-",
        "legacy:src/Web"}},
      // The later of two project files in one directory decides.
      {{{"a/One.csproj", OLD}, {"a/Two.csproj", SDK}, {"a/b.cs", ""}}, {"a/One.csproj=a", "a/Two.csproj=a", "a/b.cs=a"}},
      {{{"a/Two.csproj", SDK}, {"a/One.csproj", OLD}}, {"a/Two.csproj=a", "a/One.csproj=a", "legacy:a"}},
      // An Sdk element counts as much as the attribute; the extension is exact.
      {{{"a/A.csproj", "<Project><Sdk Name=\"X\" /></Project>"}, {"b/Web.CSPROJ", OLD}, {"b/c.cs", ""}},
       {"a/A.csproj=a", "b/Web.CSPROJ=-", "b/c.cs=-"}},
      // Nested projects: the nearest one owns a file, the root one the rest.
      {{{"Root.csproj", OLD}, {"lib/Lib.csproj", SDK}, {"lib/deep/x.cs", ""}, {"top.cs", ""}},
       {"Root.csproj=", "lib/Lib.csproj=lib", "lib/deep/x.cs=lib", "top.cs=", "legacy:"}},
      {{{"x.cs", ""}}, {"x.cs=-"}},
  };
  for (const Case& c : cases) EXPECT_EQ(grouped(c.inputs), c.want) << c.want.front();
}

TEST(LegacyText, ShortNames) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"System.Web.Mvc.Controller", "Controller"},
      {" Base<T> ", "Base"},
      {"Ns.Foo.", ""},
      {"ServiceReference1.IOrderService", "IOrderService"},
      {"Dictionary<string, List<int>>", "Dictionary"},
      {"Base where T : class", "Base where T : class"},
  };
  for (auto [name, want] : cases) EXPECT_EQ(short_(name), want) << name;
}

TEST(LegacyText, ParameterNames) {
  const std::pair<std::string_view, std::vector<std::string_view>> cases[] = {
      {"int id = 0, [FromBody] Order order, string @class", {"id", "order", "class"}},
      {"Dictionary<string, int> map", {"Dictionary<string", "map"}},
      {"", {}},
      {" , int x,", {"x"}},
      {"string\r\n  name", {"name"}},
  };
  for (const auto& [params, want] : cases) EXPECT_EQ(param_names(params), want) << params;
}

}  // namespace
}  // namespace tiravelon::legacy
