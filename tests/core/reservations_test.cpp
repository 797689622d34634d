// Reservations under one bound: those that would pass it together take turns, one larger than
// the bound is granted alone, and every byte comes back.
#include "core/reservations.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tiravelon {
namespace {

struct Turns {
  int most_together = 0;       // the most holders seen at once
  bool over_bound = false;     // whether a holder saw more in flight than the bound allows
  bool large_shared = false;   // whether a reservation past the bound saw another beside it
};

// One thread per size, each reserving its size again and again and counting the holders beside
// it while it holds.
Turns take_turns(Reservations& reservations, const std::vector<uint64_t>& sizes) {
  std::atomic<int> holding{0};
  std::atomic<int> most{0};
  std::atomic<bool> over{false};
  std::atomic<bool> shared{false};
  std::vector<std::thread> threads;
  for (uint64_t bytes : sizes) {
    threads.emplace_back([&, bytes] {
      for (int round = 0; round < 200; ++round) {
        Reservations::Held held = reservations.reserve(bytes);
        const int now = holding.fetch_add(1) + 1;
        int seen = most.load();
        while (seen < now && !most.compare_exchange_weak(seen, now)) {
        }
        const uint64_t in_flight = reservations.in_flight();
        if (in_flight > std::max(reservations.bound(), bytes)) over = true;
        if (bytes > reservations.bound() && in_flight != bytes) shared = true;
        std::this_thread::yield();
        holding.fetch_sub(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  return Turns{most.load(), over.load(), shared.load()};
}

TEST(Reservations, ThoseThatPassTheBoundTogetherTakeTurns) {
  struct Case {
    const char* what;
    std::vector<uint64_t> sizes;
    bool one_at_a_time;
  } cases[] = {
      {"two never fit together", {60, 60, 60, 60, 60, 60}, true},
      {"a share past the bound runs alone", {250, 10, 10, 10, 10, 250}, false},
      {"small ones fit several at once", {20, 20, 20, 20, 20, 20, 20, 20}, false},
  };
  for (const Case& c : cases) {
    Reservations reservations(100);
    const Turns turns = take_turns(reservations, c.sizes);
    EXPECT_FALSE(turns.over_bound) << c.what;
    EXPECT_FALSE(turns.large_shared) << c.what;
    if (c.one_at_a_time) EXPECT_EQ(turns.most_together, 1) << c.what;
    EXPECT_LE(reservations.peak(), std::max<uint64_t>(100, *std::max_element(c.sizes.begin(), c.sizes.end())))
        << c.what;
    EXPECT_EQ(reservations.in_flight(), 0u) << c.what;
  }
}

TEST(Reservations, AHeldReservationIsGivenBackOnceWhereverItMoves) {
  Reservations reservations(100);
  Reservations::Held a = reservations.reserve(30);
  Reservations::Held b = std::move(a);
  EXPECT_EQ(reservations.in_flight(), 30u);
  a = reservations.reserve(50);
  EXPECT_EQ(reservations.in_flight(), 80u);
  a = std::move(b);  // the 50 go back, the 30 move
  EXPECT_EQ(reservations.in_flight(), 30u);
  a.release();
  a.release();
  EXPECT_EQ(reservations.in_flight(), 0u);
  // With nothing in flight, a reservation past the bound is granted at once.
  { Reservations::Held large = reservations.reserve(1000); EXPECT_EQ(reservations.in_flight(), 1000u); }
  EXPECT_EQ(reservations.in_flight(), 0u);
  EXPECT_EQ(reservations.peak(), 1000u);
}

}  // namespace
}  // namespace tiravelon
