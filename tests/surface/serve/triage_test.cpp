/*
 * Saves batches of triage decisions into scratch folders and compares the stored file byte for
 * byte. A batch is checked whole, merged into what is stored, then written back with sorted keys
 * and a final newline. Each test has its own folder, so they share no state.
 */
#include "surface/serve/triage.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <thread>
#include <vector>

#include "../../support.hpp"

namespace tiravelon::serve {
namespace {

using cli::testing::ScratchDir;
using cli::testing::slurp;
using cli::testing::spit;

std::string stored(const ScratchDir& d) { return slurp(triage_file(d.path)); }

TEST(Triage, EmptyBatchCreatesTheFolderTheIgnoreFileAndAnEmptySet) {
  ScratchDir d;
  ASSERT_TRUE(save_triage(d.path, " {} "));
  EXPECT_EQ(stored(d), "{}\n");
  EXPECT_EQ(slurp(d.path / ".tiravelon" / ".gitignore"), "*\n!triage.json\n!.gitignore\n");
  // 2 bytes for the first line, 13 for the second and 12 for the third, line ends included.
  EXPECT_EQ(TRIAGE_IGNORE.size(), 27u);
}

TEST(Triage, BatchesMergeAndEmptyDecisionsWithdraw) {
  ScratchDir d;
  // The key "a" comes twice and its last value wins.
  ASSERT_TRUE(save_triage(d.path, R"({"b":"accepte","a":"a-corriger","a":"faux-positif"})"));
  EXPECT_EQ(stored(d), "{\n  \"a\": \"faux-positif\",\n  \"b\": \"accepte\"\n}\n");
  // Withdrawing "c", which was never stored, is no error.
  ASSERT_TRUE(save_triage(d.path, R"({"a":"","c":"","b":"a-corriger"})"));
  EXPECT_EQ(stored(d), "{\n  \"b\": \"a-corriger\"\n}\n");
  ASSERT_TRUE(save_triage(d.path, R"({"b":""})"));
  EXPECT_EQ(stored(d), "{}\n");
}

TEST(Triage, RefusedBatchesChangeNothingOnDisk) {
  ScratchDir d;
  // In the first body "a" is valid, but the capital in "Accepte" refuses the whole batch. Not even
  // the folder may be created.
  for (std::string body : {R"({"a":"accepte","b":"Accepte"})", R"({"a":"accepté"})", R"({"a":1})", "[]",
                           R"({"a":"accepte"} x)", "", "\"accepte\""}) {
    EXPECT_FALSE(save_triage(d.path, body)) << body;
    EXPECT_FALSE(std::filesystem::exists(d.path / ".tiravelon")) << body;
  }
  EXPECT_EQ(save_triage(d.path, R"({"a":"ok"})").error().message(), "décision inconnue");
}

TEST(Triage, UnreadableStoredFileIsReplacedAndAnEditedIgnoreFileKept) {
  ScratchDir d;
  std::filesystem::create_directories(d.path / ".tiravelon");
  spit(d.path / ".tiravelon" / ".gitignore", "mine\n");
  for (std::string old : {"[1,2]", R"({"x":3})", "not json"}) {
    spit(triage_file(d.path), old);
    ASSERT_TRUE(save_triage(d.path, R"({"k":"accepte"})"));
    EXPECT_EQ(stored(d), "{\n  \"k\": \"accepte\"\n}\n") << old;
  }
  EXPECT_EQ(slurp(d.path / ".tiravelon" / ".gitignore"), "mine\n");
  EXPECT_EQ(read_triage(d.path), "{\n  \"k\": \"accepte\"\n}\n");
}

TEST(Triage, ConcurrentBatchesLoseNoDecision) {
  ScratchDir d;
  std::vector<std::thread> savers;
  // Keys run from k0-0 to k7-9, all different, so 8 times 10 decisions must survive. A read and
  // write back that let another saver in between would lose some.
  for (int t = 0; t < 8; ++t) {
    savers.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(save_triage(d.path, "{\"k" + std::to_string(t) + "-" + std::to_string(i) + "\":\"accepte\"}"));
      }
    });
  }
  for (auto& s : savers) s.join();
  auto decisions = nlohmann::json::parse(stored(d));
  EXPECT_EQ(decisions.size(), 80u);
}

TEST(Triage, PlantedLinkIsNotFollowed) {
  ScratchDir d;
  ScratchDir elsewhere;
  std::filesystem::create_symlink(elsewhere.path, d.path / ".tiravelon");
  // The link leads to an existing folder, so a save that followed it would succeed and leave files
  // there.
  EXPECT_FALSE(save_triage(d.path, R"({"k":"accepte"})"));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path));
}

}  // namespace
}  // namespace tiravelon::serve
