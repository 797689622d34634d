#include <gtest/gtest.h>

#include "describe.hpp"
#include "discover/manifests/manifest.hpp"

namespace {

using manifest_tests::describe;
using manifest_tests::Lines;
using tiravelon::manifests::Manifest;

Manifest npm(std::string_view text) { return manifest_tests::read("package.json", text); }

TEST(Npm, ReadsNameAndSectionsWithKeyPositions) {
  const Manifest m = npm(
      "{\n"
      "  \"name\": \"My_Package\",\n"
      "  \"dependencies\": {\n"
      "    \"zod\": \"^3.0.0\",\n"
      "    \"axios\": \"1.6.0\"\n"
      "  },\n"
      "  \"devDependencies\": {\"vitest\": \"latest\", \"local\": \"file:../lib\"},\n"
      "  \"peerDependencies\": {\"react\": \">=18\"},\n"
      "  \"optionalDependencies\": {\"fsevents\": {\"version\": \"2\"}, \"n\": 5}\n"
      "}\n");
  EXPECT_EQ(m.ecosystem, "npm");
  EXPECT_TRUE(m.is_project);
  EXPECT_EQ(m.name, "My_Package");
  // Within a section, ascending byte order of the keys, not file order.
  EXPECT_EQ(describe(m.deps), (Lines{
                                  "axios '1.6.0' prod 5:6",
                                  "zod '^3.0.0' prod 4:6",
                                  "local 'file:../lib' dev 7:44",
                                  "vitest 'latest' dev 7:24",
                                  "react '>=18' peer 8:25",
                                  "fsevents - optional 9:29",
                                  "n - optional 9:59",
                              }));
}

TEST(Npm, ExampleLineGivesLineThreeColumnFour) {
  const Manifest m = npm("{\n\"dependencies\": {\n  \"express\": \"^4.18.2\"\n}}");
  EXPECT_EQ(describe(m.deps), (Lines{"express '^4.18.2' prod 3:4"}));
}

TEST(Npm, RepeatedKeyKeepsLaterValueAndFirstPosition) {
  const Manifest m = npm("{\"dependencies\": {\"a\": \"1\",\n \"a\": \"2\"}}");
  EXPECT_EQ(describe(m.deps), (Lines{"a '2' prod 1:20"}));
}

TEST(Npm, StringsWithBracketsAndEscapedQuotesDoNotDisturbTheIndex) {
  const Manifest m = npm(
      "{\"description\": \"{ [ \\\" } ]\", \"x\": [\"{\"],\n"
      "\"dependencies\": {\"b\": \"}{\", \"c\": \"\\\"\"}}");
  EXPECT_EQ(describe(m.deps), (Lines{"b '}{' prod 2:19", "c '\"' prod 2:30"}));
}

TEST(Npm, ReadsOnlyTheFourRootSections) {
  // A section under another key, workspaces, overrides, an array section, an escaped key.
  const Manifest m = npm(
      "{\"custom\": {\"dependencies\": {\"x\": \"1\"}},\n"
      " \"workspaces\": [\"a\"], \"overrides\": {\"y\": \"2\"},\n"
      " \"devDependencies\": [\"z\"],\n"
      " \"dependencies\": {\"\\u0061b\": \"1\", \"ok\": {\"nested\": \"3\"}}}");
  EXPECT_EQ(describe(m.deps), (Lines{"ok - prod 4:36"}));
}

TEST(Npm, InvalidJsonOrArrayRootGivesAnEmptyProject) {
  for (std::string_view text : {"{\"name\": \"x\", \"dependencies\": {", "[{\"dependencies\": {}}]",
                                "", "{\"name\": 3}"}) {
    const Manifest m = npm(text);
    EXPECT_EQ(m.ecosystem, "npm");
    EXPECT_TRUE(m.is_project);
    EXPECT_FALSE(m.name.has_value()) << text;
    EXPECT_TRUE(m.deps.empty()) << text;
  }
}

TEST(Npm, CredentialsInAUrlAreNotKept) {
  const Manifest m = npm(
      "{\"dependencies\": {\"lib\": \"git+https://user:s3cret@git.example.com/team/lib.git#v1\"}}");
  ASSERT_EQ(m.deps.size(), 1u);
  EXPECT_EQ(m.deps[0].spec, "git+https://git.example.com/team/lib.git#v1");
}

}  // namespace
