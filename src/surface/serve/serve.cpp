#include "surface/serve/serve.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "surface/app/window.hpp"
#include "surface/serve/driven.hpp"
#include "surface/serve/http.hpp"
#include "surface/serve/lang.hpp"
#include "surface/serve/scan.hpp"
#include "surface/serve/session.hpp"
#include "surface/serve/watch.hpp"
#include "core/i18n.hpp"
#include "platform/interrupt.hpp"
#include "platform/system.hpp"
#include "platform/temp_folder.hpp"

namespace tiravelon::serve {

namespace {

void say(const std::string& line) {
  std::fputs(("tiravelon: " + line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

/// Answers 503 to a connection that gets no thread, and closes it.
void too_many(platform::Connection& connection) {
  connection.set_write_timeout(std::chrono::seconds(1));
  (void)respond(connection, "503 Service Unavailable", "text/plain", "trop de connexions");
}

/// Takes one of the connection slots. A client that reconnects as soon as it has read a whole
/// answer may arrive a moment before the thread that wrote it has given its slot back, so a
/// full count is looked at again for about a millisecond before the connection is refused.
bool take_connection_slot() {
  for (int attempt = 0;; ++attempt) {
    size_t now = CONNECTIONS.load();
    while (now < CONNECTION_LIMIT) {
      if (CONNECTIONS.compare_exchange_weak(now, now + 1)) return true;
    }
    if (attempt == 5) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

/// Ends the process on the first stop signal that the command's interrupt scope catches (Ctrl C,
/// SIGTERM, a hang-up, Ctrl \): the comparisons running see it, stop and remove their temporary
/// folders, and once the last is gone (or removed here, from under a comparison stuck where it
/// never polls) the process ends with the status of a handled stop. Its threads end with it, as
/// they would under the signal itself. Without a scope it does nothing.
Result<void> stop_on_signal() {
  try {
    std::thread([] {
      const int caught = platform::wait_for_interrupt();
      if (caught == 0) return;
      platform::TempFolder::end_all(platform::STOP_GRACE);
      std::fflush(nullptr);
      std::_Exit(platform::stopped_status(caught));
    }).detach();
  } catch (const std::system_error& e) {
    return fail("{}", e.what());
  }
  return {};
}

}  // namespace

Result<Server> start(const Options& options) {
  APP_MODE.store(options.mode == 2);
  Handle state = make_state();
  emit(state, "info", trf("{} {} démarré", product_name(), version_text()));

  // The port is taken before the first scan, so that a busy one fails at once rather than after
  // the whole scan; connections made meanwhile wait in the listener's queue until the map is
  // ready and the accept loop starts.
  auto bound = platform::Listener::bind_loopback(options.port);
  // The window finds its server wherever it listens.
  auto listener = !bound && options.mode == 2 ? platform::Listener::bind_loopback(0) : std::move(bound);
  if (!listener && options.mode == 2) return std::unexpected(std::move(listener.error()));
  if (!listener) {
    return std::unexpected(std::move(listener.error()).context(trf("port {} indisponible (essayez --port)", options.port)));
  }

  if (options.target && options.mode != 2) {
    auto scanned = rescan_observed(*options.target, discover::Observer::silent());
    if (!scanned) return std::unexpected(std::move(scanned.error()));
    say(scanned->loaded.summary);
    std::string line = scanned->loaded.summary;
    // A folder that cannot be watched is still served; its map is then refreshed by hand.
    auto watcher = watch(*options.target, {}, state, 1);
    {
      auto guard = state->lock();
      install_map(*guard, *options.target, std::move(scanned->loaded), 1, watcher ? *watcher : nullptr);
    }
    emit(state, "done", trf("Analyse initiale : {}", line));
    if (!watcher) report_watch_failure(state, watcher.error());
  }

  uint16_t port = listener->port();
  if (options.on_ready) options.on_ready(port);
  std::string address = fmt::format("http://127.0.0.1:{}/", port);
  say(fmt::format("carte servie sur {} (Ctrl C pour arrêter)", address));
  return Server{std::move(state), std::move(*listener), std::move(address), options.tuning};
}

void accept_loop(Server& server) {
  const uint16_t port = server.listener.port();
  auto tuning = std::make_shared<const Tuning>(server.tuning);
  auto start_thread = server.start_thread;
  if (!start_thread) start_thread = [](std::function<void()> body) { std::thread(std::move(body)).detach(); };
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
    if (!take_connection_slot()) {
      too_many(*connection);
      continue;
    }
    try {
      start_thread([connection, state = server.state, port, tuning]() mutable {
        try {
          (void)handle(*connection, state, port, *tuning);
        } catch (...) {
          // A failed request ends its own connection only.
        }
        // Given back before the close, so that a client that reconnects as soon as it sees the
        // close finds the slot free.
        CONNECTIONS.fetch_sub(1);
        connection.reset();
      });
    } catch (const std::system_error&) {
      CONNECTIONS.fetch_sub(1);
      too_many(*connection);
    }
  }
}

void wait_until_idle(const IdleLimits& limits) {
  using clock = std::chrono::steady_clock;
  auto last_seen = clock::now();
  auto grace = limits.first;
  while (true) {
    std::this_thread::sleep_for(limits.tick);
    if (STREAMS.load() != 0) {
      grace = limits.after;
      last_seen = clock::now();
      continue;
    }
    auto idle = std::chrono::duration_cast<std::chrono::seconds>(clock::now() - last_seen);
    if (idle >= std::chrono::duration_cast<std::chrono::seconds>(grace)) return;
  }
}

void exit_when_closed(const std::function<void()>& on_exit) {
  wait_until_idle();
  if (on_exit) on_exit();
  std::exit(0);
}

Result<void> show_window(Server& server, const std::optional<std::filesystem::path>& target) {
  if (target) {
    if (auto started = start_scan(server.state, platform::to_utf8(*target), std::nullopt); !started) {
      say(started.error().message);
    }
  }
  return app::open_window(server.address);
}

Result<void> run(const Options& options) {
  // Watched from the start: a stop during the first scan ends the server as promptly.
  if (auto watched = stop_on_signal(); !watched) return watched;
  auto server = start(options);
  if (!server) return std::unexpected(std::move(server.error()));
  if (options.mode == 1) open_browser(server->address);
  if (options.mode == 2) {
    if (auto shown = show_window(*server, options.target); !shown) return shown;
    try {
      std::thread([on_exit = options.on_exit] { exit_when_closed(on_exit); }).detach();
    } catch (const std::system_error& e) {
      return fail("{}", e.what());
    }
  }
  accept_loop(*server);
  return {};
}

Result<void> serve(const std::filesystem::path& target, uint16_t port, bool open) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(target, ec);
  if (ec) {
    return std::unexpected(Error(ec.message()).context(trf("cible introuvable : {}", platform::to_utf8(target))));
  }
  Options options;
  options.target = std::move(canonical);
  options.port = port;
  options.mode = open ? 1 : 0;
  // The desktop window is reached through the environment; the command line stays as it is.
  if (const char* window = std::getenv("TIRAVELON_WINDOW"); window != nullptr && std::string_view(window) == "1") {
    options.mode = 2;
  }
  return run(options);
}

}  // namespace tiravelon::serve
