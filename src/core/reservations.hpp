#pragma once
// Shares one bound on bytes among the threads of a process: each task reserves before it starts,
// and waits while the reservations in flight would pass the bound; a task may grow what it holds
// only where the bytes fit at once, never by waiting. A task that reserves once and releases once
// costs two atomic operations; a mutex and a condition variable come in only when someone has to
// wait.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tiravelon {

class Reservations {
 public:
  /// Reservations of at most `bound` bytes together; a reservation larger than the bound is
  /// granted when it is alone in flight.
  explicit Reservations(uint64_t bound) : bound_(bound) {}
  Reservations(const Reservations&) = delete;
  Reservations& operator=(const Reservations&) = delete;

  /// A reservation held; released when it is destroyed.
  class Held {
   public:
    Held() = default;
    Held(Held&& other) noexcept : owner_(other.owner_), bytes_(other.bytes_) { other.owner_ = nullptr; }
    Held& operator=(Held&& other) noexcept;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { release(); }
    /// Gives the bytes back now.
    void release();

   private:
    friend class Reservations;
    Held(Reservations* owner, uint64_t bytes) : owner_(owner), bytes_(bytes) {}
    Reservations* owner_ = nullptr;
    uint64_t bytes_ = 0;
  };

  /// Reserves `bytes`, waiting until they fit beside the reservations in flight (or until none
  /// is in flight). Reservations that had to wait are granted in the order they asked.
  Held reserve(uint64_t bytes);

  /// Adds `bytes` to `held` when they fit now and nobody waits for a reservation; never waits,
  /// so a task that holds memory while it grows cannot keep the others from it for ever.
  bool try_grow(Held& held, uint64_t bytes);

  uint64_t bound() const { return bound_; }
  /// The bytes reserved now.
  uint64_t in_flight() const { return in_flight_.load(); }
  /// The most bytes ever reserved at once.
  uint64_t peak() const { return peak_.load(); }

 private:
  // Adds `bytes` to the reservations in flight when they fit; false otherwise.
  bool try_add(uint64_t bytes);
  void give_back(uint64_t bytes);

  const uint64_t bound_;
  std::atomic<uint64_t> in_flight_{0};
  std::atomic<uint64_t> peak_{0};
  std::atomic<uint64_t> waiting_{0};  // reservations queued on the mutex, which newcomers join
  std::mutex mutex_;
  std::condition_variable freed_;
  uint64_t next_ticket_ = 0;  // under mutex_: the place in the queue of the next to wait
  uint64_t serving_ = 0;      // under mutex_: the place of the waiter whose turn it is
};

}  // namespace tiravelon
