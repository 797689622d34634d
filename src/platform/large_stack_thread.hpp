#pragma once
// A thread with a large stack, for code that recurses in a library we do not own (the TOML
// reader, the syntax-tree runtime's release of its parse stack) as deep as its input nests.
// The stack is address space reserved at thread start; the system commits its pages only as the
// recursion reaches them, so a thread that stays shallow costs what an ordinary one does.

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace tiravelon::platform {

/// The stack size of a `LargeStackThread` unless its maker asks for another: 256 MiB.
inline constexpr size_t LARGE_STACK_SIZE = size_t{256} << 20;

/// A joinable thread running one function on a stack of a chosen size; joined on destruction,
/// as `std::jthread` is. When the system refuses a stack of that size (address space limits),
/// the thread gets the system's default stack instead; when it refuses any thread, the
/// constructor throws `std::system_error`, as `std::thread`'s does.
class LargeStackThread {
 public:
  /// Starts `body` on a new thread whose stack holds `stack_size` bytes (rounded up to pages).
  explicit LargeStackThread(std::function<void()> body, size_t stack_size = LARGE_STACK_SIZE);
  /// Joins the thread when it is still joinable.
  ~LargeStackThread();
  LargeStackThread(LargeStackThread&& other) noexcept;
  LargeStackThread& operator=(LargeStackThread&& other) noexcept;
  LargeStackThread(const LargeStackThread&) = delete;
  LargeStackThread& operator=(const LargeStackThread&) = delete;

  /// Waits for the body to return; does nothing when already joined or moved from.
  void join();
  /// Whether the thread has been started and not joined yet.
  bool joinable() const;
  /// The stack size the thread got, in bytes: the one asked for, or else the system's default.
  size_t stack_size() const;
  /// What the body threw, or null; read it after `join`.
  std::exception_ptr error() const;

  /// The system's thread handle and what the body needs; defined in the source file only.
  struct State;

 private:
  std::unique_ptr<State> state_;  // at a fixed address for the thread's whole life
};

/// Runs `body` on a new `LargeStackThread` and waits for it; rethrows in the caller what the
/// body threw.
void run_on_large_stack(const std::function<void()>& body, size_t stack_size = LARGE_STACK_SIZE);

}  // namespace tiravelon::platform
