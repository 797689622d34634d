// Child processes from an argument vector: output captured up to a cap, exit status, no shell,
// standard input at end of file, standard error discarded, the working folder applied.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

namespace tiravelon::platform {
namespace {

using Args = std::vector<std::string>;

TEST(RunCapture, OutputAndStatus) {
  auto ok = run_capture(Args{"printf", "%s|%s", "a b", "$(echo hi);rm -rf x"});
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->status, 0);
  EXPECT_EQ(ok->out, "a b|$(echo hi);rm -rf x");  // arguments reach the program as they are
  EXPECT_FALSE(ok->truncated);
  auto failed = run_capture(Args{"sh", "-c", "echo out; echo err >&2; exit 3"});
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->status, 3);
  EXPECT_EQ(failed->out, "out\n");
}

TEST(RunCapture, StandardInputIsAtEndOfFile) {
  auto cat = run_capture(Args{"cat"});
  ASSERT_TRUE(cat.has_value());
  EXPECT_EQ(cat->status, 0);
  EXPECT_EQ(cat->out, "");
}

TEST(RunCapture, WorkingFolder) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tiravelon-proc-XXXXXX").string();
  const std::filesystem::path dir = ::mkdtemp(tmpl.data());
  auto pwd = run_capture(Args{"pwd", "-P"}, dir);
  ASSERT_TRUE(pwd.has_value());
  EXPECT_EQ(pwd->out, std::filesystem::canonical(dir).string() + "\n");
  std::filesystem::remove_all(dir);
  EXPECT_FALSE(run_capture(Args{"pwd"}, dir).has_value());
}

TEST(RunCapture, OutputBeyondTheCapStopsTheChild) {
  auto yes = run_capture(Args{"yes"}, {}, 1000);
  ASSERT_TRUE(yes.has_value());
  EXPECT_TRUE(yes->truncated);
  EXPECT_EQ(yes->out.size(), 1000u);
  EXPECT_EQ(yes->status, -1);
}

TEST(RunCapture, ProgramThatCannotStart) {
  EXPECT_FALSE(run_capture(Args{"tiravelon-no-such-program"}).has_value());
  EXPECT_FALSE(run_capture(Args{}).has_value());
}

}  // namespace
}  // namespace tiravelon::platform
