#include "platform/interrupt.hpp"

#include <semaphore.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace tiravelon::platform {

namespace {

// Written by the handler: only lock-free atomics and a semaphore's post may be touched there.
std::atomic<int> CAUGHT{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Raised by each scope as it begins and ends, so that a waiter tells its own scope from a later one.
std::atomic<unsigned> SCOPE{0};
std::atomic<bool> LIVING{false};

// Posted on each signal caught and at each scope's end; a waiter looks again at the state
// above every time it wakes, so that a post left over from an earlier scope only costs it one
// more look. Made once and never destroyed: a waiter may outlive any scope.
sem_t& wake() {
  static sem_t semaphore;
  static const bool made = ::sem_init(&semaphore, 0, 0) == 0;
  (void)made;
  return semaphore;
}

// Ctrl C, a kill, a terminal that closes (or an ssh session that drops) and Ctrl \.
constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction SAVED[std::size(SIGNALS)];

void record(int number) {
  const int saved_errno = errno;
  int none = 0;
  CAUGHT.compare_exchange_strong(none, number);
  // From now on each of them has its default action again: a second one ends a clean-up that
  // takes too long. sigaction and sem_post may be called from a handler.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int s : SIGNALS) ::sigaction(s, &fallback, nullptr);
  ::sem_post(&wake());
  errno = saved_errno;
}

}  // namespace

InterruptScope::InterruptScope() {
  (void)wake();  // made before any handler can post it
  CAUGHT.store(0);
  SCOPE.fetch_add(1);
  LIVING.store(true);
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
  LIVING.store(false);
  SCOPE.fetch_add(1);
  CAUGHT.store(0);
  ::sem_post(&wake());
}

int InterruptScope::signal() const { return CAUGHT.load(); }

bool interrupted() { return CAUGHT.load(std::memory_order_relaxed) != 0; }

int wait_for_interrupt() {
  const unsigned scope = SCOPE.load();
  while (true) {
    if (!LIVING.load() || SCOPE.load() != scope) return 0;
    if (const int caught = CAUGHT.load(); caught != 0) return caught;
    // Interrupted by a signal (this one's own handler, on this thread) or woken: look again.
    (void)::sem_wait(&wake());
  }
}

int stopped_status(int number) { return 128 + number; }

StopDeadline::StopDeadline(std::chrono::milliseconds grace, std::function<void()> last)
    : thread_([this, grace, last = std::move(last)] { watch(grace, last); }) {}

StopDeadline::~StopDeadline() {
  {
    const std::scoped_lock held(lock_);
    ending_ = true;
  }
  ended_.notify_all();
  // The watcher may sleep on the semaphore: posts until it has seen the end. A post left over
  // only costs a later waiter one more look.
  while (!finished_.load()) {
    ::sem_post(&wake());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  thread_.join();
}

void StopDeadline::watch(std::chrono::milliseconds grace, const std::function<void()>& last) {
  int caught = 0;
  while (true) {
    {
      const std::scoped_lock held(lock_);
      if (ending_) break;
    }
    caught = CAUGHT.load();
    if (caught != 0 || !LIVING.load()) break;
    (void)::sem_wait(&wake());
  }
  if (caught != 0) {
    std::unique_lock held(lock_);
    if (!ended_.wait_for(held, grace, [&] { return ending_; })) {
      held.unlock();
      last();
      std::fflush(nullptr);
      std::_Exit(stopped_status(caught));
    }
  }
  finished_.store(true);
}

}  // namespace tiravelon::platform
