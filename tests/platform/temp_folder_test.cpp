// Private temporary folders: removed whole with their owner, links left unfollowed, and a process
// that ends waits for every owner to have removed its own.

#include "platform/temp_folder.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "temp_tree.hpp"

namespace tiravelon::platform {
namespace {

TEST(TempFolder, PrivateAndRemovedWholeWithoutFollowingLinks) {
  testing::TempTree outside;
  const auto kept = outside.file("kept/file.txt", "x");
  std::filesystem::path made;
  {
    auto folder = TempFolder::make("tiravelon-temp-test-");
    ASSERT_TRUE(folder) << folder.error().display();
    made = folder->path();
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (int i = 0; i < 50; ++i) std::ofstream(made / ("f" + std::to_string(i))) << i;
    std::filesystem::create_directories(made / "a/b/c");
    std::ofstream(made / "a/b/c/deep") << "deep";
    std::filesystem::create_directory_symlink(outside.path("kept"), made / "a/to-folder");
    std::filesystem::create_symlink(kept, made / "a/b/to-file");
    // Moved: only the last owner removes it.
    TempFolder moved = std::move(*folder);
    EXPECT_TRUE(std::filesystem::exists(made));
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(made)));
  EXPECT_TRUE(std::filesystem::exists(kept));
}

// Run in a child process: once `end_all` was called, no temporary folder is made in the process.
TEST(TempFolder, EndAllWaitsForTheLivingFoldersAndRefusesNewOnes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto folder = TempFolder::make("tiravelon-temp-test-");
        if (!folder) std::_Exit(2);
        const std::filesystem::path made = folder->path();
        std::atomic<bool> ended{false};
        std::thread owner([&, f = std::move(*folder)]() mutable {
          // The owner goes on a moment before it stops: `end_all` must wait for it.
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          if (ended.load()) std::_Exit(3);
          TempFolder gone = std::move(f);
        });
        TempFolder::end_all(std::chrono::seconds(60));
        ended.store(true);
        owner.join();
        if (std::filesystem::exists(made)) std::_Exit(4);
        auto refused = TempFolder::make("tiravelon-temp-test-");
        std::_Exit(!refused && refused.error().is_cancelled() ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

// An owner stuck where it never polls is waited for no longer than the grace: its folder goes
// all the same, with what it holds.
TEST(TempFolder, EndAllRemovesTheFolderOfAStuckOwner) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto stuck = TempFolder::make("tiravelon-temp-test-");
        if (!stuck) std::_Exit(2);
        std::filesystem::create_directories(stuck->path() / "a" / "b");
        std::ofstream(stuck->path() / "a" / "b" / "f") << "x";
        TempFolder::end_all(std::chrono::milliseconds(20));
        std::_Exit(std::filesystem::exists(stuck->path()) ? 3 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tiravelon::platform
