#include "core/parallel.hpp"

#include <atomic>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace tiravelon {
namespace {

TEST(ParallelFor, EveryIndexOnceWhateverTheThreadCount) {
  for (unsigned threads : {1u, 4u, 15u, 64u}) {
    std::vector<std::atomic<int>> calls(1000);
    std::vector<size_t> out(1000, 0);
    parallel_for(out.size(), [&](size_t i) {
      calls[i].fetch_add(1);
      out[i] = i * i;
    }, threads);
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(calls[i].load(), 1) << threads << " threads, index " << i;
      ASSERT_EQ(out[i], i * i);
    }
  }
}

TEST(ParallelFor, RethrowsTheFirstFailureAfterEveryThreadStopped) {
  std::atomic<int> running{0};
  EXPECT_THROW(parallel_for(10'000, [&](size_t i) {
    running.fetch_add(1);
    if (i == 17) {
      running.fetch_sub(1);
      throw std::runtime_error("boom");
    }
    running.fetch_sub(1);
  }, 8), std::runtime_error);
  EXPECT_EQ(running.load(), 0);
  parallel_for(0, [](size_t) { FAIL(); }, 4);
}

}  // namespace
}  // namespace tiravelon
