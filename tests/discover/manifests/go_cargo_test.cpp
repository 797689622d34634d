#include <gtest/gtest.h>

#include "describe.hpp"
#include "discover/manifests/manifest.hpp"

namespace {

using manifest_tests::describe;
using manifest_tests::Lines;
using manifest_tests::read;
using tiravelon::manifests::Manifest;
using tiravelon::manifests::parse;


TEST(GoMod, ReadsModuleAndRequirements) {
  const Manifest m = read("go.mod",
                          "module \"example.com/shop\" // the shop\n"
                          "\n"
                          "go 1.22\n"
                          "require acme/errors v1.0.0\n"
                          "require (\n"
                          "\tacme/text v1.4.2 // indirect\n"
                          "\tacme/log v0.3.0\n"
                          "\tacme/bare\n"
                          "\t// just a comment\n"
                          ")\n"
                          "require( acme/nospace v1\n"
                          "replace (\n"
                          "\tacme/text v1.4.2 => ../text\n"
                          ")\n"
                          "exclude acme/old v0.1.0\n");
  EXPECT_EQ(m.ecosystem, "go");
  EXPECT_TRUE(m.is_project);
  EXPECT_EQ(m.name, "example.com/shop");
  EXPECT_EQ(describe(m.deps), (Lines{
                                  "acme/errors 'v1.0.0' prod 4:9",
                                  "acme/text 'v1.4.2' indirect 6:2",
                                  "acme/log 'v0.3.0' prod 7:2",
                                  "acme/bare - prod 8:2",
                              }));
}

TEST(GoMod, ABlockOpenedWithWiderSpacingIsStillABlock) {
  const Manifest m = read("go.mod", "module m\nrequire \t (\n\tacme/x v1.0.0\n)\n");
  EXPECT_EQ(describe(m.deps), (Lines{"acme/x 'v1.0.0' prod 3:2"}));
}

TEST(GoMod, LaterModuleLineWinsAndAnEmptyFileIsAProject) {
  EXPECT_EQ(read("go.mod", "module a\nmodule b\n").name, "b");
  const Manifest empty = read("go.mod", "");
  EXPECT_TRUE(empty.is_project);
  EXPECT_FALSE(empty.name.has_value());
}

TEST(Cargo, CollectsTablesKindByKindWithTargetsAfterEach) {
  const Manifest m = read("Cargo.toml",
                          "[package]\n"
                          "name = \"shop\"\n"
                          "[dependencies]\n"
                          "tokio = { version = \"1\", features = [\"full\"] }\n"
                          "anyhow = \"1.0\"\n"
                          "local = { path = \"../local\" }\n"
                          "json = { package = 'serde_json', version = \"1\" }\n"
                          "[dev-dependencies]\n"
                          "proptest = \"1\"\n"
                          "[build-dependencies]\n"
                          "cc = \"1\"\n"
                          "[target.'cfg(unix)'.dependencies]\n"
                          "libc = \"0.2\"\n"
                          "[target.'cfg(windows)'.dev-dependencies]\n"
                          "\"winapi\" = \"0.3\"\n"
                          "[target.bad]\n"
                          "[workspace.dependencies]\n"
                          "serde = \"1\"\n"
                          "[features]\n"
                          "default = []\n");
  EXPECT_EQ(m.ecosystem, "cargo");
  EXPECT_TRUE(m.is_project);
  EXPECT_EQ(m.name, "shop");
  EXPECT_EQ(describe(m.deps), (Lines{
                                  "anyhow '1.0' prod 5:1",
                                  "serde_json '1' prod 7:21",
                                  "local - prod 6:1",
                                  "tokio '1' prod 4:1",
                                  "libc '0.2' prod 13:1",
                                  "proptest '1' dev 9:1",
                                  "winapi '0.3' dev 15:2",
                                  "cc '1' build 11:1",
                                  "serde '1' workspace 18:1",
                              }));
}

TEST(Cargo, WorkspaceOnlyFileIsNoProject) {
  const Manifest m = read("cargo.toml",
                          "[workspace]\nmembers = [\"a\"]\n[workspace.dependencies]\nlog = \"0.4\"\n");
  EXPECT_FALSE(m.is_project);
  EXPECT_FALSE(m.name.has_value());
  EXPECT_EQ(describe(m.deps), (Lines{"log '0.4' workspace 4:1"}));
}

TEST(Cargo, InheritedNameAndInvalidTomlGiveNoName) {
  const Manifest inherited = read("Cargo.toml", "[package]\nname.workspace = true\n");
  EXPECT_TRUE(inherited.is_project);
  EXPECT_FALSE(inherited.name.has_value());
  const Manifest invalid = read("Cargo.toml", "[package\nname = \"x\"");
  EXPECT_FALSE(invalid.is_project);
  EXPECT_TRUE(invalid.deps.empty());
}

}  // namespace
