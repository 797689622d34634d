#include "discover/survey.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace tiravelon::discover {
namespace {

namespace fs = std::filesystem;

struct Tree {
  fs::path root = fs::temp_directory_path() / ("tiravelon-survey-" + std::to_string(::getpid()));
  Tree() {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~Tree() { fs::remove_all(root); }
  void dir(const std::string& rel) const { fs::create_directories(root / rel); }
  void repo(const std::string& rel) const { fs::create_directories(root / rel / ".git"); }
};

TEST(Survey, RepositoriesAndTopLevelFolders) {
  Tree t;
  t.repo("apps/web");
  t.repo("apps/api");
  t.repo("tools");
  t.repo("tools/sub");
  t.repo(".github/actions");
  for (auto d : {"src", "docs", ".hidden", "node_modules", "vendor", "Build"}) t.dir(d);
  std::ofstream(t.root / "file.txt") << "x";
  fs::create_directory_symlink(t.root / "src", t.root / "link");
  auto areas = survey(t.root);
  ASSERT_TRUE(areas) << areas.error().display();
  std::vector<Area> want = {
      {".github", false, 1}, {".github/actions", true, 1}, {"Build", false, 0}, {"apps", false, 2},
      {"apps/api", true, 1}, {"apps/web", true, 1},        {"docs", false, 0},  {"src", false, 0},
      {"tools", true, 2},    {"tools/sub", true, 1},
  };
  EXPECT_EQ(*areas, want);
}

TEST(Survey, KeepsTheShallowestFourHundred) {
  Tree t;
  for (int i = 0; i < 300; ++i) t.repo(fmt::format("a/r{:03}", i));
  for (int i = 0; i < 200; ++i) t.dir(fmt::format("top{:03}", i));
  auto areas = survey(t.root);
  ASSERT_TRUE(areas);
  ASSERT_EQ(areas->size(), 400u);
  // 201 top-level folders, then the first 199 repositories of depth one.
  EXPECT_EQ(areas->front().rel, "a");
  EXPECT_EQ((*areas)[199].rel, "a/r198");
  EXPECT_EQ((*areas)[200].rel, "top000");
  EXPECT_TRUE(std::is_sorted(areas->begin(), areas->end(), [](auto& x, auto& y) { return x.rel < y.rel; }));
}

TEST(Survey, StopsOnceAskedTo) {
  Tree t;
  for (int i = 0; i < 50; ++i) t.repo(fmt::format("a/b/r{:02}", i));
  std::atomic<size_t> asked = 0;
  // Asked before each folder is listed, then once the search is over: a yes at a/b, the third,
  // leaves its 50 folders unlisted.
  auto areas = survey(t.root, platform::real_file_system(), [&] { return ++asked >= 3; });
  ASSERT_FALSE(areas);
  EXPECT_TRUE(areas.error().is_cancelled());
  EXPECT_EQ(asked.load(), 4u);
}

TEST(Survey, MissingTarget) {
  auto areas = survey("/nonexistent/tiravelon");
  ASSERT_FALSE(areas);
  EXPECT_EQ(areas.error().chain().front(), "dossier introuvable : /nonexistent/tiravelon");
}

}  // namespace
}  // namespace tiravelon::discover
