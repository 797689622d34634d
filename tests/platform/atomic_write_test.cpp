/*
 * Drives replace_file and remove_stale_temporaries against real directory entries and checks what
 * is left on disk. Each test builds its own TempTree, acts on a target inside it, then reads the
 * target back and counts or names the folder's entries, so a leftover temporary shows up even when
 * the contents are right. The cases cover regular files, links, pipes, sockets, folders and
 * contents that fail midway. The cleanup tests rely on file locks to tell a temporary still in use
 * from an abandoned one, and the last one runs both functions concurrently.
 */
#include "platform/atomic_write.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "temp_tree.hpp"

namespace tiravelon::platform {
namespace {

using testing::TempTree;

// Binary mode keeps every byte as stored. A file that cannot be opened yields an empty string, so
// a missing target fails a comparison with non-empty text instead of throwing.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts direct children only, names starting with a dot included, which is what makes a leftover
// such as ".graph.json.tmp-a1B2c3" visible. An unreadable folder throws.
size_t entries(const std::filesystem::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(ReplaceFile, WritesAndReplacesLeavingNoTemporaryFile) {
  TempTree tree;
  auto target = tree.path("out.json");
  ASSERT_TRUE(replace_file(target, "first").has_value());
  EXPECT_EQ(slurp(target), "first");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The umask can only be read by setting it, so it is zeroed and put back at once. With a umask
  // of 022 the mode expected below is 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);  // an ordinary file, not a private temporary

  ASSERT_TRUE(replace_file(target, std::string(100000, 'x')).has_value());
  EXPECT_EQ(slurp(target), std::string(100000, 'x'));
  EXPECT_EQ(entries(tree.root()), 1u);

  // Large contents go out in several pieces: every byte lands at its place.
  std::string large(20'000'003, '\0');
  // Neighbouring bytes differ by 1 or 2 (modulo 256), so a piece written one byte off is noticed:
  // index 42 gives 42, index 43 gives 5633 >> 7 = 44.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 131) >> 7);
  ASSERT_TRUE(replace_file(target, large).has_value());
  // Compared as a boolean so that a failure does not print twenty megabytes.
  EXPECT_TRUE(slurp(target) == large);
  EXPECT_EQ(entries(tree.root()), 1u);
}

// A content made in pieces lands whole; one whose making fails leaves the old file and no
// temporary file.
TEST(ReplaceFile, ContentInPiecesLandsWholeOrNotAtAll) {
  TempTree tree;
  auto target = tree.path("out.json");
  ASSERT_TRUE(replace_file(target, "old").has_value());
  // Piece lengths run from 9,000 to 9,999 bytes, 9,499,500 in total, so the boundaries fall at
  // irregular offsets. A false from put means that writing has failed and the producer should
  // stop.
  const Pieces pieces = [](const std::function<bool(std::string_view)>& put) {
    for (int i = 0; i < 1000; ++i) {
      if (!put(std::string(9'000 + i, static_cast<char>('a' + i % 26)))) return;
    }
  };
  ASSERT_TRUE(replace_file(target, pieces).has_value());
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += std::string(9'000 + i, static_cast<char>('a' + i % 26));
  EXPECT_TRUE(slurp(target) == expected);

  // Throws after one piece has been handed over. The exception must reach the caller of
  // replace_file unchanged, with the target still holding the previous contents.
  const Pieces failing = [](const std::function<bool(std::string_view)>& put) {
    put("half");
    throw std::runtime_error("no memory left");
  };
  EXPECT_THROW((void)replace_file(target, failing), std::runtime_error);
  EXPECT_TRUE(slurp(target) == expected);
  EXPECT_EQ(entries(tree.root()), 1u);
}

TEST(ReplaceFile, RefusesASymbolicLinkAtTheTarget) {
  TempTree tree;
  auto victim = tree.file("victim.txt", "untouched");
  auto link = tree.link("graph.json", victim.string());
  // Neither following the link nor replacing it is acceptable: the victim keeps its text, the link
  // stays a link, and the two entries planted above are all the folder holds.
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
  // Opening a pipe for reading blocks until a writer opens it, hence the separate thread. slurp
  // returns at end of file, once the writing end is closed.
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
  // A folder at the target is refused too and stays in place as the single entry.
  EXPECT_FALSE(replace_file(tree.path("adir"), "x").has_value());
  EXPECT_TRUE(std::filesystem::is_directory(tree.path("adir")));
  EXPECT_EQ(entries(tree.root()), 1u);
}

TEST(ReplaceFile, RefusesAPipeOrASocketWhenAskedWithoutOpeningIt) {
  for (const testing::SpecialFile& c : testing::SPECIAL_FILES) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    auto target = tree.path("graph.json");
    // The descriptor stays open across the call so that anything sent to the special file could be
    // read from it afterwards.
    int held = c.plant(target);
    ASSERT_GE(held, 0);
    auto r = replace_file(target, "map", SpecialTarget::refuse);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(), "la cible n'est pas un fichier ordinaire : " + target.string());
    char buf[8];
    // Zero is end of file and -1 an error such as no data waiting; a positive count would mean
    // that some of "map" had got through.
    EXPECT_LE(::read(held, buf, sizeof buf), 0);
    ::close(held);
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
    EXPECT_EQ(entries(tree.root()), 1u);
  }
}

TEST(RemoveStaleTemporaries, RemovesOnlyUnlockedTemporariesOfTheTarget) {
  TempTree tree;
  auto target = tree.file("graph.json", "{}");
  tree.file(".graph.json.tmp-a1B2c3", "half a map");
  auto held = tree.file(".graph.json.tmp-LIVE00");
  // An flock lock belongs to this open of the file, so it also conflicts with another open in the
  // same process. That lets the test play the live writer itself.
  int fd = ::open(held.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // Names outside the pattern, and entries that are not regular files, stay.
  tree.file(".graph.json.tmp-short");
  // The suffix must be exactly six characters, like "a1B2c3": "short" has five and "toolong1"
  // eight.
  tree.file(".graph.json.tmp-toolong1");
  tree.file(".other.json.tmp-a1B2c3");
  tree.file("graph.json.tmp-a1B2c3");
  // "link00" and "fifo00" do have six characters, so only their file type keeps these two entries.
  tree.link(".graph.json.tmp-link00", tree.path("graph.json").string());
  ASSERT_EQ(::mkfifo(tree.path(".graph.json.tmp-fifo00").c_str(), 0600), 0);

  remove_stale_temporaries(target);
  const std::set<std::string> kept = {"graph.json",           ".graph.json.tmp-LIVE00", ".graph.json.tmp-short",
                                      ".graph.json.tmp-toolong1", ".other.json.tmp-a1B2c3", "graph.json.tmp-a1B2c3",
                                      ".graph.json.tmp-link00", ".graph.json.tmp-fifo00"};
  EXPECT_EQ(names_in(tree.root()), kept);
  EXPECT_EQ(slurp(target), "{}");

  // Once its writer is gone, the file held so far goes too.
  ::close(fd);
  remove_stale_temporaries(target);
  EXPECT_FALSE(std::filesystem::exists(held));
}

TEST(RemoveStaleTemporaries, NeverRemovesTheFileOfAWriterAtWork) {
  // Writers and cleanups race on one folder: every write must still succeed and leave no file.
  TempTree tree;
  auto target = tree.path("graph.json");
  const std::string big(100000, 'm');
  std::atomic<bool> done{false};
  // Declared after done, so it is destroyed before the flag it reads. It loops without pause to
  // overlap as many of the 150 writes as possible.
  std::jthread cleaner([&] {
    while (!done.load()) remove_stale_temporaries(target);
  });
  std::vector<std::jthread> writers;
  for (int w = 0; w < 3; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) EXPECT_TRUE(replace_file(target, big).has_value());
    });
  }
  // Destroying a jthread joins it, so all writes have finished before done is set. Stopping the
  // cleaner earlier would leave the last writes without a race.
  writers.clear();
  done.store(true);
  cleaner.join();
  EXPECT_EQ(slurp(target), big);
  EXPECT_EQ(names_in(tree.root()), std::set<std::string>{"graph.json"});
}

}  // namespace
}  // namespace tiravelon::platform
