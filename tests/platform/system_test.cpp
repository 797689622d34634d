#include "platform/system.hpp"

#include <gtest/gtest.h>

namespace tiravelon::platform {
namespace {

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

}  // namespace
}  // namespace tiravelon::platform
