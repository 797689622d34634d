#pragma once
// TCP on the loopback interface: a listener that accepts connections and the connection itself,
// with reads that may time out and writes that never raise SIGPIPE. The local server speaks its
// own small subset of HTTP over these; nothing here knows of HTTP.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tiravelon::platform {

/// One accepted (or connected) TCP connection; closed when dropped.
class Connection {
 public:
  /// Takes ownership of the socket `fd`.
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection();
  Connection(Connection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// Connects to 127.0.0.1 at `port`.
  static Result<Connection> connect_loopback(uint16_t port);

  /// Reads up to `n` bytes; 0 at the end of the stream. A read that waits longer than the read
  /// time-out fails with `timed_out()` true; an interrupted read is retried.
  Result<size_t> read(char* buf, size_t n);
  /// Whether the last failed `read` failed because its time-out expired.
  bool timed_out() const { return timed_out_; }
  /// Writes every byte of `head` and then of `body` (either may be empty), in as few system
  /// calls as the kernel allows; a closed peer is an error, never a signal.
  Result<void> write(std::string_view head, std::string_view body = {});
  /// Sets how long one read may wait for data (0: forever).
  void set_read_timeout(std::chrono::milliseconds timeout);
  /// Sets how long one write may wait for room in the send buffer (0: forever).
  void set_write_timeout(std::chrono::milliseconds timeout);
  /// Whether the peer has closed its side or reset the connection, asked without waiting; bytes
  /// it sent before closing and not read yet do not hide the close.
  bool peer_closed() const;
  /// Ends the writing side, then reads and drops what the peer still sends (at most `limit`
  /// bytes, for at most `wait`), so that closing does not reset an answer the peer has not read
  /// yet because of request bytes left unread.
  void finish(size_t limit, std::chrono::milliseconds wait);
  /// The socket's descriptor (-1 once moved from).
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool timed_out_ = false;
};

/// A listening TCP socket bound to 127.0.0.1.
class Listener {
 public:
  ~Listener();
  Listener(Listener&& other) noexcept
      : fd_(other.fd_), port_(other.port_), stopped_(std::move(other.stopped_)) {
    other.fd_ = -1;
  }
  Listener& operator=(Listener&&) = delete;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  /// Binds 127.0.0.1 at `port` (0: a free port chosen by the system) and listens. The error
  /// carries the system's message ("Address already in use").
  static Result<Listener> bind_loopback(uint16_t port);

  /// The port actually bound.
  uint16_t port() const { return port_; }
  /// Waits for the next connection. Fails on a transient accept error (the caller goes on) and
  /// with `stopped` set once `stop` was called.
  Result<Connection> accept(bool* stopped = nullptr);
  /// Wakes a waiting `accept` and makes every later one fail as stopped; any thread.
  void stop();

 private:
  Listener(int fd, uint16_t port);
  int fd_ = -1;
  uint16_t port_ = 0;
  std::unique_ptr<std::atomic<bool>> stopped_;
};

}  // namespace tiravelon::platform
