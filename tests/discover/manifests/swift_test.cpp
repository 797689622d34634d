#include <gtest/gtest.h>

#include "describe.hpp"
#include "discover/manifests/manifest.hpp"

namespace {

using manifest_tests::describe;
using manifest_tests::Lines;
using tiravelon::manifests::Manifest;
using tiravelon::manifests::parse;

Manifest swift(std::string_view text) { return manifest_tests::read("Package.swift", text); }

TEST(SwiftPackage, ReadsNamePackagesByUrlAndByPath) {
  const Manifest m = swift(
      "// swift-tools-version:5.9\n"
      "let package = Package(\n"
      "    name: \"Shop\",\n"
      "    dependencies: [\n"
      "        .package(url: \"https://github.com/apple/swift-log.git\", from: \"1.5.0\"),\n"
      "        .package(url: \"https://github.com/a/Exact\", exact: \"2.0.0\"),\n"
      "        .package(url: \"https://github.com/a/Branch.GIT\", branch: \"main\"),\n"
      "        .package(url: \"https://github.com/a/rev/\", revision: \"abc\"),\n"
      "        .package(url: \"https://github.com/a/range.git\", \"1.0.0\"..<\"2.0.0\"),\n"
      "        .package(url: \"https://github.com/a/major.git\", .upToNextMajor(from: \"1.0.0\")),\n"
      "        .package(name: \"Utils\", path: \"../Utils/\"),\n"
      "        .package(url: \"https://github.com/a/.git\", from: \"1.0.0\"),\n"
      "        .package(url: \"https://host/\", from: \"1.0.0\"),\n"
      "    ]\n"
      ")\n");
  EXPECT_EQ(m.ecosystem, "swiftpm");
  EXPECT_TRUE(m.is_project);
  EXPECT_EQ(m.name, "Shop");
  EXPECT_EQ(describe(m.deps), (Lines{
                                  "swift-log '1.5.0' prod 5:24",
                                  "exact '2.0.0' prod 6:24",
                                  "branch.git 'main' prod 7:24",
                                  "rev 'abc' prod 8:24",
                                  "range - prod 9:24",
                                  "major - prod 10:24",
                                  "host '1.0.0' prod 13:24",
                              }));
  EXPECT_EQ(describe(m.references), (Lines{"../Utils/Package.swift - prod 11:40"}));
}

TEST(SwiftPackage, CommentsHideDeclarationsButStringsKeepSlashes) {
  const Manifest m = swift(
      "let package = Package(name: \"A\", dependencies: [\n"
      "  // .package(url: \"https://x/commented.git\", from: \"1\"),\n"
      "  /* .package(url: \"https://x/blocked.git\", from: \"1\"),\n"
      "     .package(path: \"../Hidden\") */\n"
      "  /* \xC3\xA9 */ .package(url: \"https://x/y/kept.git\", from: \"1\"),\n"
      "])\n");
  EXPECT_EQ(m.name, "A");
  // Columns count the characters of the file as written.
  EXPECT_EQ(describe(m.deps), (Lines{"kept '1' prod 5:26"}));
  EXPECT_TRUE(m.references.empty());
}

TEST(SwiftPackage, UnmatchedTextGivesAnEmptyProject) {
  const Manifest m = swift("import PackageDescription\n/* unterminated .package(path: \"x\")");
  EXPECT_TRUE(m.is_project);
  EXPECT_FALSE(m.name.has_value());
  EXPECT_TRUE(m.deps.empty());
  EXPECT_TRUE(m.references.empty());
}

TEST(SwiftPackage, CredentialsNeverNameTheRepository) {
  const Manifest m = swift(".package(url: \"https://user:token@github.com/org/lib.git\", from: \"1\")\n"
                           ".package(url: \"https://token@host\", from: \"1\")");
  EXPECT_EQ(describe(m.deps), (Lines{"lib '1' prod 1:16", "host '1' prod 2:16"}));
}

TEST(XcodeGen, ReadsNameAndTheTopLevelPackagesSection) {
  const auto m = parse("project.yml",
                       "name: \"Shop\" # the app\n"
                       "options:\n"
                       "  bundleIdPrefix: com.example\n"
                       "packages:\n"
                       "  Logging:\n"
                       "    url: \"https://github.com/apple/swift-log.git\" # logging\n"
                       "    from: 1.5.0\n"
                       "\n"
                       "# a comment in the first column\n"
                       "  Utils:\n"
                       "    path: ../Utils/\n"
                       "  Empty:\n"
                       "    url: https://github.com/org/.git\n"
                       "  Secret:\n"
                       "    url: https://user:pw@host.example/Org/Private\n"
                       "targets:\n"
                       "  App:\n"
                       "    url: https://github.com/not/a-package.git\n");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->ecosystem, "xcodegen");
  EXPECT_TRUE(m->is_project);
  EXPECT_EQ(m->name, "Shop");
  // An empty repository name is no dependency.
  EXPECT_EQ(describe(m->deps), (Lines{"swift-log - prod 6:11", "private - prod 15:10"}));
  EXPECT_EQ(describe(m->references), (Lines{"../Utils/Package.swift - prod 11:11"}));
}

TEST(XcodeGen, NeedsATopLevelNameAndTargets) {
  const std::pair<std::string_view, bool> cases[] = {
      {"name: App\ntargets:\n", true},
      {"name: App\ntargets: {}\n", true},
      {"name: App\n", false},
      {"name: \"\"\ntargets:\n", false},
      {"settings:\n  name: App\ntargets:\n", false},
      {"", false},
  };
  for (const auto& [text, is_manifest] : cases) {
    EXPECT_EQ(parse("project.yaml", text).has_value(), is_manifest) << text;
  }
}

}  // namespace
