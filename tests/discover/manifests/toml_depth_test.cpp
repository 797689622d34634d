// The pre-scan that keeps over-deep TOML away from the TOML reader, whose recursion follows the
// nesting: ordinary manifests pass, each over-deep shape is refused, and a refused file reads as
// malformed TOML does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../hostile.hpp"
#include "discover/manifests/manifest.hpp"
#include "discover/manifests/toml_depth.hpp"
#include "discover/manifests/toml_text.hpp"

namespace tiravelon::manifests {
namespace {

using testing::hostile::dotted;
using testing::hostile::repeat;

// One text with the verdict expected of the pre-scan. When fits is false the text must also fail
// in parse_toml; when it is true nothing is claimed about parsing, because some passing texts,
// such as the one repeating the same table header, are not valid TOML.
struct Case {
  std::string name;
  std::string text;
  bool fits;
};

// Writes all the openers, then the inner text, then all the closers, so "[" and "]" at depth 2
// around "1" give "[[1]]". A closer that ends several levels has to list them innermost first, as
// "}]" does for "[{a = ".
std::string nested(std::string_view open, std::string_view close, size_t depth, std::string_view inner) {
  return repeat(open, depth) + std::string(inner) + repeat(close, depth);
}

// Puts brackets, braces and dots where they add no depth: in comments, in each kind of string, in
// quoted key parts and in floats. A scan that counted characters without tracking quotes and
// comments would misjudge these lines.
constexpr std::string_view PYPROJECT = R"(# A project. [not.a.header] a.b.c = 1
[build-system]
requires = ["setuptools>=61.0", "wheel"]
build-backend = "setuptools.build_meta"

[project]
name = "shop.api"
version = "1.2.3"
description = 'Orders, "carts" and [payments]: see docs.shop.example/a.b.c'
dependencies = [
  "fastapi[all] >= 0.110.0",   # comment with { and [ and a.b.c.d
  "pydantic.v1 ; python_version < '3.12'",
  """multi
line [[ {{ a.b.c ]] """,
]
authors = [{ name = "Ann", email = "ann@shop.example" }, { name = "Bob" }]

[project.optional-dependencies]
test = ["pytest>=8", "pytest-cov"]

[tool.poetry.group.dev.dependencies]
mypy = { version = "^1.9", extras = ["reports"], markers = "platform_system != 'Windows'" }

[tool.ruff.lint.per-file-ignores]
"tests/**/*.py" = ["S101"]
site."google.com".x.y = 1.5e3
when = 1979-05-27T07:32:00.999999-07:00
floats = [1.5, 2.5, -0.5, 3.25e-2]
literal = '''C:\Users\[x]\{y}.z'''
)";

// Adds the header forms of a Cargo file: a quoted part that itself holds quotes of the other kind,
// an array of tables, and inline tables inside an array.
constexpr std::string_view CARGO = R"([package]
name = "shop-core"
version = "0.4.0"
edition = "2021"

[dependencies]
serde = { version = "1.0", features = ["derive"] }
tokio = { version = "1", features = ["rt-multi-thread", "macros"], default-features = false }

[dependencies.reqwest]
version = "0.12"
features = ["json", "rustls-tls"]

[target.'cfg(all(unix, not(target_os = "macos")))'.dependencies]
nix = "0.28"

[target."x86_64-pc-windows-msvc".dev-dependencies.windows]
version = "0.52"

[[bin]]
name = "shop"
path = "src/main.rs"

[workspace.metadata.release.pre-release-replacements]
x = [{ file = "CHANGELOG.md", search = "Unreleased", replace = "{{version}}" }]
)";

