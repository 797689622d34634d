#include "platform/watcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "temp_tree.hpp"

namespace tiravelon::platform {
namespace {

/// Collects the changes a watcher delivers.
struct Seen {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Change> changes;

  ChangeSink sink() {
    return [this](const Result<Change>& c) {
      if (!c) return;
      std::lock_guard lock(mutex);
      changes.push_back(*c);
      cv.notify_all();
    };
  }
  /// Waits up to two seconds for a change of `path`.
  bool wait_for(const std::filesystem::path& path) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(2), [&] {
      for (const Change& c : changes) {
        if (c.path == path) return true;
      }
      return false;
    });
  }
  bool any_below(const std::filesystem::path& folder) {
    std::lock_guard lock(mutex);
    for (const Change& c : changes) {
      if (c.path.native().starts_with(folder.native())) return true;
    }
    return false;
  }
};

TEST(Watcher, SeesNewFoldersAndNeverWatchesLeftOutOnes) {
  testing::TempTree tree;
  tree.dir("keep");
  tree.dir("skip/inner");
  Seen seen;
  auto watcher = watch_tree(
      tree.root(), [](const std::filesystem::path& dir) { return dir.filename() == "skip"; }, seen.sink());
  ASSERT_TRUE(watcher) << watcher.error().display();

  tree.file("skip/inner/x.txt", "x");
  tree.file("keep/a.txt", "a");
  EXPECT_TRUE(seen.wait_for(tree.path("keep/a.txt")));
  // A folder made after the watch started, with a folder and a file made inside it at once.
  tree.file("new/deep/c.txt", "c");
  // Its folders are watched before its own change is delivered.
  ASSERT_TRUE(seen.wait_for(tree.path("new")));
  // Made before its folder's watch could be in place: reported from the folder's contents.
  EXPECT_TRUE(seen.wait_for(tree.path("new/deep/c.txt")));
  tree.file("new/deep/d.txt", "d");
  EXPECT_TRUE(seen.wait_for(tree.path("new/deep/d.txt")));
  std::filesystem::rename(tree.path("keep/a.txt"), tree.path("keep/b.txt"));
  EXPECT_TRUE(seen.wait_for(tree.path("keep/b.txt")));
  EXPECT_FALSE(seen.any_below(tree.path("skip")));
  watcher->reset();  // stops and joins its thread
}

TEST(Watcher, MissingRootIsAnError) {
  Seen seen;
  auto watcher = watch_tree("/no/such/tiravelon-folder", {}, seen.sink());
  ASSERT_FALSE(watcher);
  EXPECT_EQ(watcher.error().display(), "No such file or directory");
}

}  // namespace
}  // namespace tiravelon::platform
