// Source files that nothing refers to and declared packages that nothing imports, on a scan of a
// mixed fixture against its committed map.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "discover/scan.hpp"

namespace tiravelon::discover {

std::string_view stem_of(std::string_view path);
bool is_config(std::string_view path);

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

TEST(Orphans, StemOf) {
  const std::pair<const char*, const char*> cases[] = {
      {"src/app/Button.test.tsx", "Button"}, {"format.ts", "format"}, {"a/Makefile", "Makefile"},
      {"a/.eslintrc.js", ""},                {"a/b.c/d", "d"},         {"", ""},
  };
  for (const auto& [path, stem] : cases) EXPECT_EQ(stem_of(path), stem) << path;
}

TEST(Orphans, IsConfig) {
  const std::pair<const char*, bool> cases[] = {
      {"k8s/app.yaml", true}, {"package.json", true}, {"pom.xml", true},     {"Dockerfile", true},
      {"run.sh", true},       {"Procfile", true},     {"makefile", true},    {"justfile", true},
      {".env", true},         {"app.ini", true},      {"x.conf", true},      {"prod.env", true},
      {"a.cfg", true},        {"src/app.ts", false},  {"README.md", false},  {"x.py", false},
      {".ini", true},         {"i.ini", true},        {"Makefile.am", false}, {"notes.txt", false},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(is_config(path), want) << path;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Scans a copy of the fixture outside this checkout (so no enclosing repository lends it a
// commit). Set TIRAVELON_UPDATE_EXPECTED to rewrite the expected map.
Scan scan_fixture(const std::string& name) {
  fs::path work = fs::temp_directory_path() / ("tiravelon-orphans-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy(fs::path(TIRAVELON_FIXTURES) / "csharp" / name, work / name, fs::copy_options::recursive);
  auto scan = discover(work / name);
  fs::remove_all(work);
  if (!scan) {
    ADD_FAILURE() << scan.error().display();
    return {};
  }
  fs::path expected = fs::path(TIRAVELON_FIXTURES) / "csharp" / (name + ".expected.json");
  std::string got = scan->graph.to_json();
  if (std::getenv("TIRAVELON_UPDATE_EXPECTED")) std::ofstream(expected, std::ios::binary) << got;
  EXPECT_EQ(got, read_file(expected)) << "rerun with TIRAVELON_UPDATE_EXPECTED=1 to see the difference in git";
  return std::move(*scan);
}

TEST(Orphans, MixedFixture) {
  Scan scan = scan_fixture("mixed");

  std::vector<std::string> orphans;
  for (const Node& n : scan.graph.nodes) {
    if (auto it = n.attrs.find("orphan"); it != n.attrs.end()) {
      EXPECT_EQ(it->second, (nlohmann::json{{"confidence", "basse"}, {"rule", "code.unreferenced@1"}}));
      orphans.push_back(n.id);
    }
  }
  // format.ts is named only by itself and a lock file; ab.js's stem is too short for the YAML
  // file that holds it; named.ts is named in a note, mailer.py by its module path, Button.tsx by
  // an unresolved specifier, used.ts by an import; tests, served files, Go and C# files are never
  // candidates.
  EXPECT_THAT(orphans, ElementsAre("file:mixed:svc/shopsvc/services/unused_helper.py", "file:mixed:web/src/lib/ab.js",
                                   "file:mixed:web/src/lib/format.ts"));
  EXPECT_EQ(scan.stats.orphans, 3u);

  std::vector<std::string> judged;
  for (const Edge& e : scan.graph.edges) {
    if (e.type != EdgeType::depends_on) continue;
    std::string line = e.target;
    if (auto it = e.attrs.find("imported_by"); it != e.attrs.end()) line += " imported_by=" + it->second.dump();
    if (auto it = e.attrs.find("unused"); it != e.attrs.end()) {
      EXPECT_EQ(it->second, (nlohmann::json{{"confidence", "moyenne"}, {"rule", "code.unimported-package@1"}}));
      line += " unused";
    }
    judged.push_back(line);
  }
  std::sort(judged.begin(), judged.end());
  EXPECT_THAT(judged, ElementsAre("pkg:go:corp.example/lib imported_by=1", "pkg:go:corp.example/lib/sub imported_by=1",
                                  "pkg:go:github.com/pkg/errors imported_by=0 unused", "pkg:npm:@types/node",
                                  "pkg:npm:chalk", "pkg:npm:eslint", "pkg:npm:left-pad imported_by=0 unused",
                                  "pkg:npm:react imported_by=1", "pkg:npm:vitest imported_by=1", "pkg:nuget:Npgsql",
                                  "pkg:pypi:boto3", "pkg:pypi:flask-login imported_by=1",
                                  "pkg:pypi:requests imported_by=1"));
  EXPECT_EQ(scan.stats.unused, 2u);
}


// A rescan that reuses what the last scan judged of each unit marks what a cold scan marks, after
// each edit of what one unit's judgement reads: a text naming a file or a package, an import, a
// file added or removed.
TEST(Orphans, RescansMarkWhatColdScansMark) {
  const std::string pid = std::to_string(::getpid());
  const fs::path warm = fs::temp_directory_path() / ("tiravelon-rescan-warm-" + pid) / "t";
  const fs::path cold = fs::temp_directory_path() / ("tiravelon-rescan-cold-" + pid) / "t";
  auto write = [](const fs::path& root, const std::string& path, const std::optional<std::string>& text) {
    if (!text) {
      fs::remove(root / path);
      return;
    }
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path, std::ios::binary | std::ios::trunc) << *text;
  };
  using Files = std::vector<std::pair<std::string, std::optional<std::string>>>;  // none: removed
  const Files first = {
      {"a/package.json", R"({"name": "a", "dependencies": {"left-pad": "1.0.0", "lodash": "4.0.0"}})"},
      {"a/src/index.js", "const _ = require(\"lodash\");\n"},
      {"a/src/helper.js", "module.exports = 1;\n"},
      {"b/package.json", R"({"name": "b", "dependencies": {"chalk": "1.0.0"}})"},
      {"b/src/index.js", "console.log(1);\n"},
      {"b/src/util.js", "module.exports = 2;\n"},
  };
  const std::vector<Files> edits = {
      {{"a/src/index.js", "const _ = require(\"lodash\");\n// see helper.js\n"}},
      {{"b/src/index.js", "console.log(\"chalk\");\n"}},
      {{"a/src/index.js", "const _ = require(\"lodash\");\nrequire(\"left-pad\");\n"}},
      {{"a/src/other.js", "module.exports = 3;\n"}},
      {{"a/src/helper.js", std::nullopt}},
  };
  for (const fs::path& root : {warm, cold}) {
    fs::remove_all(root.parent_path());
    for (const auto& [path, text] : first) write(root, path, text);
  }
  // The cold maps first: a scan of the same files would otherwise be handed the map kept.
  std::vector<std::string> maps;
  for (const Files& edit : edits) {
    for (const auto& [path, text] : edit) write(cold, path, text);
    forget_rescans();
    auto fresh = discover(cold, Keep::nothing);
    ASSERT_TRUE(fresh) << fresh.error().display();
    maps.push_back(fresh->graph.to_json());
  }
  forget_rescans();
  auto scanned = discover_shared(warm, Observer::silent());
  ASSERT_TRUE(scanned) << scanned.error().display();
  std::string last = scanned->graph->to_json();
  for (size_t i = 0; i < edits.size(); ++i) {
    for (const auto& [path, text] : edits[i]) write(warm, path, text);
    auto rescanned = discover_shared(warm, Observer::silent());
    ASSERT_TRUE(rescanned) << rescanned.error().display();
    const std::string map = rescanned->graph->to_json();
    EXPECT_EQ(map, maps[i]) << "edit " << i;
    EXPECT_NE(map, last) << "edit " << i;
    last = map;
  }
  forget_rescans();
  fs::remove_all(warm.parent_path());
  fs::remove_all(cold.parent_path());
}

}  // namespace
}  // namespace tiravelon::discover
