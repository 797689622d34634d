#include "core/parallel.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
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

TEST(ParallelFilter, TheIndicesThatPassInOrderWhateverTheThreadCount) {
  for (size_t count : {size_t{0}, size_t{100}, size_t{50'000}}) {
    std::vector<size_t> expected;
    for (size_t i = 0; i < count; ++i) {
      if (i % 7 == 3) expected.push_back(i);
    }
    for (unsigned threads : {1u, 8u}) {
      EXPECT_EQ(parallel_filter(count, [](size_t i) { return i % 7 == 3; }, threads), expected) << count << ", " << threads;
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

// Callers on several threads at once, each of whose calls makes calls of its own: with the pool's
// threads all taken, a caller runs its share alone, and no call is left waiting for a thread.
TEST(ParallelFor, CallersAtOnceAndCallsWithinCallsAllFinish) {
  constexpr size_t CALLERS = 6, OUTER = 40, INNER = 300;
  std::vector<std::atomic<int>> calls(CALLERS * OUTER * INNER);
  {
    std::vector<std::jthread> callers;
    for (size_t c = 0; c < CALLERS; ++c) {
      callers.emplace_back([&, c] {
        for (int round = 0; round < 5; ++round) {
          parallel_for(OUTER, [&](size_t o) {
            parallel_for(INNER, [&](size_t i) { calls[(c * OUTER + o) * INNER + i].fetch_add(1); }, 16);
          }, 64);
        }
      });
    }
  }
  for (size_t i = 0; i < calls.size(); ++i) ASSERT_EQ(calls[i].load(), 5) << "index " << i;
}

size_t threads_of_process() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The number of threads once it has stayed the same for half a second: the helpers of earlier
// calls have ended by then.
size_t settled_threads() {
  size_t last = threads_of_process();
  for (int same = 0; same < 10;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const size_t now = threads_of_process();
    same = now == last ? same + 1 : 0;
    last = now;
  }
  return last;
}

// Helpers left idle end, so that a server between edits keeps no thread, nor what they hold.
TEST(ParallelFor, IdleHelpersEnd) {
  const size_t before = settled_threads();
  // Counted inside the loop: its helpers exist from before the caller starts its own share.
  std::atomic<size_t> most{0};
  parallel_for(64, [&](size_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const size_t now = threads_of_process();
    for (size_t seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
  }, 8);
  EXPECT_GT(most.load(), before);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (threads_of_process() > before && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(threads_of_process(), before);
  // They come back for the next call, which ends the threads that ended before it.
  std::atomic<int> done{0};
  parallel_for(100, [&](size_t) { done.fetch_add(1); }, 8);
  EXPECT_EQ(done.load(), 100);
}

// A process that ends while a loop of its own runs on another thread does not wait for that loop.
TEST(ParallelFor, StoppingDoesNotWaitForBusyHelpers) {
  std::atomic<bool> release{false};
  std::atomic<int> entered{0};
  std::jthread caller([&] {
    parallel_for(4, [&](size_t) {
      entered.fetch_add(1);
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }, 4);
  });
  while (entered.load() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop_parallel_pool();  // three helpers are held in the loop: waiting for them would never end
  release.store(true);
  caller.join();
  EXPECT_EQ(entered.load(), 4);
}

TEST(ParallelFor, AfterThePoolStopsCallsRunOnTheirCaller) {
  parallel_for(100, [](size_t) {}, 8);
  stop_parallel_pool();
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0}, done{0};
  parallel_for(100, [&](size_t) {
    if (std::this_thread::get_id() != caller) elsewhere.fetch_add(1);
    done.fetch_add(1);
  }, 8);
  EXPECT_EQ(done.load(), 100);
  EXPECT_EQ(elsewhere.load(), 0);
}

}  // namespace
}  // namespace tiravelon
