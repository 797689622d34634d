/*
 * Checks the processor count, the UTF-8 form of file names and the stopwatch, which is driven by a
 * clock the test moves by hand.
 */
#include "platform/system.hpp"

#include <sched.h>

#include <thread>

#include <gtest/gtest.h>

namespace tiravelon::platform {
namespace {

TEST(System, ProcessorCountIsAtLeastOne) { EXPECT_GE(processor_count(), 1u); }

// A process held to one processor (taskset, a container's CPU set) gets one worker, not one per
// processor of the machine.
TEST(System, ProcessorCountFollowsTheProcessorsAllowed) {
  unsigned seen = 0;
  // Affinity set with pid 0 binds only the calling thread, so a short-lived one takes the limit
  // and the rest of the process keeps its processors.
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    seen = processor_count();
  }).join();
  EXPECT_EQ(seen, 1u);
}

TEST(System, NamesBecomeUtf8WithOneReplacementPerInvalidSequence) {
  EXPECT_EQ(to_utf8(std::string_view("caf\xC3\xA9")), "caf\xC3\xA9");
  EXPECT_EQ(to_utf8(std::string_view("caf\xE9.txt")), "caf\xEF\xBF\xBD.txt");
  // E2 82 begins a three-byte character that the b cuts short, so both bytes give one replacement;
  // FF and FE can begin none and give one each. The literals are split so that b is not read as
  // another hex digit.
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

}  // namespace
}  // namespace tiravelon::platform
