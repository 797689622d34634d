#include "platform/large_stack_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tiravelon::platform {
namespace {

// A recursion of `depth` frames of about half a kilobyte each, which the compiler may neither
// flatten nor turn into a loop (the frame's buffer is read after the call returns).
uint64_t recurse(uint64_t depth) {
  volatile unsigned char frame[512];
  frame[0] = static_cast<unsigned char>(depth);
  frame[sizeof(frame) - 1] = static_cast<unsigned char>(depth >> 8);
  if (depth == 0) return frame[0];
  uint64_t below = recurse(depth - 1);
  return below + frame[0] + frame[sizeof(frame) - 1];
}

TEST(LargeStackThread, RunsARecursionFarDeeperThanAnOrdinaryStack) {
  // 200,000 frames of over 512 bytes: more than 100 MB of stack, twelve times the 8 MiB of an
  // ordinary thread, well within the 256 MiB of a large one.
  const uint64_t depth = 200'000;
  uint64_t expected = 0;
  for (uint64_t d = 1; d <= depth; ++d) expected += (d & 0xff) + ((d >> 8) & 0xff);
  uint64_t got = 0;
  LargeStackThread thread([&] { got = recurse(depth); });
  EXPECT_GE(thread.stack_size(), LARGE_STACK_SIZE);
  thread.join();
  EXPECT_FALSE(thread.joinable());
  EXPECT_EQ(thread.error(), nullptr);
  EXPECT_EQ(got, expected);
}

TEST(LargeStackThread, RunOnLargeStackWaitsAndRethrows) {
  uint64_t got = 0;
  run_on_large_stack([&] { got = recurse(100'000); });
  EXPECT_GT(got, 0u);
  EXPECT_THROW(run_on_large_stack([] { throw std::runtime_error("boom"); }), std::runtime_error);
}

TEST(LargeStackThread, JoinsOnDestructionAndWhenMovedOver) {
  std::atomic<int> done{0};
  {
    std::vector<LargeStackThread> threads;
    for (int i = 0; i < 16; ++i) threads.emplace_back([&] { done.fetch_add(1); });
  }
  EXPECT_EQ(done.load(), 16);

  LargeStackThread a([&] { done.fetch_add(1); });
  LargeStackThread b(std::move(a));
  EXPECT_FALSE(a.joinable());
  EXPECT_TRUE(b.joinable());
  a = LargeStackThread([&] { done.fetch_add(1); });
  b = std::move(a);  // joins the thread b held first
  b.join();
  EXPECT_EQ(done.load(), 18);
}

TEST(LargeStackThread, ASmallStackIsRoundedUpToWhatTheSystemAllows) {
  bool ran = false;
  LargeStackThread thread([&] { ran = true; }, 1);
  EXPECT_GT(thread.stack_size(), 1u);
  thread.join();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace tiravelon::platform
