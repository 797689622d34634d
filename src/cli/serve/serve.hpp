#pragma once
// The local server of `tiravelon serve`: it scans the target, listens on the loopback
// interface, opens the browser on its page and serves the web interface, its JSON routes and
// its event stream, one thread per connection, at most 64 at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cli/serve/routes.hpp"
#include "cli/serve/state.hpp"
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
};

/// A started server, listening but not yet accepting.
struct Server {
  Handle state;
  platform::Listener listener;
  std::string address;  ///< the viewer's address, "http://127.0.0.1:{port}/"
  Tuning tuning;
};

/// Everything `run` does before accepting: the state created, the target scanned and installed,
/// the listener bound, the address printed. Fails on a scan error and on a busy port ("port {}
/// indisponible (essayez --port)" above the system's error).
Result<Server> start(const Options& options);

/// Accepts connections until the listener is stopped, each served on its own thread; beyond 64
/// live connection threads, or when no thread can be started, a connection gets 503 "trop de
/// connexions" at once and is closed.
void accept_loop(Server& server);

/// `start`, the browser opened in mode 1, then `accept_loop`; returns only with an error.
Result<void> run(const Options& options);

/// The `serve` subcommand: the target made canonical ("cible introuvable : {}" above the
/// system's error when it cannot be), then `run` in mode 1 when `open`, else 0.
Result<void> serve(const std::filesystem::path& target, uint16_t port, bool open);

}  // namespace tiravelon::serve
