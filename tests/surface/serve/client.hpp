#pragma once
// A live server on a free loopback port, served by its accept loop on a thread, and a small
// HTTP client over plain sockets that sends raw requests and reads whole answers.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "surface/serve/serve.hpp"
#include "core/text.hpp"
#include "platform/socket.hpp"

namespace tiravelon::serve::testing {

/// Short times, so that streams ping and slow clients time out quickly.
inline Tuning quick() {
  Tuning t;
  t.ping = std::chrono::milliseconds(150);
  t.read_timeout = std::chrono::milliseconds(400);
  t.write_timeout = std::chrono::milliseconds(2000);
  return t;
}

/// Waits until no connection thread of an earlier test is alive.
inline void settle() {
  for (int i = 0; i < 400 && CONNECTIONS.load() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(CONNECTIONS.load(), 0u);
}

/// A server over `state` accepting on its own thread until the end of the test.
class LiveServer {
 public:
  explicit LiveServer(Handle state = make_state(), Tuning tuning = quick(),
                      std::function<void(std::function<void()>)> start_thread = {})
      : server_{std::move(state), std::move(platform::Listener::bind_loopback(0).value()), "", tuning,
                std::move(start_thread)},
        loop_([this] { accept_loop(server_); }) {}
  ~LiveServer() {
    server_.listener.stop();
    loop_.join();
  }
  uint16_t port() const { return server_.listener.port(); }
  const Handle& state() const { return server_.state; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }

 private:
  Server server_;
  std::thread loop_;
};

/// One answer as read from the wire.
struct Reply {
  int status = 0;
  std::string head;  ///< the status line and headers, as sent
  std::string body;
  std::string header(const std::string& name) const {
    for (std::string_view line : split(head, '\n')) {
      if (line.size() > name.size() + 1 && ascii_lower(line.substr(0, name.size())) == ascii_lower(name) &&
          line[name.size()] == ':') {
        std::string_view v = line.substr(name.size() + 1);
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        while (!v.empty() && v.back() == '\r') v.remove_suffix(1);
        return std::string(v);
      }
    }
    return {};
  }
};

inline Reply parse_reply(const std::string& raw) {
  Reply r;
  size_t end = raw.find("\r\n\r\n");
  r.head = raw.substr(0, end == std::string::npos ? raw.size() : end + 2);
  r.body = end == std::string::npos ? std::string() : raw.substr(end + 4);
  if (raw.starts_with("HTTP/1.1 ") && raw.size() >= 12) r.status = std::stoi(raw.substr(9, 3));
  return r;
}

/// Reads until the server closes (or `wait` passes without a byte).
inline std::string read_all(platform::Connection& c, std::chrono::milliseconds wait = std::chrono::seconds(5)) {
  c.set_read_timeout(wait);
  std::string out;
  char buf[65536];
  while (true) {
    auto got = c.read(buf, sizeof buf);
    if (!got || *got == 0) break;
    out.append(buf, *got);
  }
  return out;
}

/// Sends `raw` as it is and reads the whole answer.
inline Reply exchange(uint16_t port, const std::string& raw) {
  auto c = platform::Connection::connect_loopback(port);
  EXPECT_TRUE(c.has_value());
  if (!c) return {};
  EXPECT_TRUE(c->write(raw).has_value());
  return parse_reply(read_all(*c));
}

/// A request with this server's Host header, and an Origin header when `origin` is not empty.
inline std::string request(const LiveServer& s, const std::string& method, const std::string& target,
                           const std::string& body = "", bool origin = true) {
  std::string raw = method + " " + target + " HTTP/1.1\r\nHost: " + s.host() + "\r\n";
  if (origin && method == "POST") raw += "Origin: http://" + s.host() + "\r\n";
  if (!body.empty()) raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return raw + "\r\n" + body;
}

inline Reply get(const LiveServer& s, const std::string& target) { return exchange(s.port(), request(s, "GET", target)); }
inline Reply post(const LiveServer& s, const std::string& target, const std::string& body = "") {
  return exchange(s.port(), request(s, "POST", target, body));
}

/// Reads from an open stream until `needle` has arrived (or `wait` passes); returns all read.
inline std::string read_until(platform::Connection& c, std::string& seen, const std::string& needle,
                              std::chrono::milliseconds wait = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + wait;
  char buf[4096];
  while (seen.find(needle) == std::string::npos && std::chrono::steady_clock::now() < end) {
    c.set_read_timeout(std::chrono::milliseconds(50));
    auto got = c.read(buf, sizeof buf);
    if (got && *got == 0) break;
    if (got) seen.append(buf, *got);
  }
  return seen;
}

/// Opens an event stream and reads past its head.
inline platform::Connection open_stream(const LiveServer& s, std::string& seen) {
  auto c = platform::Connection::connect_loopback(s.port());
  EXPECT_TRUE(c);
  EXPECT_TRUE(c->write(request(s, "GET", "/api/events")));
  read_until(*c, seen, ": tiravelon\n\n");
  return std::move(*c);
}

/// Waits up to 30 seconds until the log holds an entry whose message starts with `prefix`.
inline bool wait_for_log(const Handle& state, const std::string& prefix) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    {
      auto guard = state->lock();
      for (const auto& [seq, entry] : guard->log) {
        if (nlohmann::json::parse(entry)["message"].get<std::string>().starts_with(prefix)) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace tiravelon::serve::testing
