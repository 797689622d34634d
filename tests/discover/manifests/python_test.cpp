#include <gtest/gtest.h>

#include "describe.hpp"
#include "discover/manifests/manifest.hpp"

namespace {

using manifest_tests::describe;
using manifest_tests::Lines;
using manifest_tests::read;
using tiravelon::manifests::Manifest;
using tiravelon::manifests::parse;


TEST(Requirements, EachLineGivesANameAndTheRestAsWritten) {
  struct Case {
    std::string_view line;
    std::string expected;  // empty: no dependency
  };
  const Case cases[] = {
      {"requests[security]>=2.8 ; python_version<'3.8'",
       "requests '[security]>=2.8 ; python_version<'3.8'' prod 1:1"},
      {"Django==4.2  # pinned", "django '==4.2' prod 1:1"},
      {"    flask", "flask - prod 1:5"},
      {"zope.interface>=5", "zope-interface '>=5' prod 1:1"},
      {"\t\xC3\xA9x", ""},  // no leading name
      {"# only a comment", ""},
      {"   ", ""},
      {"-r base.txt", ""},
      {"-e .", ""},
      {"--hash=sha256:abc", ""},
      // References and paths name no package.
      {"git+https://github.com/org/pkg.git#egg=pkg", ""},
      {"https://example.com/pkg-1.0.tar.gz", ""},
      {"./vendor/pkg", ""},
      {"../pkg", ""},
      {"C:/wheels/pkg.whl", ""},
      {"__", ""},
      // The URL of a direct reference keeps no credentials.
      {"pkg @ https://user:pw@files.example.com/pkg-1.0.whl",
       "pkg '@ https://files.example.com/pkg-1.0.whl' prod 1:1"},
  };
  for (const Case& c : cases) {
    const Manifest m = read("requirements.txt", c.line);
    EXPECT_EQ(describe(m.deps), c.expected.empty() ? Lines{} : Lines{c.expected}) << c.line;
  }
}

TEST(Requirements, NumbersLinesAndKeepsCarriageReturnsOut) {
  const Manifest m = read("requirements-dev.txt", "# dev\r\n\r\npytest>=7\r\nblack\r\nruff");
  EXPECT_EQ(m.ecosystem, "pypi");
  EXPECT_TRUE(m.is_project);
  EXPECT_FALSE(m.name.has_value());
  EXPECT_EQ(describe(m.deps), (Lines{"pytest '>=7' prod 3:1", "black - prod 4:1", "ruff - prod 5:1"}));
}

TEST(SetupPy, IsAProjectThatIsNotRead) {
  const Manifest m = read("setup.py", "from setuptools import setup\nsetup(name='x', install_requires=['a'])");
  EXPECT_EQ(m.ecosystem, "pypi");
  EXPECT_TRUE(m.is_project);
  EXPECT_FALSE(m.name.has_value());
  EXPECT_TRUE(m.deps.empty());
}

TEST(Pyproject, ProjectThenOptionalGroupsThenPoetry) {
  const Manifest m = read("pyproject.toml",
                          "# fastapi is great\n"
                          "[project]\n"
                          "name = \"My_Package.Name\"\n"
                          "dependencies = [\n"
                          "  \"fastapi>=0.100\",\n"
                          "  '  Pydantic[email] ; python_version >= \"3.9\"',\n"
                          "  3,\n"
                          "  \">=1\",\n"
                          "]\n"
                          "[project.optional-dependencies]\n"
                          "test = [\"pytest\"]\n"
                          "docs = [\"mkdocs\"]\n"
                          "[tool.poetry]\n"
                          "name = \"other\"\n"
                          "[tool.poetry.dependencies]\n"
                          "python = \"^3.11\"\n"
                          "Python = \"3\"\n"
                          "requests = { version = \"^2\", extras = [\"socks\"] }\n"
                          "\"Quoted_Name\" = \"1\"\n");
  EXPECT_TRUE(m.is_project);
  EXPECT_EQ(m.name, "my-package-name");
  EXPECT_EQ(describe(m.deps), (Lines{
                                  // Found inside the array, not in the comment above it.
                                  "fastapi '>=0.100' prod 5:4",
                                  "pydantic '[email] ; python_version >= \"3.9\"' prod 6:6",
                                  "mkdocs - optional 12:10",
                                  "pytest - optional 11:10",
                                  "python '3' prod 17:1",
                                  "quoted-name '1' prod 19:2",
                                  "requests - prod 18:1",
                              }));
}

TEST(Pyproject, PoetryOnlyGivesTheNormalisedPoetryName) {
  const Manifest m = read("pyproject.toml", "[tool.poetry]\nname = \"My_Package\"\n");
  EXPECT_TRUE(m.is_project);
  EXPECT_EQ(m.name, "my-package");
}

TEST(Pyproject, PositionsCountCharactersAfterAByteOrderMark) {
  const Manifest m =
      read("pyproject.toml", "\xEF\xBB\xBF[project]\ndependencies = [\"\xC3\xA9\", \"a\"]  # \xC3\xA9\n");
  // The é item has no leading name; "a" stands after a two-byte character.
  EXPECT_EQ(describe(m.deps), (Lines{"a - prod 2:23"}));
}

TEST(Pyproject, WithoutProjectTablesOrValidTomlIsNoProject) {
  for (std::string_view text : {"[build-system]\nrequires = [\"setuptools\"]\n",
                                "[project\nname = 1", "project = \"x\"\n"}) {
    const Manifest m = read("pyproject.toml", text);
    EXPECT_EQ(m.ecosystem, "pypi");
    EXPECT_FALSE(m.is_project) << text;
    EXPECT_FALSE(m.name.has_value()) << text;
    EXPECT_TRUE(m.deps.empty()) << text;
  }
}

}  // namespace
