/*
 * Checks where user data goes and that private folders are created with access for their owner
 * only. The first test changes the process environment for each case and restores it at the end,
 * so it must not run alongside threads that read those variables.
 */
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "temp_tree.hpp"

namespace tiravelon::platform {
namespace {

// No value unsets the variable, while an empty string sets it to empty; the cases below need both.
void set(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

TEST(KnownFolders, DataHomeFollowsXdgThenHome) {
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const char* old_home = std::getenv("HOME");
  // Copied into strings because later setenv calls may invalidate the pointers from getenv.
  const std::optional<std::string> saved_xdg = old_xdg ? std::optional<std::string>(old_xdg) : std::nullopt;
  const std::optional<std::string> saved_home = old_home ? std::optional<std::string>(old_home) : std::nullopt;
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected;
  };
  const Case cases[] = {
      {"/x/data", "/home/u", "/x/data"},
      {"relative/data", "/home/u", "/home/u/.local/share"},  // a relative XDG value is ignored
      {"", "/home/u", "/home/u/.local/share"},
      {std::nullopt, "/home/u", "/home/u/.local/share"},
  };
  for (const Case& c : cases) {
    set("XDG_DATA_HOME", c.xdg);
    set("HOME", c.home);
    auto got = user_data_home();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->string(), c.expected);
  }
  set("XDG_DATA_HOME", saved_xdg);
  set("HOME", saved_home);
}

TEST(KnownFolders, PrivateFoldersAreTheUsersAlone) {
  testing::TempTree tree;
  auto deep = tree.path("a/b/c");
  ASSERT_TRUE(create_private_dirs(deep));
  // Every level is checked, not just the last: intermediate folders made on the way must be 0700
  // as well.
  for (auto p : {tree.path("a"), tree.path("a/b"), deep}) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
  }
  EXPECT_TRUE(create_private_dirs(deep));  // already there
  tree.file("f", "x");
  // A regular file blocks creation both as the final component and as a parent.
  EXPECT_FALSE(create_private_dirs(tree.path("f")));
  EXPECT_FALSE(create_private_dirs(tree.path("f/g")));
}

}  // namespace
}  // namespace tiravelon::platform
