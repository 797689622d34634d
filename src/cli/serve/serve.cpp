/*
 * Runs the server from a target folder to its connections. `serve` resolves the folder and calls
 * `run`, which calls `start` and then stays in `accept_loop`. The scan result is installed in the
 * shared state before the port is bound, so no client connects to a half-loaded map. Each
 * connection then gets a detached thread that shares the state, and an atomic counter bounds how
 * many live at once.
 */
#include "cli/serve/serve.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "cli/serve/http.hpp"
#include "cli/serve/lang.hpp"
#include "cli/serve/scan.hpp"
#include "cli/serve/session.hpp"
#include "core/i18n.hpp"
#include "platform/system.hpp"

namespace tiravelon::serve {

namespace {

void say(const std::string& line) {
  std::fputs(("tiravelon: " + line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

/// Answers 503 to a connection that gets no thread, and closes it.
void too_many(platform::Connection& connection) {
  // This runs on the accepting thread, so a client that does not read must not hold up the others
  // for long.
  connection.set_write_timeout(std::chrono::seconds(1));
  (void)respond(connection, "503 Service Unavailable", "text/plain", "trop de connexions");
}

}  // namespace

Result<Server> start(const Options& options) {
  APP_MODE.store(options.mode == 2);
  if (options.mode == 2) return fail("le mode fenêtre n'est pas encore disponible");
  Handle state = make_state();
  emit(state, "info", trf("{} {} démarré", product_name(), version_text()));

  if (options.target) {
    auto scanned = rescan_observed(*options.target, discover::Observer::silent());
    if (!scanned) return std::unexpected(std::move(scanned.error()));
    say(scanned->loaded.summary);
    // Copied now because `loaded` is moved into the state below, and the text is needed again
    // afterwards.
    std::string line = scanned->loaded.summary;
    {
      // Target, map, `ready` and `generation` change under one lock, so whoever takes it next sees
      // all of them or none.
      auto guard = state->lock();
      guard->target = *options.target;
      install(*guard, std::move(scanned->loaded));
      guard->ready = true;
      guard->generation = 1;
    }
    emit(state, "done", trf("Analyse initiale : {}", line));
  }

  auto listener = platform::Listener::bind_loopback(options.port);
  if (!listener) {
    return std::unexpected(std::move(listener.error()).context(trf("port {} indisponible (essayez --port)", options.port)));
  }
  // Read from the listener, before it is moved into the `Server`, so the callback and the address
  // carry the port really bound.
  uint16_t port = listener->port();
  if (options.on_ready) options.on_ready(port);
  std::string address = fmt::format("http://127.0.0.1:{}/", port);
  say(fmt::format("carte servie sur {} (Ctrl C pour arrêter)", address));
  return Server{std::move(state), std::move(*listener), std::move(address), options.tuning};
}

void accept_loop(Server& server) {
  const uint16_t port = server.listener.port();
  // Shared ownership, since detached threads may still use it after this function has returned.
  auto tuning = std::make_shared<const Tuning>(server.tuning);
  while (true) {
    bool stopped = false;
    auto accepted = server.listener.accept(&stopped);
    if (!accepted) {
      if (stopped) return;
      // Out of descriptors or memory: give the live connections a moment to end.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    auto connection = std::make_shared<platform::Connection>(std::move(*accepted));
    size_t now = CONNECTIONS.load();
    bool taken = false;
    // A failed exchange reloads `now`, so the limit is tested again against the current count
    // before each try. The slot is taken before the thread exists.
    while (now < CONNECTION_LIMIT && !(taken = CONNECTIONS.compare_exchange_weak(now, now + 1))) {
    }
    if (!taken) {
      too_many(*connection);
      continue;
    }
    try {
      // The connection is captured by copying the pointer, so the loop still holds it for the 503
      // if no thread starts.
      std::thread([connection, state = server.state, port, tuning]() mutable {
        // An exception leaving a thread's function would end the whole process.
        try {
          (void)handle(*connection, state, port, *tuning);
        } catch (...) {
          // A failed request ends its own connection only.
        }
        // Given back before the close, so that a client that reconnects as soon as it sees the
        // close finds the slot free.
        CONNECTIONS.fetch_sub(1);
        connection.reset();
      }).detach();
    } catch (const std::system_error&) {
      // The thread never ran, so its slot is given back here.
      CONNECTIONS.fetch_sub(1);
      too_many(*connection);
    }
  }
}

Result<void> run(const Options& options) {
  auto server = start(options);
  if (!server) return std::unexpected(std::move(server.error()));
  // The port is already listening, so the browser's first connection can wait until the loop
  // accepts it.
  if (options.mode == 1) open_browser(server->address);
  accept_loop(*server);
  return {};
}

Result<void> serve(const std::filesystem::path& target, uint16_t port, bool open) {
  std::error_code ec;
  // This overload reports a missing folder through `ec` instead of throwing.
  std::filesystem::path canonical = std::filesystem::canonical(target, ec);
  if (ec) {
    return std::unexpected(Error(ec.message()).context(trf("cible introuvable : {}", platform::to_utf8(target))));
  }
  Options options;
  options.target = std::move(canonical);
  options.port = port;
  options.mode = open ? 1 : 0;
  return run(options);
}

}  // namespace tiravelon::serve
