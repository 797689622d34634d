#pragma once
// The signals that end a process by default (Ctrl C, SIGTERM, a hang-up, Ctrl \ ) turned into a
// request to stop, for work that leaves things behind when the process dies under it (a
// comparison's temporary folder). While a scope lives, the first such signal is only recorded:
// the work polls it, stops, cleans up and the process ends with the conventional status 128 +
// the signal's number. A second signal ends the process at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tiravelon::platform {

/// How long the work of a process that caught a stop signal is given to stop by itself, before
/// what it left behind is removed under it and the process ends.
inline constexpr std::chrono::milliseconds STOP_GRACE{1000};

class InterruptScope {
 public:
  /// Forgets any signal an earlier scope caught and catches SIGINT, SIGTERM, SIGHUP and SIGQUIT
  /// from now on. One scope at a time in a process.
  InterruptScope();
  /// Gives the four signals back the actions they had before, and wakes `wait_for_interrupt`.
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

  /// The number of the first signal caught since the scope began, or 0.
  int signal() const;
};

/// A bound on the stop of work that may be stuck where it never polls the request to stop (a
/// read that never returns). Made while a scope lives and ended before it, it watches the scope
/// on a thread of its own: when the scope catches a signal and this guard still lives `grace`
/// later, `last` runs (it removes what the stuck work would leave behind) and the process ends
/// at once with the status of a handled stop. No thread may wait in `wait_for_interrupt` while
/// it lives.
class StopDeadline {
 public:
  StopDeadline(std::chrono::milliseconds grace, std::function<void()> last);
  ~StopDeadline();
  StopDeadline(const StopDeadline&) = delete;
  StopDeadline& operator=(const StopDeadline&) = delete;

 private:
  void watch(std::chrono::milliseconds grace, const std::function<void()>& last);

  std::mutex lock_;
  std::condition_variable ended_;
  bool ending_ = false;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

/// Whether the living scope has caught a signal; false with no scope. Any thread may poll it.
bool interrupted();

/// Blocks until the living scope catches a signal and returns its number; 0 at once when no
/// scope lives, or as soon as the scope ends without a signal. For a thread that stops a
/// process which never polls (a server waiting for connections).
int wait_for_interrupt();

/// The status of a process that stopped on the signal `number` after cleaning up: the shells'
/// 128 + the number.
int stopped_status(int number);

}  // namespace tiravelon::platform
