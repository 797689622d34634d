// The connection cap of a running local server, seen from outside: 64 event streams held open,
// a 65th connection answered 503 at once, and every slot given back once the streams close.
//
//   serve_load PORT
//
// Prints one line per check and exits with 1 when one fails.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.hpp"

namespace {

using tiravelon::platform::Connection;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string request(uint16_t port, const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

/// Sends one request and reads until the server closes; empty on any failure.
std::string fetch(uint16_t port, const std::string& path) {
  auto c = Connection::connect_loopback(port);
  if (!c || !c->write(request(port, path))) return {};
  c->set_read_timeout(std::chrono::seconds(10));
  std::string out;
  char buf[65536];
  while (auto n = c->read(buf, sizeof buf)) {
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

/// Opens an event stream and waits for its preamble.
bool open_stream(uint16_t port, std::vector<Connection>& streams) {
  auto c = Connection::connect_loopback(port);
  if (!c || !c->write(request(port, "/api/events"))) return false;
  c->set_read_timeout(std::chrono::seconds(10));
  std::string seen;
  char buf[4096];
  while (seen.find(": tiravelon\n\n") == std::string::npos) {
    auto n = c->read(buf, sizeof buf);
    if (!n || *n == 0) return false;
    seen.append(buf, *n);
  }
  if (!seen.starts_with("HTTP/1.1 200 OK")) return false;
  streams.push_back(std::move(*c));
  return true;
}

/// 64 clients at once each get their session: every slot is free.
bool all_slots_free(uint16_t port) {
  std::vector<std::thread> clients;
  std::vector<int> ok(64, 0);
  for (int i = 0; i < 64; ++i) {
    clients.emplace_back([&, i] { ok[i] = fetch(port, "/api/session").starts_with("HTTP/1.1 200 OK"); });
  }
  for (auto& t : clients) t.join();
  for (int v : ok) {
    if (!v) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: serve_load PORT\n");
    return 2;
  }
  const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
  bool failed = false;

  auto start = Clock::now();
  bool freed = false;
  while (ms_since(start) < 15000 && !(freed = all_slots_free(port))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::printf("64 concurrent sessions answered 200: %s (%.0f ms)\n", freed ? "yes" : "NO", ms_since(start));
  failed |= !freed;

  std::vector<Connection> streams;
  for (int i = 0; i < 64; ++i) {
    if (!open_stream(port, streams)) break;
  }
  std::printf("event streams held open: %zu of 64\n", streams.size());
  failed |= streams.size() != 64;

  start = Clock::now();
  std::string refused = fetch(port, "/api/session");
  double refused_ms = ms_since(start);
  bool is_503 = refused.starts_with("HTTP/1.1 503 Service Unavailable") && refused.ends_with("trop de connexions");
  std::printf("65th connection: %s in %.2f ms\n", is_503 ? "503 trop de connexions" : "NOT REFUSED", refused_ms);
  failed |= !is_503 || refused_ms > 1000;

  streams.clear();
  start = Clock::now();
  freed = false;
  while (ms_since(start) < 15000 && !(freed = all_slots_free(port))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::printf("slots given back after the streams closed: %s (%.0f ms)\n", freed ? "yes" : "NO", ms_since(start));
  failed |= !freed;
  return failed ? 1 : 0;
}
