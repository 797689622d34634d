#include "platform/system.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>

#include <fstream>
#include <sstream>

#include "temp_tree.hpp"

namespace tiravelon::platform {
namespace {

using testing::TempTree;

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t entries(const std::filesystem::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(System, ProcessorCountIsAtLeastOne) { EXPECT_GE(processor_count(), 1u); }

TEST(System, NamesBecomeUtf8WithOneReplacementPerInvalidSequence) {
  EXPECT_EQ(to_utf8(std::string_view("caf\xC3\xA9")), "caf\xC3\xA9");
  EXPECT_EQ(to_utf8(std::string_view("caf\xE9.txt")), "caf\xEF\xBF\xBD.txt");
  EXPECT_EQ(to_utf8(std::string_view("a\xE2\x82" "b\xFF\xFE")), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(to_utf8(std::filesystem::path("/x/\xFF")), "/x/\xEF\xBF\xBD");
}

class FakeClock final : public Clock {
 public:
  uint64_t now = 1000;
  uint64_t now_ms() const override { return now; }
};

TEST(System, StopwatchMeasuresFromItsStart) {
  FakeClock clock;
  Stopwatch watch(clock);
  clock.now += 1234;
  EXPECT_EQ(watch.elapsed_ms(), 1234u);

  uint64_t a = monotonic_clock().now_ms();
  EXPECT_GE(monotonic_clock().now_ms(), a);
}

TEST(ReplaceFile, WritesAndReplacesLeavingNoTemporaryFile) {
  TempTree tree;
  auto target = tree.path("out.json");
  ASSERT_TRUE(replace_file(target, "first").has_value());
  EXPECT_EQ(slurp(target), "first");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);  // an ordinary file, not a private temporary

  ASSERT_TRUE(replace_file(target, std::string(100000, 'x')).has_value());
  EXPECT_EQ(slurp(target), std::string(100000, 'x'));
  EXPECT_EQ(entries(tree.root()), 1u);
}

TEST(ReplaceFile, RefusesASymbolicLinkAtTheTarget) {
  TempTree tree;
  auto victim = tree.file("victim.txt", "untouched");
  auto link = tree.link("graph.json", victim.string());
  auto r = replace_file(link, "evil");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message().find("lien symbolique"), std::string::npos);
  EXPECT_EQ(slurp(victim), "untouched");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(entries(tree.root()), 2u);
}

TEST(ReplaceFile, WritesIntoAPipeInsteadOfReplacingIt) {
  // As with /dev/null: renaming a file over a device would destroy the device for everyone.
  TempTree tree;
  auto fifo = tree.path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = slurp(fifo); });
  ASSERT_TRUE(replace_file(fifo, "through the pipe").has_value());
  reader.join();
  EXPECT_EQ(got, "through the pipe");
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(entries(tree.root()), 1u);
}

TEST(ReplaceFile, FailsCleanlyWhereItCannotWrite) {
  TempTree tree;
  auto r = replace_file(tree.path("missing/out.json"), "x");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "écriture impossible : " + tree.path("missing/out.json").string() +
                                     ": No such file or directory");
  tree.dir("adir");
  EXPECT_FALSE(replace_file(tree.path("adir"), "x").has_value());
  EXPECT_TRUE(std::filesystem::is_directory(tree.path("adir")));
  EXPECT_EQ(entries(tree.root()), 1u);
}

}  // namespace
}  // namespace tiravelon::platform
