/*
 * Checks the rules that classify a file by its path, with entry points also looking at the text
 * and package names having a normaliser of their own. Each test walks a table of inputs and
 * expected answers, and prints the failing input. The inputs are plain strings with forward
 * slashes, so no files are created. Many rows come in near pairs, one just inside a rule and one
 * just outside, which is where the limits of a rule can be read. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include "discover/code/paths.hpp"

namespace {

using namespace tiravelon::code;

// The last path segment decides, so a folder called go.sum does not make readme.md a lock file.
// Case matters, as GO.SUM shows, and the dot is required: ".lock" passes while "lock" does not.
TEST(Paths, LockFiles) {
  const std::pair<std::string_view, bool> cases[] = {
      {"yarn.lock", true},           {"sub/poetry.lock", true},      {"package-lock.json", true},
      {"a/pnpm-lock.yaml", true},    {"go.sum", true},               {"npm-shrinkwrap.json", true},
      {"x/packages.lock.json", true}, {".lock", true},               {"Packages.lock.json", false},
      {"GO.SUM", false},             {"go.sum.bak", false},          {"lock", false},
      {"go.sum/readme.md", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(is_lockfile(path), expected) << path;
}

// A marker has to stand apart in the name: "test_utils.py" counts, while "latest_x.py" and
// "contest.py" merely contain the letters. Folder rules differ in case handling, so "Docs" fails
// where "__TESTS__" passes. The source root must match whole segments: "mysrc/main/java" is none,
// so the example folder below it still marks the file, as it does below "src/main/resources". File
// name rules keep working under a real root, hence "foo.spec.java".
TEST(Paths, TestLike) {
  const std::pair<std::string_view, bool> cases[] = {
      {"src/test_utils.py", true},
      {"web/Button.stories.tsx", true},
      {"src/latest_x.py", false},
      {"a/docs/x.md", true},
      {"a/Docs/x.md", false},
      {"x/util_tests.py", true},
      {"x/tests.py", false},
      {"x/tests/a.py", true},
      {"App.Tests/a.cs", true},  // the test-folder rule ignores case
      {"Src/__TESTS__/a.js", true},
      {"pkg/store_test/a.go", true},
      {"a.spec.ts", true},
      {"a-test.js", true},
      {"examples", true},
      {"__mocks__/fs.js", true},
      {"src/testing/a.ts", false},
      {"src/contest.py", false},
      // Below a JVM main source root folders are package names; above it they still mark.
      {"orders/src/main/java/com/example/orders/api.java", false},
      {"src/main/kotlin/com/example/docs/api.kt", false},
      {"src/main/java/org/acme/test/fixtures.java", false},
      {"examples/demo/src/main/java/com/example/demo.java", true},
      {"orders/src/test/java/com/example/orderstest.java", true},
      {"src/main/java/com/example/foo.spec.java", true},
      {"mysrc/main/java/com/example/api.java", true},
      {"src/main/resources/example/app.yml", true},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(is_test_like(path), expected) << path;
}

// A path can fit several origins, and bundled goes before test_like: "test/fixtures/jquery.min.js"
// is bundled. Folder order matters as well, since lib marks a file below static or wwwroot but
// "lib/static/x.js" is own. "web/wwwroot/lib" is own because nothing follows lib, and "app.mvn" is
// not the segment ".mvn".
TEST(Paths, Origins) {
  const std::pair<std::string_view, Origin> cases[] = {
      {"web/wwwroot/lib/jquery/dist/jquery.js", Origin::bundled},
      {"wwwroot/lib/bootstrap/bootstrap.css", Origin::bundled},
      {"gateway/src/main/resources/static/js/lib/oidc-client.js", Origin::bundled},
      {"site/public/vendor/chart.js", Origin::bundled},
      {"app/assets/app.min.js", Origin::bundled},
      {"app/esm/index.min.mjs", Origin::bundled},
      {"app/dist/main.bundle.js", Origin::bundled},
      {"test/fixtures/jquery.min.js", Origin::bundled},
      {"inventory/.mvn/wrapper/mavenwrapperdownloader.java", Origin::tooling},
      {".mvn/wrapper/maven-wrapper.properties", Origin::tooling},
      {"inventory/gradle/wrapper/gradle-wrapper.properties", Origin::tooling},
      {"orders/src/test/java/shop/ordertest.java", Origin::test_like},
      {"web/wwwroot/js/site.js", Origin::own},
      {"src/lib/client.js", Origin::own},
      {"static/js/app.js", Origin::own},
      {"lib/static/x.js", Origin::own},
      {"src/main/java/com/example/orders/api.java", Origin::own},
      {"gradle/build-logic/conventions.gradle", Origin::own},
      {"src/app.mvn/x.java", Origin::own},
      {"web/wwwroot/lib", Origin::own},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(origin_of(path), expected) << path;
}

// Folder names are compared as whole segments and with case, so "dist" alone counts but
// "distribution" and "Dist" do not. Generated protobuf files are known by their suffix in any
// folder.
TEST(Paths, ServedOrGenerated) {
  const std::pair<std::string_view, bool> cases[] = {
      {"web/public/app.js", true}, {"dist", true},         {"api/foo_pb2.py", true},
      {"x/y.pb.go", true},         {"gen/a_pb.ts", true},  {"Dist/app.js", false},
      {"distribution/app.js", false}, {"src/app.js", false},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(is_served_or_generated(path), expected) << path;
  }
}

// The path settles most rows with an empty text. For "lib/util.py" the text decides: the main
// guard makes it an entry point, a mere use of __name__ does not. The management commands rule
// needs a file below the folder, so the bare folder path fails.
TEST(Paths, EntryPoints) {
  struct Case {
    std::string_view path;
    std::string_view text;
    bool expected;
  };
  const Case cases[] = {
      {"src/App.tsx", "", true},
      {"Server.js", "", true},
      {"lib/app.module.ts", "", true},
      {"web/vite.config.ts", "", true},
      {".eslintrc.js", "", true},
      {".github/workflows/ci.yml", "", true},
      {"shop/management/commands/import.py", "", true},
      {"shop/management/commands", "", false},
      {"src/routes/users.ts", "", true},
      {"src/util.test.ts", "", true},
      {"pkg/util/strings.go", "", true},
      {"lib/util.py", "if __name__ == \"__main__\":\n", true},
      {"lib/util.py", "print(__name__)", false},
      {"lib/util.py", "", false},
      {"lib/util.ts", "", false},
      {"a", "", false},
  };
  for (const Case& c : cases) {
    // The text is printed too, because three rows share the path "lib/util.py".
    EXPECT_EQ(is_entrypoint_name(c.path, c.text), c.expected) << c.path << " " << c.text;
  }
}

// A run of hyphens, underscores and dots becomes one hyphen, and runs at either end vanish:
// "a-_.b" gives "a-b" and "--a--" gives "a". The escaped rows spell out UTF-8 bytes, where É (C3
// 89) is lowered to é (C3 A9).
TEST(Paths, Pep503) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Django_REST.framework", "django-rest-framework"},
      {"--a--", "a"},
      {"", ""},
      {"a-_.b", "a-b"},
      {"Foo__Bar..baz", "foo-bar-baz"},
      {"_private_", "private"},
      {"__Foo..Bar__", "foo-bar"},
      {"\xC3\x89t\xC3\xA9_Caf\xC3\x89", "\xC3\xA9t\xC3\xA9-caf\xC3\xA9"},  // Été_CafÉ
      // Each character is lowered on its own: a final capital sigma becomes a plain sigma.
      {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x83"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(pep503(name), expected) << name;
  // Manifests fold ASCII capitals only.
  EXPECT_EQ(pep503("Éclair_X", false), "Éclair-x");
  // With the default argument É is lowered as well; with false above only the X was.
  EXPECT_EQ(pep503("Éclair_X"), "éclair-x");
}

}  // namespace
