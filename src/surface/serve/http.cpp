/*
 * Reads one request from a connection, decides whether its host and origin are acceptable, and
 * writes the answer. `parse_request` pulls the head line by line and then the body through a
 * single `Reader`, because bytes read ahead with the last header line may already belong to the
 * body. It yields a `Request` or a `Refusal`; `check_request` then judges the parsed headers, and
 * `respond` sends a complete answer. Header names are matched in lower case, while the method, the
 * host and the origin are compared exactly.
 */
#include "surface/serve/http.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>

#include "core/text.hpp"
#include "core/unicode.hpp"

namespace tiravelon::serve {

namespace {

using Clock = std::chrono::steady_clock;

// The empty status is what marks a close without an answer.
constexpr Refusal CLOSE{};
constexpr Refusal LINE_TOO_LONG{"414 URI Too Long", "requete trop longue"};
constexpr Refusal HEADER_TOO_LONG{"431 Request Header Fields Too Large", "en-tete trop long"};
constexpr Refusal TOO_MANY_HEADERS{"431 Request Header Fields Too Large", "en-tetes trop nombreux"};
constexpr Refusal BODY_TOO_LARGE{"413 Content Too Large", "corps trop grand"};
constexpr Refusal SHORT_BODY{"400 Bad Request", "corps incomplet"};
constexpr Refusal LENGTHS_DIFFER{"400 Bad Request", "longueurs contradictoires"};
constexpr Refusal TIMED_OUT{"408 Request Timeout", "delai depasse"};
constexpr Refusal HOST_REFUSED{"403 Forbidden", "hote refuse"};
constexpr Refusal ORIGIN_REFUSED{"403 Forbidden", "origine refusee"};

/// Reads a connection through one buffer of `MAX_LINE` bytes, against one deadline.
class Reader {
 public:
  enum class Status { ok, end, too_long, timed_out, failed };

  Reader(platform::Connection& c, Clock::time_point deadline) : c_(c), deadline_(deadline) {}

  /// The next line without its line break, or at the end of the stream what is left. `end` only
  /// when nothing at all was left.
  Status line(std::string& out) {
    out.clear();
    while (true) {
      auto nl = std::find(buf_.begin() + begin_, buf_.begin() + end_, '\n');
      size_t upto = static_cast<size_t>(nl - buf_.begin());
      // The line break counts towards the limit: 8191 characters and "\n" make 8192 and pass, one
      // character more is refused. The test comes before the append, so `out` never grows past
      // `MAX_LINE`.
      if (out.size() + (upto - begin_) + (upto < end_ ? 1 : 0) > MAX_LINE) return Status::too_long;
      out.append(buf_.data() + begin_, upto - begin_);
      if (upto < end_) {
        begin_ = upto + 1;
        return Status::ok;
      }
      // Everything buffered is now in `out`. `fill` writes from the start of the buffer and sets
      // only `end_`, so `begin_` must be back at 0 before the call.
      begin_ = end_ = 0;
      Status s = fill();
      // A last line without a break is still delivered as `ok`; the call after it finds nothing
      // and reports `end`.
      if (s == Status::end) return out.empty() ? Status::end : Status::ok;
      if (s != Status::ok) return s;
    }
  }

  /// Exactly `n` bytes into `out`; `end` when the stream ended first.
  Status bytes(size_t n, std::string& out) {
    out.clear();
    out.reserve(n);
    while (out.size() < n) {
      if (begin_ == end_) {
        begin_ = end_ = 0;
        Status s = fill();
        if (s != Status::ok) return s;
      }
      // Takes no more than is still wanted, so a body split between the buffer and later reads is
      // joined without a gap.
      size_t take = std::min(n - out.size(), end_ - begin_);
      out.append(buf_.data() + begin_, take);
      begin_ += take;
    }
    return Status::ok;
  }

 private:
  Status fill() {
    // The time left is worked out again before each read, so a client that sends one byte at a
    // time cannot stretch the total. Less than a millisecond truncates to 0 and counts as expired.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) return Status::timed_out;
    c_.set_read_timeout(left);
    auto got = c_.read(buf_.data(), buf_.size());
    if (!got) return c_.timed_out() ? Status::timed_out : Status::failed;
    if (*got == 0) return Status::end;
    end_ = *got;
    return Status::ok;
  }

  platform::Connection& c_;
  Clock::time_point deadline_;
  std::array<char, MAX_LINE> buf_{};
  // The unread bytes are those from `begin_` up to, not including, `end_`; equal values mean that
  // the buffer is used up.
  size_t begin_ = 0;
  size_t end_ = 0;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only an overlong line or an expired deadline gets an answer here; a stream that ended or failed
// is closed silently. `too_long` is passed in because the request line and the header lines answer
// differently.
Refusal refusal_of(Reader::Status s, Refusal too_long) {
  switch (s) {
    case Reader::Status::too_long:
      return too_long;
    case Reader::Status::timed_out:
      return TIMED_OUT;
    default:
      return CLOSE;
  }
}

}  // namespace

std::optional<uint64_t> parse_unsigned(std::string_view v) {
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  // The digit test makes "12a", "-1" and "++5" fail as a whole, since `from_chars` alone would
  // stop at the first character it cannot use. A value past the 64-bit range, such as
  // 18446744073709551616, is caught by `ec` below.
  if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return n;
}

// The view points into `query`, so it must not outlive the request. A missing key and a key with
// an empty value look the same to the caller.
std::string_view Request::param(std::string_view key) const {
  auto it = query.find(std::string(key));
  return it == query.end() ? std::string_view{} : std::string_view(it->second);
}

std::string decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // An incomplete or non-hexadecimal escape such as "%4" or "%zz" is kept as it stands. Decoded
    // bytes are not looked at again, so "%2B" gives "+" and not a space.
    if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else if (c == '+') {
      bytes.push_back(' ');
    } else {
      bytes.push_back(c);
    }
  }
  // UTF-8 is checked only once all bytes are there, because one character may span several
  // escapes, as in "%C3%A9".
  return unicode::lossy(bytes);
}

