// Stop signals caught as a request to stop while a scope lives, and a thread that waits for one.

#include "platform/interrupt.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <future>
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

}  // namespace
}  // namespace tiravelon::platform
