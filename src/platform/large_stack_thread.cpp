/*
 * Runs a function on a pthread whose stack size the caller chooses. The constructor places the
 * body in a heap-allocated State and hands the new thread a raw pointer to it, through which the
 * thread leaves any exception behind. The destructor and move assignment both join first, so the
 * State outlives the thread that uses it.
 */
#include "platform/large_stack_thread.hpp"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace tiravelon::platform {

struct LargeStackThread::State {
  std::function<void()> body;
  std::exception_ptr error;
  pthread_t thread{};
  bool joinable = false;
  size_t stack_size = 0;
};

namespace {

void* run(void* arg) {
  auto* state = static_cast<LargeStackThread::State*>(arg);
  try {
    state->body();
  } catch (...) {
    // An exception that left a thread's start function would end the process, so it is kept here
    // for whoever joins.
    state->error = std::current_exception();
  }
  return nullptr;
}

size_t round_to_pages(size_t bytes) {
  long page = ::sysconf(_SC_PAGESIZE);
  size_t p = page > 0 ? static_cast<size_t>(page) : 4096;
  // Rounds up: with 4096-byte pages, 5000 becomes (5000 + 4095) / 4096 = 2 pages, or 8192 bytes.
  return (bytes + p - 1) / p * p;
}

// Starts the thread with a stack of `bytes`; 0 asks for the system's default. Returns the
// pthread error number.
int start(LargeStackThread::State& state, size_t bytes) {
  pthread_attr_t attr;
  if (int err = ::pthread_attr_init(&attr)) return err;
  int err = 0;
  if (bytes != 0) err = ::pthread_attr_setstacksize(&attr, bytes);
  if (err == 0) err = ::pthread_create(&state.thread, &attr, &run, &state);
  if (err == 0) {
    size_t got = 0;
    pthread_attr_t actual;
    // The handle stays valid even if the body has already returned, since nobody has joined the
    // thread yet.
    if (::pthread_getattr_np(state.thread, &actual) == 0) {
      ::pthread_attr_getstacksize(&actual, &got);
      ::pthread_attr_destroy(&actual);
    }
    state.stack_size = got != 0 ? got : bytes;
  }
  ::pthread_attr_destroy(&attr);
  return err;
}

}  // namespace

LargeStackThread::LargeStackThread(std::function<void()> body, size_t stack_size)
    : state_(std::make_unique<State>()) {
  state_->body = std::move(body);
  size_t bytes = round_to_pages(std::max<size_t>(stack_size, static_cast<size_t>(PTHREAD_STACK_MIN)));
  int err = start(*state_, bytes);
  // A refused reservation (EAGAIN or ENOMEM under an address-space limit, EINVAL on a system
  // with a ceiling) still leaves the body to run on an ordinary stack.
  if (err != 0) err = start(*state_, 0);
  if (err != 0) throw std::system_error(err, std::generic_category(), "pthread_create");
  // Set only once a start has succeeded, so `join` never touches an unset handle.
  state_->joinable = true;
}

LargeStackThread::~LargeStackThread() { join(); }

LargeStackThread::LargeStackThread(LargeStackThread&& other) noexcept = default;

LargeStackThread& LargeStackThread::operator=(LargeStackThread&& other) noexcept {
  if (this != &other) {
    // The old thread still works on the old State, so it must end before that State is released.
    // The assignment therefore blocks until the old body returns.
    join();
    state_ = std::move(other.state_);
  }
  return *this;
}

void LargeStackThread::join() {
  if (!state_ || !state_->joinable) return;
  ::pthread_join(state_->thread, nullptr);
  state_->joinable = false;
}

bool LargeStackThread::joinable() const { return state_ && state_->joinable; }

size_t LargeStackThread::stack_size() const { return state_ ? state_->stack_size : 0; }

std::exception_ptr LargeStackThread::error() const { return state_ ? state_->error : nullptr; }

void run_on_large_stack(const std::function<void()>& body, size_t stack_size) {
  LargeStackThread thread(body, stack_size);
  thread.join();
  // The join orders the thread's write of the exception before this read.
  if (std::exception_ptr error = thread.error()) std::rethrow_exception(error);
}

}  // namespace tiravelon::platform