Incoming parse_request(platform::Connection& connection, std::chrono::milliseconds timeout) {
  Reader reader(connection, Clock::now() + timeout);
  std::string line;
  Reader::Status s = reader.line(line);
  if (s != Reader::Status::ok) return refusal_of(s, LINE_TOO_LONG);

  std::string_view rest = line;
  std::string_view words[2];
  size_t count = 0;
  // Only the method and the target are taken; whatever follows them, the protocol version
  // included, is ignored.
  while (count < 2) {
    rest = trim(rest);
    if (rest.empty()) break;
    size_t cut = std::find_if(rest.begin(), rest.end(), is_space) - rest.begin();
    words[count++] = rest.substr(0, cut);
    rest.remove_prefix(cut);
  }
  if (count < 2) return CLOSE;

  Request request;
  request.method = std::string(words[0]);
  const std::string target(words[1]);  // `line` is read again for the headers

  uint64_t length = 0;
  bool length_given = false;
  for (size_t headers = 0;; ++headers) {
    s = reader.line(line);
    if (s == Reader::Status::end) break;
    if (s != Reader::Status::ok) return refusal_of(s, HEADER_TOO_LONG);
    std::string_view header = trim(line);
    if (header.empty()) break;
    // The blank line is tested first, so exactly 100 header lines followed by a blank one pass and
    // the 101st is refused. Lines without a colon count too.
    if (headers == MAX_HEADERS) return TOO_MANY_HEADERS;
    size_t colon = header.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = ascii_lower(trim(header.substr(0, colon)));
    std::string_view value = trim(header.substr(colon + 1));
    if (name == "host") {
      request.host = std::string(value);
    } else if (name == "origin") {
      request.origin = std::string(value);
    } else if (name == "sec-fetch-site") {
      request.fetch_site = std::string(value);
    } else if (name == "content-length") {
      // An unreadable length reads no body. Two lengths that differ leave the body's end unknown:
      // whichever was taken, the rest could be read as a request of its own.
      const uint64_t read = parse_unsigned(value).value_or(0);
      if (length_given && read != length) return LENGTHS_DIFFER;
      length = read;
      length_given = true;
    }
  }

  // Checked before the body is read, as `bytes` reserves the full declared length up front.
  if (length > MAX_BODY) return BODY_TOO_LARGE;
  if (length > 0) {
    s = reader.bytes(static_cast<size_t>(length), request.body);
    // Unlike in the head, a connection lost here gets an answer; only the timeout is left for the
    // next line.
    if (s == Reader::Status::end || s == Reader::Status::failed) return SHORT_BODY;
    if (s != Reader::Status::ok) return refusal_of(s, SHORT_BODY);
  }

  std::string_view t = target;
  size_t q = t.find('?');
  request.path = decode(t.substr(0, q));
  if (q != std::string_view::npos) {
    // Split before decoding, so an escaped "&" or "=" stays part of its key or value.
    // "a=1&b&a=2=3" gives only `a` with "2=3": a piece without "=" is dropped and the first "="
    // divides.
    for (std::string_view piece : split(t.substr(q + 1), '&')) {
      size_t eq = piece.find('=');
      if (eq == std::string_view::npos) continue;
      request.query[decode(piece.substr(0, eq))] = decode(piece.substr(eq + 1));
    }
  }
  return request;
}

std::optional<Refusal> check_request(const Request& request, uint16_t port) {
  const std::string by_address = fmt::format("127.0.0.1:{}", port);
  const std::string by_name = fmt::format("localhost:{}", port);
  // The port is required and the match is exact, so plain "localhost" is refused. A page on a
  // foreign name that resolves to this machine still sends that name as host and stops here.
  if (request.host != by_address && request.host != by_name) return HOST_REFUSED;
  if (request.origin) {
    if (*request.origin != "http://" + by_address && *request.origin != "http://" + by_name) return ORIGIN_REFUSED;
  } else if (request.method == "POST" && request.fetch_site != "same-origin") {
    // A page elsewhere can make the browser post here without an Origin header only in ways
    // that browsers mark cross-site; anything that is not a browser has no business posting.
    return ORIGIN_REFUSED;
  }
  return std::nullopt;
}

Result<void> respond(platform::Connection& connection, std::string_view status, std::string_view content_type,
                     std::string_view body, std::string_view extra) {
  // `extra` is inserted between two header lines, so it must bring its own "\r\n"; left empty, the
  // head stays well formed.
  std::string head = fmt::format(
      "HTTP/1.1 {}\r\nContent-Type: {}\r\nContent-Length: {}\r\n{}Cache-Control: no-store\r\n"
      "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n",
      status, content_type, body.size(), extra);
  return connection.write(head, body);
}

std::string_view content_type(std::string_view name) {
  size_t dot = name.rfind('.');
  // A name without a dot is taken whole as the extension, and case matters: "app.min.js" matches,
  // "APP.JS" falls to the default. Since `respond` sends nosniff, browsers refuse a script or
  // style sheet whose type is wrong.
  std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
  if (ext == "js") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "json") return "application/json";
  if (ext == "woff2") return "font/woff2";
  return "application/octet-stream";
}

}  // namespace tiravelon::serve
