// An extraction that keeps its shares: a group gives back what it made only while everything it
// read is the same, and what it gives back is what a fresh extraction makes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "discover/memo.hpp"
#include "discover/services/services.hpp"

namespace tiravelon::services {
namespace {

UnitInfo unit(std::string dir) {
  return UnitInfo{.dir = dir, .id = "unit:r:" + dir, .projects = {}, .repo = 0, .dockerfile = false};
}

// The links of every part, end to end, as `extract` returns them.
std::vector<Link> links_of(const Parts& parts) {
  std::vector<Link> out;
  for (const Part& p : parts.parts) out.insert(out.end(), p.share->links.begin(), p.share->links.end());
  return out;
}

// Sources over texts of their own, each with a hash of its text. Never copied: the sources
// borrow the texts.
struct Files {
  std::vector<std::string> paths;
  std::vector<std::string> texts;
  std::vector<std::string> hashes;
  std::vector<Source> sources;

  explicit Files(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [path, text] : files) {
      paths.push_back(path);
      texts.push_back(text);
      hashes.push_back(std::to_string(std::hash<std::string>{}(text)));
    }
    for (size_t i = 0; i < files.size(); ++i) {
      sources.push_back(Source{.repo_name = "r", .path = paths[i], .text = texts[i], .repo = 0, .hash = hashes[i]});
    }
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
};

// The web service builds from the whole folder with a Dockerfile whose entry line names the unit
// it runs: the compose group reads that Dockerfile by its path.
const std::string COMPOSE =
    "services:\n"
    "  web:\n"
    "    build:\n"
    "      context: .\n"
    "      dockerfile: front/Dockerfile\n"
    "    environment:\n"
    "      API: http://api:80\n"
    "  api:\n"
    "    build: ./back\n";

TEST(ExtractParts, AGroupIsReusedOnlyWhileWhatItReadStaysTheSame) {
  discover::forget_memos();
  const std::vector<UnitInfo> units = {unit("front"), unit("back"), unit("tools")};
  auto files = [&](std::string dockerfile, std::string code) {
    return Files({{"docker-compose.yml", COMPOSE}, {"front/Dockerfile", dockerfile}, {"front/app.ts", code}});
  };
  const Files first = files("FROM node\nCMD node tools/main.js\n", "export const a = 1;\n");
  const Parts a = extract_parts(first.sources, units, true);
  ASSERT_EQ(a.parts.size(), GROUPS);
  EXPECT_EQ(links_of(a), extract(first.sources, units).links);
  ASSERT_FALSE(a.parts[0].share->links.empty());
  EXPECT_EQ(a.parts[0].share->links[0].from, "unit:r:tools");

  // A file no group reads changes: every share comes back as it was.
  const Files code = files("FROM node\nCMD node tools/main.js\n", "export const a = 2;\n");
  const Parts b = extract_parts(code.sources, units, true);
  for (size_t g = 0; g < GROUPS; ++g) {
    EXPECT_EQ(b.parts[g].share, a.parts[g].share) << g;
    EXPECT_EQ(b.parts[g].key, a.parts[g].key) << g;
  }

  // The Dockerfile's entry line now starts the front end: the compose group, which read it by
  // path, runs again and says so.
  const Files moved = files("FROM node\nCMD node front/main.js\n", "export const a = 2;\n");
  const Parts c = extract_parts(moved.sources, units, true);
  EXPECT_NE(c.parts[0].key, b.parts[0].key);
  EXPECT_EQ(links_of(c), extract(moved.sources, units).links);
  ASSERT_FALSE(c.parts[0].share->links.empty());
  EXPECT_EQ(c.parts[0].share->links[0].from, "unit:r:front");
  discover::forget_memos();
}

// A group that looks a file up by path finds it again when it comes into the repository looked
// in, even though every path and text stays the same and in the same order.
TEST(ExtractParts, AFileComingIntoTheRepositoryLookedInIsFoundByPath) {
  discover::forget_memos();
  const std::vector<UnitInfo> units = {unit("front"), unit("back"), unit("tools")};
  auto files = [&](uint64_t dockerfile_repo) {
    auto made = std::make_unique<Files>(std::vector<std::pair<std::string, std::string>>{
        {"docker-compose.yml", COMPOSE}, {"front/Dockerfile", "FROM node\nCMD node tools/main.js\n"}});
    made->sources[1].repo = dockerfile_repo;
    made->sources[1].repo_name = dockerfile_repo == 0 ? "r" : "other";
    return made;
  };
  const auto elsewhere = files(1);
  const Parts a = extract_parts(elsewhere->sources, units, true);
  EXPECT_EQ(links_of(a), extract(elsewhere->sources, units).links);

  const auto here = files(0);
  const Parts b = extract_parts(here->sources, units, true);
  EXPECT_NE(b.parts[0].key, a.parts[0].key);
  EXPECT_EQ(links_of(b), extract(here->sources, units).links);
  ASSERT_FALSE(b.parts[0].share->links.empty());
  EXPECT_EQ(b.parts[0].share->links[0].from, "unit:r:tools");
  EXPECT_NE(links_of(b), links_of(a));
  discover::forget_memos();
}

}  // namespace
}  // namespace tiravelon::services
