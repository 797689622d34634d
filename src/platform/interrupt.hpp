#pragma once
// The signals that end a process by default (Ctrl C, SIGTERM, a hang-up, Ctrl \ ) turned into a
// request to stop, for work that leaves things behind when the process dies under it (a
// comparison's temporary folder). While a scope lives, the first such signal is only recorded:
// the work polls it, stops, cleans up and the process ends with the conventional status 128 +
// the signal's number. A second signal ends the process at once.

namespace tiravelon::platform {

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
