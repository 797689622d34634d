/*
 * Checks how a saved analysis is named, headed, reused and pruned. A stored file is one header
 * line, a line feed, then the body; path and exclusions lead to its name, and the header is
 * checked again before the time and body are handed back. Tests that look analyses up work inside
 * a ScopedDataHome, while pruning runs on a plain temporary folder.
 */
#include "surface/app/cache.hpp"

#include <gtest/gtest.h>

#include "../../env.hpp"
#include "../../support.hpp"
#include "surface/serve/session.hpp"

namespace tiravelon::app {
namespace {

using cli::testing::ScopedDataHome;
using cli::testing::spit;

TEST(AnalysisCache, FileNameHashesTheKeyAndTheExclusionsInOrder) {
  EXPECT_EQ(cache_name("/a/shop", {}), "5a55aab2d044d200.json");
  EXPECT_EQ(cache_name("/a/shop", {""}), cache_name("/a/shop", {}));
  EXPECT_EQ(cache_name("/a/shop", {"x", "y"}), "eb752e79310320cd.json");
  EXPECT_NE(cache_name("/a/shop", {"y", "x"}), cache_name("/a/shop", {"x", "y"}));
}

TEST(AnalysisCache, HeaderReading) {
  const CacheHeader h{"abc1234", "/a/shop", {"x"}, 7};
  EXPECT_EQ(header_line(h), R"({"revision":"abc1234","path":"/a/shop","exclude":["x"],"at":7})");
  struct Case {
    std::string line;
    bool read;
  };
  // Field order, unknown fields, the array form and a trailing carriage return are accepted. A
  // repeated key is refused even when both values agree, as are a missing field, a negative time,
  // a non-string exclusion and text after the value.
  const Case cases[] = {
      {header_line(h), true},
      {R"({"at":7,"exclude":["x"],"path":"/a/shop","revision":"abc1234","more":1})", true},
      {R"(["abc1234","/a/shop",["x"],7])", true},
      {header_line(h) + "\r", true},
      {R"({"revision":"abc1234","revision":"abc1234","path":"/a/shop","exclude":["x"],"at":7})", false},
      {R"({"revision":"abc1234","path":"/a/shop","exclude":["x"]})", false},
      {R"({"revision":"abc1234","path":"/a/shop","exclude":["x"],"at":-7})", false},
      {R"({"revision":"abc1234","path":"/a/shop","exclude":[1],"at":7})", false},
      {header_line(h) + " x", false},
  };
  for (const Case& c : cases) {
    auto got = read_header(c.line);
    EXPECT_EQ(got.has_value(), c.read) << c.line;
    if (got) EXPECT_EQ(*got, h) << c.line;
  }
}

TEST(AnalysisCache, ReusedOnlyForTheSameBuildFolderAndExclusions) {
  ScopedDataHome home;
  ASSERT_TRUE(store_analysis_now("/a/shop", {"x"}, R"({"schema":"tiravelon/graph@1"})", 99));
  auto got = cached_analysis("/a/shop", {"x"});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first, 99u);
  EXPECT_EQ(got->second, R"({"schema":"tiravelon/graph@1"})");
  EXPECT_FALSE(cached_analysis("/a/shop", {}));
  // The path is matched as written: a trailing slash makes it another key, although same_path
  // would call the two equal.
  EXPECT_FALSE(cached_analysis("/a/shop/", {"x"}));

  auto file = *cache_file("/a/shop", {"x"});
  // Written over the very file the lookup opens, with matching path and exclusions, so only the
  // revision can cause the miss.
  spit(file, R"({"revision":"fffffff","path":"/a/shop","exclude":["x"],"at":1})" "\n{}");
  EXPECT_FALSE(cached_analysis("/a/shop", {"x"}));
  spit(file, header_line({std::string(serve::build_revision()), "/a/shop", {"x"}, 1}));  // no line feed
  EXPECT_FALSE(cached_analysis("/a/shop", {"x"}));
  spit(file, header_line({std::string(serve::build_revision()), "/a/shop", {"x"}, 1}) + "\r\n{}");
  EXPECT_TRUE(cached_analysis("/a/shop", {"x"}));
}

TEST(AnalysisCache, PruningKeepsTheEightNewestMaps) {
  cli::testing::TempFolder dir;
  auto now = std::filesystem::file_time_type::clock::now();
  for (int i = 0; i < 9; ++i) {
    auto f = dir.path / (std::to_string(i) + ".json");
    spit(f, "x");
    // File i is 9 - i hours old: 0.json is the oldest at nine hours and 8.json the newest at one,
    // so 0.json is the ninth map.
    std::filesystem::last_write_time(f, now - std::chrono::hours(9 - i));
  }
  // Far older than the maps, these would go first if they counted as maps. They must neither be
  // deleted nor take one of the eight places.
  for (std::string other : {"old.json.tmp", ".json", "json", "a.JSON"}) {
    spit(dir.path / other, "x");
    std::filesystem::last_write_time(dir.path / other, now - std::chrono::hours(100));
  }
  prune_analyses(dir.path);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "0.json"));
  for (int i = 1; i < 9; ++i) EXPECT_TRUE(std::filesystem::exists(dir.path / (std::to_string(i) + ".json"))) << i;
  for (std::string other : {"old.json.tmp", ".json", "json", "a.JSON"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.path / other)) << other;
  }
}

}  // namespace
}  // namespace tiravelon::app
