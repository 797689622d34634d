#pragma once
// The small subset of HTTP/1.1 the local server speaks: one request per connection, read into a
// `Request`, checked for its host and origin, answered with a fixed head and closed. Requests are
// bounded in every dimension a client controls (line length, header count, body size, time), so
// a misbehaving client costs one connection slot for a bounded time and nothing else.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/error.hpp"
#include "platform/socket.hpp"

namespace tiravelon::serve {

/// Longest request line or header line, line break included.
inline constexpr size_t MAX_LINE = 8192;
/// Most header lines of one request.
inline constexpr size_t MAX_HEADERS = 100;
/// Largest body accepted.
inline constexpr size_t MAX_BODY = size_t{1} << 20;

/// One parsed request.
struct Request {
  std::string method;  ///< as sent; compared case-sensitively
  std::string path;    ///< before the first "?", decoded
  std::map<std::string, std::string> query;  ///< decoded; of a repeated key the last wins
  std::string host;    ///< the last `host` header; empty when none
  std::string body;    ///< exactly the bytes the client sent
  std::optional<std::string> origin;     ///< the last `origin` header
  std::optional<std::string> fetch_site;  ///< the last `sec-fetch-site` header

  /// The query parameter `key`, the empty text when missing.
  std::string_view param(std::string_view key) const;
};

/// What becomes of a request that is not read whole: an answer to send before closing, or, when
/// `status` is empty, a close without any answer.
struct Refusal {
  std::string_view status;
  std::string_view body;
};

/// A read request, or why there is none.
using Incoming = std::variant<Request, Refusal>;

/// Reads one request. No request line, fewer than two words in it, or a connection lost while
/// reading the head closes without answer; a line longer than `MAX_LINE` answers 414 (request
/// line) or 431 (header line), more than `MAX_HEADERS` header lines 431, a declared body above
/// `MAX_BODY` 413, two Content-Length headers of different lengths or a body shorter than
/// declared 400, and a request not read whole within `timeout` 408.
Incoming parse_request(platform::Connection& connection,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// An unsigned decimal number with at most one leading "+"; nothing for any other character,
/// an empty text or an overflow.
std::optional<uint64_t> parse_unsigned(std::string_view text);

/// Decodes one piece of a request target: "%" and two hexadecimal digits give that byte, "+" a
/// space, anything else stays; the bytes are read as UTF-8 with invalid sequences replaced.
std::string decode(std::string_view text);

/// The refusal of a request whose `host` is not this server's loopback address and `port`, or
/// whose origin is not this server (any method, when the header is sent); a POST must name its
/// origin, or be marked `Sec-Fetch-Site: same-origin` by the browser. Nothing when it passes.
std::optional<Refusal> check_request(const Request& request, uint16_t port);

/// Writes one plain answer: the status line, Content-Type, Content-Length, `extra` (whole header
/// lines, each ending in "\r\n"), the fixed no-store, nosniff and close headers, then the body.
Result<void> respond(platform::Connection& connection, std::string_view status, std::string_view content_type,
                     std::string_view body, std::string_view extra = {});

/// The content type of an embedded file, by the extension after its last ".".
std::string_view content_type(std::string_view name);

}  // namespace tiravelon::serve
