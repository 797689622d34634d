#include <gtest/gtest.h>

#include "describe.hpp"
#include "discover/manifests/manifest.hpp"

namespace {

using manifest_tests::describe;
using manifest_tests::Lines;
using tiravelon::manifests::parse;

TEST(ManifestDispatch, ChoosesTheReaderByFileName) {
  struct Case {
    std::string_view name;
    std::string_view ecosystem;  // empty: no manifest
  };
  const Case cases[] = {
      {"go.mod", "go"},
      {"Cargo.toml", "cargo"},
      {"POM.XML", "maven"},
      {"build.gradle", "maven"},
      {"build.gradle.kts", "maven"},
      {"Package.swift", "swiftpm"},
      {"PACKAGE.JSON", "npm"},
      {"pyproject.toml", "pypi"},
      {"setup.py", "pypi"},
      {"requirements.txt", "pypi"},
      {"requirements-dev.txt", "pypi"},
      {"requirements.in", "pypi"},
      {"requirements_test.txt", "pypi"},
      {"Requirements.TXT", "pypi"},
      {"packages.config", "nuget"},
      {"MyApp.Tests.csproj", "nuget"},
      {"Lib.fsproj", "nuget"},
      {".csproj", "nuget"},
      {"App.vbproj", ""},
      {"dev-requirements.txt", ""},
      {"requirements.lock", ""},
      {"go.sum", ""},
      {"package-lock.json", ""},
      {"settings.gradle", ""},
      {"Directory.Packages.props", ""},
      {"package.json.bak", ""},
      // Only ASCII letters are lowered: a non-ASCII capital never matches.
      {"P\xC3\x80""CKAGE.JSON", ""},
      {"\xC4\xB0package.json", ""},
  };
  for (const Case& c : cases) {
    const auto manifest = parse(c.name, "");
    if (c.ecosystem.empty()) {
      EXPECT_FALSE(manifest.has_value()) << c.name;
    } else {
      ASSERT_TRUE(manifest.has_value()) << c.name;
      EXPECT_EQ(manifest->ecosystem, c.ecosystem) << c.name;
    }
  }
}

TEST(ManifestDispatch, OnlyPythonNamesAreNormalised) {
  const auto python = parse("pyproject.toml",
                            "[project]\nname = \"My_Package.Name\"\ndependencies = [\"Foo__Bar..baz\", \"__\"]\n");
  ASSERT_TRUE(python.has_value());
  EXPECT_EQ(python->name, "my-package-name");
  // A name made only of separators names no package.
  EXPECT_EQ(describe(python->deps), (Lines{"foo-bar-baz - prod 3:18"}));

  const auto npm = parse("package.json", "{\"name\": \"My_Package\", \"dependencies\": {\"Foo_Bar\": \"1\"}}");
  ASSERT_TRUE(npm.has_value());
  EXPECT_EQ(npm->name, "My_Package");
  EXPECT_EQ(npm->deps.at(0).name, "Foo_Bar");
}

TEST(ManifestDispatch, InvalidPackageJsonIsAnEmptyProject) {
  const auto m = parse("package.json", "{ not json");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->ecosystem, "npm");
  EXPECT_TRUE(m->is_project);
  EXPECT_FALSE(m->name.has_value());
  EXPECT_TRUE(m->deps.empty());
}

TEST(ManifestDispatch, ProjectFlagFollowsTheFileKind) {
  EXPECT_FALSE(parse("packages.config", "")->is_project);
  EXPECT_FALSE(parse("pyproject.toml", "")->is_project);
  EXPECT_FALSE(parse("Cargo.toml", "")->is_project);
  EXPECT_TRUE(parse("go.mod", "")->is_project);
  EXPECT_TRUE(parse("setup.py", "")->is_project);
}

}  // namespace
