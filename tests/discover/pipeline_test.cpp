// Whole scans of small fixture trees against their committed maps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/i18n.hpp"
#include "discover/normalize.hpp"
#include "discover/scan.hpp"

namespace tiravelon::discover {

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Copies the fixture outside this checkout, so no enclosing Git repository lends it a commit, and
// scans it under its own name. Set TIRAVELON_UPDATE_EXPECTED to rewrite the expected map.
void expect_scan_matches(const std::string& fixture) {
  fs::path work = fs::temp_directory_path() / ("tiravelon-pipeline-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy(fs::path(TIRAVELON_FIXTURES) / fixture, work / fixture, fs::copy_options::recursive);
  auto scan = discover(work / fixture);
  fs::remove_all(work);
  ASSERT_TRUE(scan) << scan.error().display();
  fs::path expected = fs::path(TIRAVELON_FIXTURES) / (fixture + ".expected.json");
  std::string got = scan->graph.to_json();
  if (std::getenv("TIRAVELON_UPDATE_EXPECTED")) {
    std::ofstream(expected, std::ios::binary) << got;
  }
  EXPECT_EQ(got, read_file(expected)) << "rerun with TIRAVELON_UPDATE_EXPECTED=1 to see the difference in git";
}

TEST(Pipeline, PolyglotUnitsPackagesAndDependencies) { expect_scan_matches("polyglot"); }

TEST(Pipeline, JavaScriptSmellsBecomeFindings) { expect_scan_matches("jssmells"); }

// A unit of each language with its antipatterns, scanned in English: every smell becomes a
// finding on its file, with its rule, position and translated message.
TEST(Pipeline, SmellsOfEveryLanguageBecomeEnglishFindings) {
  struct Guard {
    Lang saved = lang();
    ~Guard() { set_lang(saved); }
  } guard;
  set_lang(Lang::en);
  expect_scan_matches("smells");
}

TEST(Normalize, JoinsAndResolvesDots) {
  const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
      {"a/b", "./c/../d", "a/b/d"},
      {"", "..", std::nullopt},
      {"a", "..", ""},
      {"src/App", "../Lib/Lib.csproj", "src/Lib/Lib.csproj"},
      {"a//b/", "c//d/", "a/b/c/d"},
      {"a", "../../x", std::nullopt},
      {"a", "b\\c", "a/b\\c"},
  };
  for (const auto& [base, ref, want] : cases) EXPECT_EQ(normalize(base, ref), want) << base << " + " << ref;
}

}  // namespace
}  // namespace tiravelon::discover
