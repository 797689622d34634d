#include "platform/filesystem.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "temp_tree.hpp"

namespace tiravelon::platform {
namespace {

using testing::TempTree;

TEST(RealFileSystem, ReadTakesRegularFilesOnly) {
  const FileSystem& fs = real_file_system();
  // A device never read whole: /dev/zero would not end, so none is read at all.
  auto device = fs.read("/dev/null");
  ASSERT_FALSE(device.has_value());
  EXPECT_EQ(device.error().message(), "Not a regular file");

  TempTree tree;
  tree.file("f.txt", "abc");
  tree.link("to_f", "f.txt");
  ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0600), 0);
  tree.link("to_pipe", "pipe");
  tree.dir("d");
  EXPECT_EQ(fs.read(tree.path("f.txt")), "abc");
  EXPECT_EQ(fs.read(tree.path("to_f")), "abc");
  // A pipe nobody writes to is refused at once instead of blocking the caller.
  EXPECT_FALSE(fs.read(tree.path("pipe")).has_value());
  EXPECT_FALSE(fs.read(tree.path("to_pipe")).has_value());
  auto dir = fs.read(tree.path("d"));
  ASSERT_FALSE(dir.has_value());
  EXPECT_EQ(dir.error().message(), "Is a directory");
}

}  // namespace
}  // namespace tiravelon::platform
