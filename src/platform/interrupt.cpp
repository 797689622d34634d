#include "platform/interrupt.hpp"

#include <signal.h>

#include <atomic>
#include <iterator>

namespace tiravelon::platform {

namespace {

// Written by the handler: only a lock-free atomic may be touched there.
std::atomic<int> CAUGHT{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Ctrl C, a kill, a terminal that closes (or an ssh session that drops) and Ctrl \.
constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction SAVED[std::size(SIGNALS)];

void record(int number) {
  int none = 0;
  CAUGHT.compare_exchange_strong(none, number);
  // From now on each of them has its default action again: a second one ends a clean-up that
  // takes too long. sigaction may be called from a handler.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int s : SIGNALS) ::sigaction(s, &fallback, nullptr);
}

}  // namespace

InterruptScope::InterruptScope() {
  CAUGHT.store(0);
  struct sigaction action {};
  action.sa_handler = record;
  sigemptyset(&action.sa_mask);
  // Restarted calls keep the work's own reads and writes whole.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(SIGNALS); ++i) {
    ::sigaction(SIGNALS[i], nullptr, &SAVED[i]);
    // A signal the process was started to ignore (a job in the background of a script) stays
    // ignored.
    if (SAVED[i].sa_handler != SIG_IGN) ::sigaction(SIGNALS[i], &action, nullptr);
  }
}

InterruptScope::~InterruptScope() {
  for (size_t i = 0; i < std::size(SIGNALS); ++i) ::sigaction(SIGNALS[i], &SAVED[i], nullptr);
  CAUGHT.store(0);
}

int InterruptScope::signal() const { return CAUGHT.load(); }

bool interrupted() { return CAUGHT.load(std::memory_order_relaxed) != 0; }

}  // namespace tiravelon::platform
