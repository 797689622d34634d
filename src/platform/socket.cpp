/*
 * Carries TCP over the IPv4 loopback address, with a listener that hands out connections; both own
 * their descriptor and close it on destruction. Reads, writes, polls and accepts are repeated when
 * a signal interrupts them, and other failures mostly come back as results holding the system's
 * text. Stopping a listener combines a shared flag with a shutdown of its socket, which wakes a
 * blocked accept.
 */
#include "platform/socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tiravelon::platform {

namespace {

std::string system_message(int err) { return std::system_category().message(err); }

std::unexpected<Error> system_error(int err) { return std::unexpected(Error(system_message(err))); }

sockaddr_in loopback(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

void set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  // Splits the time as the kernel wants it: 1500 ms becomes 1 second and 500000 microseconds. A
  // zero time means no timeout at all.
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  (void)::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

}  // namespace

Connection::~Connection() {
  if (fd_ >= 0) ::close(fd_);
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    timed_out_ = other.timed_out_;
    // The source gives up the descriptor, or both objects would close the same number.
    other.fd_ = -1;
  }
  return *this;
}

Result<Connection> Connection::connect_loopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return system_error(errno);
  // Owns the descriptor from here on, so the error returns below close it.
  Connection c(fd);
  sockaddr_in addr = loopback(port);
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINTR) return system_error(errno);
  }
  int one = 1;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return c;
}

Result<size_t> Connection::read(char* buf, size_t n) {
  // Cleared first, so that the flag describes the latest read only.
  timed_out_ = false;
  while (true) {
    ssize_t got = ::recv(fd_, buf, n, 0);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    // An expired receive timeout shows up as EAGAIN; the flag lets the caller tell it from a
    // broken connection.
    if (errno == EAGAIN || errno == EWOULDBLOCK) timed_out_ = true;
    return system_error(errno);
  }
}

Result<void> Connection::write(std::string_view head, std::string_view body) {
  // Two buffers let head and body leave in one call without being joined. The casts are harmless
  // because sending only reads them.
  iovec parts[2] = {{const_cast<char*>(head.data()), head.size()}, {const_cast<char*>(body.data()), body.size()}};
  iovec* next = parts;
  int count = 2;
  while (count > 0) {
    if (next->iov_len == 0) {
      ++next;
      --count;
      continue;
    }
    msghdr msg{};
    msg.msg_iov = next;
    msg.msg_iovlen = static_cast<size_t>(count);
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error, with no SIGPIPE.
    ssize_t sent = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    auto left = static_cast<size_t>(sent);
    // Skips the parts sent in full, then moves into the one cut short. With a head of 100, a body
    // of 1000 and 300 sent, 200 are left over, so the body resumes at byte 200 with 800 to go.
    while (count > 0 && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
  return {};
}

void Connection::set_read_timeout(std::chrono::milliseconds timeout) { set_timeout(fd_, SO_RCVTIMEO, timeout); }

void Connection::set_write_timeout(std::chrono::milliseconds timeout) { set_timeout(fd_, SO_SNDTIMEO, timeout); }

bool Connection::peer_closed() const {
  // The hang-up is seen even behind bytes the request left unread, which a peek would stop at.
  pollfd p{fd_, POLLRDHUP, 0};
  while (true) {
    int ready = ::poll(&p, 1, 0);
    // The zero timeout makes this a glance that never blocks.
    if (ready >= 0) return ready > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (errno != EINTR) return false;
  }
}

// Ends our sending side, then drops what the peer still sends until it closes, `limit` is reached
// or `wait` runs out. Closing with unread bytes would make TCP send a reset, which can cost the
// peer the end of the response. The descriptor itself stays open until destruction.
void Connection::finish(size_t limit, std::chrono::milliseconds wait) {
  (void)::shutdown(fd_, SHUT_WR);
  // Fixed once, so a peer that sends slowly cannot stretch the wait.
  const auto end = std::chrono::steady_clock::now() + wait;
  char buf[16384];
  size_t dropped = 0;
  while (dropped < limit) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    // Must not block even if the readiness that poll reported is gone, or the deadline would no
    // longer hold.
    ssize_t got = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    dropped += static_cast<size_t>(got);
  }
}

// An atomic cannot be moved, so the flag lives on the heap to let the listener be returned by
// value.
Listener::Listener(int fd, uint16_t port)
    : fd_(fd), port_(port), stopped_(std::make_unique<std::atomic<bool>>(false)) {}

Listener::~Listener() {
  if (fd_ >= 0) ::close(fd_);
}

Result<Listener> Listener::bind_loopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return system_error(errno);
  Listener l(fd, port);
  // A restarted server gets its port back at once, while connections of the last one linger.
  int one = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr = loopback(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return system_error(errno);
  if (::listen(fd, SOMAXCONN) != 0) return system_error(errno);
  socklen_t len = sizeof addr;
  // Port 0 lets the system choose one, so the real number is read back from the socket.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return system_error(errno);
  l.port_ = ntohs(addr.sin_port);
  return l;
}

Result<Connection> Listener::accept(bool* stopped) {
  if (stopped != nullptr) *stopped = false;
  while (true) {
    if (stopped_->load()) {
      if (stopped != nullptr) *stopped = true;
      return std::unexpected(Error("arrêté"));
    }
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      int one = 1;
      (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return Connection(fd);
    }
    if (errno == EINTR) continue;
    int err = errno;
    // The shutdown makes accept fail with an ordinary error; going round again lets the check at
    // the top report the stop.
    if (stopped_->load()) continue;  // woken by `stop`
    return system_error(err);
  }
}

void Listener::stop() {
  // The flag goes first: in the other order a woken accept could still read false and return a
  // system error. The descriptor is left open here, so its number cannot be reused under a running
  // accept.
  stopped_->store(true);
  (void)::shutdown(fd_, SHUT_RDWR);
}

}  // namespace tiravelon::platform
