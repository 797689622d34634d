#pragma once
// Serving one connection: the request read and checked, the slots of costly routes taken, the
// route of the table run, the answer written. Every GET path outside the table is looked up
// among the embedded files of the web interface.

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "surface/serve/http.hpp"
#include "surface/serve/state.hpp"
#include "core/error.hpp"
#include "platform/socket.hpp"

namespace tiravelon::serve {

/// The times a server runs by; tests shorten them.
struct Tuning {
  std::chrono::milliseconds ping{4000};           ///< idle time after which a stream gets a ping
  std::chrono::milliseconds read_timeout{10000};  ///< most time to read one whole request
  std::chrono::milliseconds write_timeout{10000};  ///< most time one write may wait for room
};

/// What a route is handed: the connection to answer on, the request, the state.
struct Call {
  platform::Connection& connection;
  const Request& request;
  const Handle& state;
  const Tuning& tuning;
};

/// A route's body: answers on the call's connection; a write error is returned.
using RouteFn = Result<void> (*)(Call& call);

/// One row of the route table.
struct Route {
  std::string_view method;  ///< "GET" or "POST"
  std::string_view path;    ///< compared exactly
  RouteFn run;
};

/// The route table.
std::span<const Route> routes();

/// Serves one request on `connection` for the server bound to `port`. A write error ends the
/// connection and is returned (the caller drops it); the caller closes the connection.
Result<void> handle(platform::Connection& connection, const Handle& state, uint16_t port,
                    const Tuning& tuning = {});

/// The page answered for "/" by a program built without the web interface.
inline constexpr std::string_view FALLBACK_PAGE =
    "<!doctype html><meta charset=utf-8><title>Tiravelon</title><body style=\"font:15px system-ui;"
    "padding:40px\"><h1>Viewer non embarqué</h1><p>Ce binaire a été compilé sans <code>viewer/dist</code>. "
    "Le graphe reste disponible sur <a href=\"/api/graph\">/api/graph</a>.</p>";

}  // namespace tiravelon::serve
