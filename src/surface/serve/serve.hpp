#pragma once
// The local server of `tiravelon serve`: it scans the target, listens on the loopback
// interface, opens the browser on its page and serves the web interface, its JSON routes and
// its event stream, one thread per connection, at most 64 at once.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "surface/serve/routes.hpp"
#include "surface/serve/state.hpp"
#include "core/error.hpp"
#include "platform/socket.hpp"

namespace tiravelon::serve {

/// How `run` starts a server.
struct Options {
  std::optional<std::filesystem::path> target;  ///< canonical folder to show; none: start empty
  std::function<void(uint16_t)> on_ready;       ///< called once with the port actually bound
  uint16_t port = 7457;
  uint8_t mode = 1;  ///< 0 serve only, 1 serve and open the browser, 2 behind the desktop window
  Tuning tuning;
  std::function<void()> on_exit;  ///< called by the window mode's idle watchdog before the process ends
};

/// How long the window mode waits for its page: for the first event stream, then after the
/// last one closed, and how often it looks.
struct IdleLimits {
  std::chrono::milliseconds first{60000};
  std::chrono::milliseconds after{8000};
  std::chrono::milliseconds tick{500};
};

/// A started server, listening but not yet accepting.
struct Server {
  Handle state;
  platform::Listener listener;
  std::string address;  ///< the viewer's address, "http://127.0.0.1:{port}/"
  Tuning tuning;
  /// Starts a connection's thread, detached; throws `std::system_error` when the system has no
  /// thread to give. Empty: a `std::thread`. Tests replace it to see a refusal.
  std::function<void(std::function<void()>)> start_thread = {};
};

/// Everything `run` does before accepting: the state created, the listener bound, the target
/// scanned and installed, the address printed. Fails on a busy port ("port {} indisponible
/// (essayez --port)" above the system's error), before any scan, and on a scan error.
Result<Server> start(const Options& options);

/// Accepts connections until the listener is stopped, each served on its own thread; beyond 64
/// live connection threads, or when no thread can be started, a connection gets 503 "trop de
/// connexions" at once and is closed.
void accept_loop(Server& server);

/// Returns once no event stream has been open for the grace period: `limits.first` until a
/// stream has opened, `limits.after` from then on (whole seconds counted, looked at each tick).
void wait_until_idle(const IdleLimits& limits = {});

/// The window mode's watchdog: `wait_until_idle`, `on_exit`, then the process ends with status 0.
[[noreturn]] void exit_when_closed(const std::function<void()>& on_exit);

/// What the window mode does once it listens: the scan of the target started in the background,
/// then the window opened on the server's address.
Result<void> show_window(Server& server, const std::optional<std::filesystem::path>& target);

/// `start`, then the browser opened in mode 1, or the window with its watchdog in mode 2, then
/// `accept_loop`; returns only with an error.
Result<void> run(const Options& options);

/// The `serve` subcommand: the target made canonical ("cible introuvable : {}" above the
/// system's error when it cannot be), then `run` in mode 1 when `open`, else 0; with
/// TIRAVELON_WINDOW set to 1, in window mode.
Result<void> serve(const std::filesystem::path& target, uint16_t port, bool open);

}  // namespace tiravelon::serve
