// The end of a process that hands its memory back first: run in a child process, whose exit
// status and standard output the test reads.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fast_exit.hpp"

namespace tiravelon::platform {
namespace {

struct Ended {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string out;
};

// Runs `child` in a child process whose standard output is a pipe (so fully buffered) and
// waits for it.
template <class Child>
Ended run_child(Child child) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    child();
    ::_exit(99);
  }
  ::close(fds[1]);
  Ended ended;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) ended.out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
  return ended;
}

TEST(ExitReleasingMemory, LargeProcessEndsWithItsStatusAndItsOutputWritten) {
  Ended ended = run_child([] {
    // Well above what makes the release worth it, in blocks that the heap takes from the system.
    std::vector<char*> blocks;
    for (int i = 0; i < 24; ++i) {
      char* block = static_cast<char*>(std::malloc(size_t{8} << 20));
      std::memset(block, i + 1, size_t{8} << 20);
      blocks.push_back(block);
    }
    std::printf("written before the end");
    exit_releasing_memory(7);
    std::printf(" and returned");
  });
  EXPECT_EQ(ended.status, 7);
  EXPECT_EQ(ended.out, "written before the end");
}

TEST(ExitReleasingMemory, SmallProcessReturnsAfterFlushing) {
  Ended ended = run_child([] {
    std::printf("flushed");
    exit_releasing_memory(7);
    // Returned: the output is out already, and the process ends as the caller decides.
    ::_exit(5);
  });
  EXPECT_EQ(ended.status, 5);
  EXPECT_EQ(ended.out, "flushed");
}

}  // namespace
}  // namespace tiravelon::platform
