// Stop signals caught as a request to stop while a scope lives, and a thread that waits for one.

#include "platform/interrupt.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <optional>

namespace tiravelon::platform {
namespace {

TEST(Interrupt, AWaiterGetsTheSignalCaughtOrNothingOnceTheScopeEnds) {
  // No scope: nothing to wait for.
  EXPECT_EQ(wait_for_interrupt(), 0);

  std::optional<InterruptScope> scope(std::in_place);
  auto waiting = std::async(std::launch::async, wait_for_interrupt);
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_EQ(waiting.get(), SIGTERM);
  EXPECT_TRUE(interrupted());
  EXPECT_EQ(scope->signal(), SIGTERM);
  EXPECT_EQ(stopped_status(scope->signal()), 143);
  scope.reset();
  EXPECT_FALSE(interrupted());

  // A scope that ends without a signal lets its waiter go, with nothing.
  scope.emplace();
  EXPECT_FALSE(interrupted());
  waiting = std::async(std::launch::async, wait_for_interrupt);
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  scope.reset();
  EXPECT_EQ(waiting.get(), 0);
}

// Work that never polls still ends soon after the signal, with the status of a handled stop and
// after the last step; work that ends by itself within the grace ends as it would.
TEST(Interrupt, AStopDeadlineEndsWorkStuckPastItsGrace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InterruptScope scope;
        StopDeadline deadline(std::chrono::milliseconds(50), [] { std::fputs("last step\n", stderr); });
        ::raise(SIGTERM);
        std::this_thread::sleep_for(std::chrono::seconds(60));  // stuck
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(143), "last step");
  EXPECT_EXIT(
      {
        InterruptScope scope;
        {
          StopDeadline deadline(std::chrono::seconds(60), [] { std::_Exit(2); });
          ::raise(SIGTERM);
        }
        { StopDeadline unused(std::chrono::milliseconds(1), [] { std::_Exit(3); }); }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::_Exit(scope.signal() == SIGTERM ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tiravelon::platform
