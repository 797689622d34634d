// The last year of history from "git": the window's start date, the committer time, the
// name-only log, and a real repository built by the test with fixed dates.
#include <gtest/gtest.h>

#include <fstream>

#include "../../git_repo.hpp"
#include "../../support.hpp"
#include "report/cost/cost.hpp"

namespace tiravelon::cost {
namespace {

TEST(History, WindowStartsThreeHundredSixtyFiveDaysBefore) {
  // 2024-03-01 00:30:00 UTC: a year across 29 February is not lengthened.
  EXPECT_EQ(History::since_argument(1709253000), "--since=2023-03-02");
  EXPECT_EQ(History::since_argument(0), "--since=1969-01-01");
  EXPECT_EQ(History::since_argument(-86400 * 400LL), "--since=1967-11-28");
}

TEST(History, CommitTimeIsASignedInteger) {
  const std::pair<std::string, std::optional<int64_t>> cases[] = {
      {"1709253000\n", 1709253000}, {"+12", 12},          {"-5", -5},
      {"12a", std::nullopt},        {"", std::nullopt},   {"+", std::nullopt},
      {"1 2", std::nullopt},        {"99999999999999999999", std::nullopt},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(History::parse_commit_time(text), want) << text;
}

TEST(History, LogLinesNumberCommitsFromTheNewest) {
  History h;
  h.record_log("@\r\nsrc/a.ts\r\nsrc/b.ts\n\n@\nsrc/a.ts");
  EXPECT_EQ(h.set_of("src/a.ts"), (CommitSet{1, 2}));
  EXPECT_EQ(h.set_of("src/b.ts"), (CommitSet{1}));
  EXPECT_TRUE(h.set_of("src/c.ts").empty());
  EXPECT_TRUE(h.set_of("SRC/a.ts").empty());
}

TEST(History, FolderThatIsNoRepositoryHasNoHistory) {
  cli::testing::ScratchDir dir;
  const History h = History::read(dir.path.string());
  EXPECT_FALSE(h.available);
  EXPECT_TRUE(h.changes.empty());
  const std::vector<std::string> files = {"a.ts"};
  EXPECT_EQ(h.last_change(files), std::nullopt);
}

TEST(History, ReadsTheYearBeforeTheLastCommitOfARepository) {
  cli::testing::ScratchDir dir;
  const auto root = dir.path;
  std::filesystem::create_directories(root / "web/src");
  cli::testing::spit(root / "web/src/old.ts", "old\n");
  cli::testing::commit_all(root, "old", "2022-06-01T10:00:00Z");  // outside the window
  cli::testing::spit(root / "web/src/a.ts", "a\n");
  cli::testing::spit(root / "web/src/b ü*.ts", "b\n");
  cli::testing::commit_all(root, "two files", "2023-09-01T10:00:00Z");
  cli::testing::spit(root / "web/src/a.ts", "a2\n");
  cli::testing::commit_all(root, "one file", "2024-03-01T00:30:00Z");

  // Paths relative to the unit's folder, unquoted, the newest commit numbered 1.
  const History h = History::read((root / "web").string());
  ASSERT_TRUE(h.available);
  EXPECT_EQ(h.set_of("src/a.ts"), (CommitSet{1, 2}));
  EXPECT_EQ(h.set_of("src/b ü*.ts"), (CommitSet{2}));
  EXPECT_TRUE(h.set_of("src/old.ts").empty());
  // The file name with a star is that one file, not a pattern.
  const std::vector<std::string> starred = {"src/b ü*.ts"};
  EXPECT_EQ(h.last_change(starred), "2023-09-01");
  const std::vector<std::string> both = {"src/old.ts", "src/a.ts"};
  EXPECT_EQ(h.last_change(both), "2024-03-01");
  const std::vector<std::string> dashed = {"--all"};
  EXPECT_EQ(h.last_change(dashed), std::nullopt);
}

}  // namespace
}  // namespace tiravelon::cost
