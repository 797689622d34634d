#include <gtest/gtest.h>

#include "describe.hpp"
#include "discover/manifests/readers.hpp"

namespace tiravelon::manifests {
namespace {

using manifest_tests::dep;

TEST(DotnetProject, ReadsPackagesProjectsAssembliesAndAliases) {
  const std::string_view project =
      "<Project Sdk=\"Microsoft.NET.Sdk\">\n"                                                      // 1
      "  <PropertyGroup>\n"                                                                        // 2
      "    <AssemblyName> Shop.Api </AssemblyName>\n"                                              // 3
      "    <AssemblyName>$(MSBuildProjectName).Core</AssemblyName>\n"                              // 4
      "    <PackageId>Shop.Client</PackageId><PackageId>Shop.Client</PackageId><PackageId/>\n"     // 5
      "  </PropertyGroup>\n"                                                                       // 6
      "  <ItemGroup>\n"                                                                            // 7
      "    <PackageReference Include=\"Serilog\" Version=\"3.1.1\"><Version>9</Version></PackageReference>\n"
      "    <PackageReference Include=\"Polly\">\n"                                                 // 9
      "      <Version> 8.2.0 </Version>\n"                                                         // 10
      "    </PackageReference>\n"                                                                  // 11
      "    <PackageReference Include=\"Dapper\" />\n"                                              // 12
      "    <PackageReference Update=\"Newtonsoft.Json\" Version=\"13\" />\n"                       // 13
      "    <PackageReference Remove=\"Old\" />\n"                                                  // 14
      "    <!-- <PackageReference Include=\"Commented\" Version=\"1\" /> -->\n"                    // 15
      "    <ProjectReference Include=\"..\\Shared\\Shared.csproj\" />\n"                           // 16
      "    <Reference Include=\"System.Web, Version=4.0.0.0, Culture=neutral\" />\n"               // 17
      "    <Reference Include=\"Legacy\"><HintPath>..\\lib\\Legacy.dll </HintPath></Reference>\n"  // 18
      "    <Reference Include=\"Empty\"><HintPath></HintPath></Reference>\n"                       // 19
      "    <Reference Include=\" , Version=1\" />\n"                                               // 20
      "    <ProjectReference Include='..\\Core\\Core.fsproj'/>\n"                                  // 21
      "  </ItemGroup>\n"
      "</Project>\n";
  Manifest m = dotnet_project("Shop.Api.csproj", project);
  EXPECT_EQ(m.ecosystem, "nuget");
  EXPECT_TRUE(m.is_project);
  EXPECT_EQ(m.name, "Shop.Api");
  EXPECT_EQ(m.aliases, std::vector<std::string>{"Shop.Client"});
  const std::vector<Dep> deps = {
      dep("Serilog", "3.1.1", "prod", 8, 32),
      dep("Polly", "8.2.0", "prod", 9, 32),
      dep("Dapper", std::nullopt, "prod", 12, 32),
  };
  EXPECT_EQ(m.deps, deps);
  const std::vector<Dep> references = {
      dep("../Shared/Shared.csproj", std::nullopt, "project", 16, 32),
      dep("../Core/Core.fsproj", std::nullopt, "project", 21, 32),
  };
  EXPECT_EQ(m.references, references);
  const std::vector<Dep> assemblies = {
      dep("System.Web", std::nullopt, "assembly", 17, 25),
      dep("Legacy", "../lib/Legacy.dll", "assembly", 18, 25),
      dep("Empty", "", "assembly", 19, 25),
  };
  EXPECT_EQ(m.assemblies, assemblies);
}

// A reference's hint path is the first one whose start and closing tags both lie before the
// reference's own closing tag, nested references included.
TEST(DotnetProject, HintPathIsTheFirstWhollyInsideTheReference) {
  const std::string_view project =
      "<Reference Include=\"A\"><Reference Include=\"B\"><HintPath>b.dll</HintPath></Reference>"
      "<HintPath>a.dll</HintPath></Reference>\n"
      "<Reference Include=\"C\"><HintPath>c.dll</Reference></HintPath>\n"
      "<Reference Include=\"D\"><HintPath x=\"</Reference>\">d</HintPath>\n"
      "<Reference Include=\"E\" /><HintPath>e</HintPath>\n"
      "<Reference Include=\"F\"><HintPath/></Reference>\n";
  Manifest m = dotnet_project("App.csproj", project);
  EXPECT_EQ(manifest_tests::describe(m.assemblies),
            (manifest_tests::Lines{"A 'b.dll' assembly 1:21", "B 'b.dll' assembly 1:44", "C '' assembly 2:21",
                                   "D - assembly 3:21", "E - assembly 4:21", "F '' assembly 5:21"}));
}

TEST(DotnetProject, NamesTheProjectAfterTheFileWithoutItsLastExtension) {
  EXPECT_EQ(dotnet_project("MyApp.Tests.csproj", "").name, "MyApp.Tests");
  EXPECT_EQ(dotnet_project(".csproj", "").name, "");
  Manifest m = dotnet_project("Lib.fsproj", "<Project><AssemblyName>Other</AssemblyName>"
                                            "<PackageId>Other</PackageId><PackageId>Lib</PackageId></Project>");
  EXPECT_EQ(m.name, "Lib");
  EXPECT_EQ(m.aliases, std::vector<std::string>{"Other"});
}

TEST(DotnetProject, KeepsNoCredentialsFromUrls) {
  Manifest m = dotnet_project(
      "A.csproj", "<PackageReference Include=\"https://me:token@feed.example/p\" Version=\"1\"/>");
  ASSERT_EQ(m.deps.size(), 1u);
  EXPECT_EQ(m.deps[0].name, "https://feed.example/p");
}

TEST(PackagesConfig, ReadsPackagesWithDevelopmentFlag) {
  const std::string_view config =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<packages>\n"
      "  <package id=\"jQuery\" version=\"3.7.1\" targetFramework=\"net48\" />\n"
      "  <package id=\"Tool\" version=\"1.0\" developmentDependency=\"true\" />\n"
      "  <package id=\"Tool2\" developmentDependency=\"True\" />\n"
      "  <package id=\"Tool3\" developmentDependency=\"1\" />\n"
      "  <!-- <package id=\"Gone\" version=\"1\" /> -->\n"
      "  <package version=\"2\" />\n"
      "</packages>\n";
  Manifest m = packages_config(config);
  EXPECT_EQ(m.ecosystem, "nuget");
  EXPECT_FALSE(m.is_project);
  EXPECT_FALSE(m.name);
  const std::vector<Dep> want = {
      dep("jQuery", "3.7.1", "prod", 3, 16),
      dep("Tool", "1.0", "dev", 4, 16),
      dep("Tool2", std::nullopt, "prod", 5, 16),
      dep("Tool3", std::nullopt, "prod", 6, 16),
  };
  EXPECT_EQ(m.deps, want);
}

}  // namespace
}  // namespace tiravelon::manifests
