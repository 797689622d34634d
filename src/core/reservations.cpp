#include "core/reservations.hpp"

#include <utility>

namespace tiravelon {

Reservations::Held& Reservations::Held::operator=(Held&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
    bytes_ = other.bytes_;
  }
  return *this;
}

void Reservations::Held::release() {
  if (Reservations* owner = std::exchange(owner_, nullptr)) owner->give_back(bytes_);
}

bool Reservations::try_add(uint64_t bytes) {
  uint64_t now = in_flight_.load();
  do {
    if (now != 0 && (now > bound_ || bytes > bound_ - now)) return false;
  } while (!in_flight_.compare_exchange_weak(now, now + bytes));
  const uint64_t reached = now + bytes;
  uint64_t peak = peak_.load();
  while (peak < reached && !peak_.compare_exchange_weak(peak, reached)) {
  }
  return true;
}

Reservations::Held Reservations::reserve(uint64_t bytes) {
  // Nobody queued and room enough: no lock at all. Once someone waits, newcomers queue behind
  // them, so that a large reservation is not kept waiting for ever by smaller ones.
  if (waiting_.load() == 0 && try_add(bytes)) return Held(this, bytes);
  std::unique_lock lock(mutex_);
  waiting_.fetch_add(1);
  const uint64_t ticket = next_ticket_++;
  freed_.wait(lock, [&] { return serving_ == ticket && try_add(bytes); });
  ++serving_;
  waiting_.fetch_sub(1);
  lock.unlock();
  // The next in the queue may fit beside this one.
  freed_.notify_all();
  return Held(this, bytes);
}

bool Reservations::try_grow(Held& held, uint64_t bytes) {
  if (held.owner_ != this || waiting_.load() != 0 || !try_add(bytes)) return false;
  held.bytes_ += bytes;
  return true;
}

void Reservations::give_back(uint64_t bytes) {
  in_flight_.fetch_sub(bytes);
  // The sequentially consistent order of this subtraction and the waiter's count (raised before
  // its test, under the mutex) means that either the waiter's test sees the bytes given back or
  // this load sees the waiter; taking the mutex then lets it reach its wait before the notice.
  if (waiting_.load() != 0) {
    { std::lock_guard lock(mutex_); }
    freed_.notify_all();
  }
}

}  // namespace tiravelon