TEST(TomlDepth, OrdinaryFilesPassAndEachOverDeepShapeIsRefused) {
  // The boundary cases are built from the constants and move with them. The cases with fixed
  // depths of 150, 200 and 250 do not, so changing a limit can mean choosing new numbers there.
  const size_t parts = TOML_MAX_KEY_PARTS;
  const size_t nesting = TOML_MAX_NESTING;
  // Most shapes come in pairs, one at the limit and one a step past it, to catch an off-by-one in
  // either direction. The mixed case opens two levels per repeat, so nesting / 2 + 1 repeats
  // always exceed the limit: a limit of 10 gives 12 levels, and 11 also gives 12. For the total,
  // 150 inline tables add 150 * 5 = 750 to the 200-part header, 950 in all, which must pass where
  // 1200 must not.
  std::vector<Case> cases = {
      {"empty", "", true},
      {"pyproject", std::string(PYPROJECT), true},
      {"cargo", std::string(CARGO), true},
      {"many tables, each shallow", repeat("[a.b.c.d]\nx.y.z = [[1, 2], {k.l = 3}]\n", 20'000), true},
      {"a long array of floats", "x = [" + repeat("1.5, ", 100'000) + "2.5]\n", true},
      {"dots in a quoted key part", "\"" + dotted(100'000) + "\" = 1\n", true},
      {"dots in a basic string", "x = \"" + dotted(100'000) + "\"\n", true},
      {"dots in a literal string", "x = '" + dotted(100'000) + "'\n", true},
      {"brackets in a multi-line string", "x = \"\"\"\n" + repeat("[{", 100'000) + "\n\"\"\"\n", true},
      {"brackets in a multi-line literal", "x = '''\n" + repeat("[{", 100'000) + "\n'''\n", true},
      {"an escaped quote keeps the string open", "x = \"\\\"" + repeat("[", 1'000) + "\"\n", true},
      {"dots and brackets in a comment", "# " + repeat("a.[{", 100'000) + "\nx = 1\n", true},
      {"dotted key at the limit", dotted(parts) + " = 1\n", true},
      {"dotted key past the limit", dotted(parts + 1) + " = 1\n", false},
      {"dotted key of 40,000 parts", dotted(40'000) + " = 1\n", false},
      {"spaced dotted key past the limit", dotted(parts + 1, " . ") + " = 1\n", false},
      {"quoted parts past the limit", dotted(parts + 1, ".\"a\".") + " = 1\n", false},
      {"table header at the limit", "[" + dotted(parts) + "]\nx = 1\n", true},
      {"table header past the limit", "[" + dotted(parts + 1) + "]\nx = 1\n", false},
      {"array-of-tables header past the limit", "[[" + dotted(parts + 1) + "]]\nx = 1\n", false},
      {"dotted key in an inline table past the limit", "x = { " + dotted(parts + 1) + " = 1 }\n", false},
      {"arrays nested to the limit", "x = " + nested("[", "]", nesting, "1") + "\n", true},
      {"arrays nested past the limit", "x = " + nested("[", "]", nesting + 1, "1") + "\n", false},
      {"multi-line arrays nested past the limit", "x = " + nested("[\n", "\n]", nesting + 1, "1") + "\n", false},
      {"inline tables nested past the limit", "x = " + nested("{a = ", "}", nesting + 1, "1") + "\n", false},
      {"mixed nesting past the limit", "x = " + nested("[{a = ", "}]", nesting / 2 + 1, "1") + "\n", false},
      // Each shape under its own limit, past the total: a 200-part header, then inline tables 200
      // deep with a 4-part key at each level (200 + 200 * 5 levels).
      {"levels added up past the total",
       "[" + dotted(200) + "]\nx = " + nested("{a.b.c.d = ", "}", 200, "1") + "\n", false},
      {"levels added up within the total",
       "[" + dotted(200) + "]\nx = " + nested("{a.b.c.d = ", "}", 150, "1") + "\n", true},
      // A header's depth lasts until the next header only.
      {"deep header then deep values under a new one",
       "[" + dotted(250) + "]\n[b]\nx = " + nested("{a.b.c = ", "}", 200, "1") + "\n", true},
  };
  // Failures print the case name, as the texts themselves can run to hundreds of thousands of
  // characters.
  for (const Case& c : cases) {
    EXPECT_EQ(toml_within_limits(c.text), c.fits) << c.name;
    if (!c.fits) {
      // The refusal has to reach callers of parse_toml as an empty result, not only show in the
      // pre-scan's own answer.
      EXPECT_FALSE(parse_toml(c.text).has_value()) << c.name;
    }
  }
  // The ordinary files are read whole by the TOML reader, so the pre-scan does not refuse
  // anything it would have read.
  EXPECT_TRUE(parse_toml(PYPROJECT).has_value());
  EXPECT_TRUE(parse_toml(CARGO).has_value());
  // Keys and headers exactly at the limit go through the reader too, which shows that it copes
  // with the deepest key the pre-scan lets through.
  EXPECT_TRUE(parse_toml(dotted(parts) + " = 1\n").has_value());
  EXPECT_TRUE(parse_toml("[" + dotted(parts) + "]\nx = 1\n").has_value());
}

TEST(TomlDepth, ARefusedManifestReadsAsAMalformedOne) {
  // What a malformed file gives: the reader's ecosystem, nothing read, no project.
  const std::optional<Manifest> malformed_py = parse("pyproject.toml", "[project\nname = ");
  const std::optional<Manifest> malformed_cargo = parse("Cargo.toml", "[package\nname = ");
  // Both references must hold a manifest: two empty optionals compare equal, so without this check
  // the comparisons below could pass with nothing returned on either side.
  ASSERT_TRUE(malformed_py && malformed_cargo);
  // One part past the limit, then far past it. The braces give each element the type size_t, since
  // a braced list in a range-for needs a single type.
  for (size_t parts : {TOML_MAX_KEY_PARTS + 1, size_t{40'000}, size_t{400'000}}) {
    // The name before the deep key is well formed, so equality with the malformed result shows
    // that the file is refused whole and that nothing read ahead of the deep key is kept.
    EXPECT_EQ(parse("pyproject.toml", "[project]\nname = \"x\"\n" + dotted(parts) + " = 1\n"), malformed_py);
    EXPECT_EQ(parse("Cargo.toml", "[package]\nname = \"x\"\n[" + dotted(parts) + "]\n"), malformed_cargo);
  }
  // The shared hostile inputs must give the same result as the texts built above. Element 0 is
  // read directly, so both generators have to return at least one entry.
  const auto files = testing::hostile::toml_dotted_key();
  EXPECT_EQ(parse("pyproject.toml", files[0].text), malformed_py);
  const auto headers = testing::hostile::toml_dotted_header();
  EXPECT_EQ(parse("Cargo.toml", headers[0].text), malformed_cargo);
}

}  // namespace
}  // namespace tiravelon::manifests
