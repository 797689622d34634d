#include "platform/filesystem.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "temp_tree.hpp"

namespace tiravelon::platform {
namespace {

using testing::TempTree;

constexpr uint64_t ANY_SIZE = UINT64_MAX;

TEST(RealFileSystem, ReadTakesRegularFilesOnly) {
  const FileSystem& fs = real_file_system();
  // A device never read whole: /dev/zero would not end, so none is read at all.
  auto device = fs.read("/dev/null", true, ANY_SIZE);
  ASSERT_FALSE(device.has_value());
  EXPECT_EQ(device.error().message(), "Not a regular file");

  TempTree tree;
  tree.file("f.txt", "abc");
  tree.link("to_f", "f.txt");
  ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0600), 0);
  tree.link("to_pipe", "pipe");
  tree.dir("d");
  EXPECT_EQ(fs.read(tree.path("f.txt"), true, ANY_SIZE), "abc");
  EXPECT_EQ(fs.read(tree.path("to_f"), true, ANY_SIZE), "abc");
  // A pipe nobody writes to is refused at once instead of blocking the caller.
  EXPECT_FALSE(fs.read(tree.path("pipe"), true, ANY_SIZE).has_value());
  EXPECT_FALSE(fs.read(tree.path("to_pipe"), true, ANY_SIZE).has_value());
  auto dir = fs.read(tree.path("d"), true, ANY_SIZE);
  ASSERT_FALSE(dir.has_value());
  EXPECT_EQ(dir.error().message(), "Is a directory");
}

TEST(RealFileSystem, ReadCanRefuseALinkAndRefusesAFileAboveItsLimit) {
  const FileSystem& fs = real_file_system();
  TempTree tree;
  tree.file("f.txt", "abcd");
  tree.link("to_f", "f.txt");
  auto link = fs.read(tree.path("to_f"), false, ANY_SIZE);
  ASSERT_FALSE(link.has_value());
  EXPECT_EQ(link.error().message(), "Too many levels of symbolic links");
  EXPECT_EQ(fs.read(tree.path("f.txt"), false, 4), "abcd");
  auto big = fs.read(tree.path("f.txt"), false, 3);
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().message(), "File too large");
}

// What a command is given by its user: a claims file, a corpus file.
TEST(UserFile, LinksAreFollowedToRegularFilesOnlyAndTheSizeIsCapped) {
  TempTree tree;
  tree.file("f.json", "{}");
  tree.link("to_f", "f.json");
  tree.link("zero", "/dev/zero");
  ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0600), 0);
  // Sparse: as large as it says, without the disk space.
  tree.file("big", "");
  std::filesystem::resize_file(tree.path("big"), MAX_USER_FILE + 1);
  tree.file("limit", "");
  std::filesystem::resize_file(tree.path("limit"), MAX_USER_FILE);
  EXPECT_EQ(read_user_file(tree.path("to_f")), "{}");
  EXPECT_EQ(read_user_file(tree.path("limit"))->size(), MAX_USER_FILE);
  const std::pair<const char*, const char*> refused[] = {
      {"zero", "Not a regular file"}, {"pipe", "Not a regular file"}, {"big", "File too large"}};
  for (const auto& [name, message] : refused) {
    auto got = read_user_file(tree.path(name));
    ASSERT_FALSE(got.has_value()) << name;
    EXPECT_EQ(got.error().message(), message) << name;
  }
}

}  // namespace
}  // namespace tiravelon::platform
