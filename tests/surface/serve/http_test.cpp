/*
 * Checks how requests are decoded, read within their limits and vetted by Host and Origin, and how
 * answers are written. Raw bytes go into one end of a Unix socket pair and read_raw() parses them
 * at the other, so no port or running server is needed. On top of it, parsed() expects a Request
 * and refused() expects a Refusal and returns its status. The remaining tests call the functions
 * directly.
 */
#include "surface/serve/http.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace tiravelon::serve {
namespace {

/// A request read from the far end of a socket pair that `raw` was written into; the writing
/// side is closed afterwards unless `keep_open`.
Incoming read_raw(const std::string& raw, bool keep_open = false,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  platform::Connection reader(fds[0]);
  platform::Connection writer(fds[1]);
  // Written from another thread: a large request fills the socket's buffer before it is read.
  std::thread feed([&] {
    (void)writer.write(raw);
    // Ends the input without closing the descriptor, which the Connection still owns. The parser
    // then sees that a short body is over instead of waiting; with keep_open it has to run into
    // its timeout.
    if (!keep_open) ::shutdown(fds[1], SHUT_WR);
  });
  Incoming in = parse_request(reader, timeout);
  // What the reader left unread is dropped, so that the writer is never stuck.
  reader.finish(raw.size(), std::chrono::milliseconds(0));
  ::shutdown(fds[0], SHUT_RDWR);
  // The thread uses raw and writer by reference, so it must end before they go out of scope.
  feed.join();
  return in;
}

Request parsed(const std::string& raw) {
  Incoming in = read_raw(raw);
  EXPECT_TRUE(std::holds_alternative<Request>(in)) << raw;
  // After a failed expectation an empty request is returned, so that std::get does not throw and
  // the test goes on to its other checks.
  return std::holds_alternative<Request>(in) ? std::get<Request>(in) : Request{};
}

std::string_view refused(const std::string& raw) {
  Incoming in = read_raw(raw);
  EXPECT_TRUE(std::holds_alternative<Refusal>(in)) << raw.substr(0, 80);
  // A request that was wrongly accepted comes back as a word that equals none of the expected
  // statuses.
  return std::holds_alternative<Refusal>(in) ? std::get<Refusal>(in).status : "request";
}

TEST(Decode, PercentPlusAndInvalidBytes) {
  // An incomplete or non-hex escape is kept as written. %FF decodes to a byte that is not valid
  // UTF-8 and is replaced by U+FFFD, the three bytes EF BF BD.
  const std::pair<std::string, std::string> cases[] = {
      {"%41%42+c", "AB c"}, {"%4", "%4"},         {"%", "%"},     {"%zz", "%zz"},
      {"%C3%A9", "é"},      {"%FF", "\xEF\xBF\xBD"}, {"a%2Fb", "a/b"}, {"%4g1", "%4g1"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode(in), out) << in;
}

TEST(ParseRequest, TargetQueryAndHeaders) {
  // The path is decoded, so %2F becomes a slash and + a space. In the query the last a wins, flag
  // is dropped for want of an equals sign, and x=1=2 is split at its first one. Header names match
  // in any case, the last Host wins with its spaces trimmed, and a line without a colon is
  // skipped.
  Request r = parsed(
      "GET /api%2Fgraph+x?b=2&a=1&a=3&flag&=v&x=1=2&e= HTTP/1.1\r\n"
      "HOST: first\r\nhost:  127.0.0.1:9  \r\nOrigin: http://o\r\nno colon line\r\n\r\n");
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.path, "/api/graph x");
  const std::map<std::string, std::string> query = {{"", "v"}, {"a", "3"}, {"b", "2"}, {"e", ""}, {"x", "1=2"}};
  EXPECT_EQ(r.query, query);
  EXPECT_EQ(r.host, "127.0.0.1:9");
  EXPECT_EQ(r.origin, "http://o");
  EXPECT_EQ(r.body, "");
}

TEST(ParseRequest, BodyIsExactlyWhatWasDeclaredAndSent) {
  EXPECT_EQ(parsed("POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloEXTRA").body, "hello");
  EXPECT_EQ(parsed("POST /a HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc").body, "abc");
  // A length that is not a decimal number reads no body.
  for (std::string v : {"abc", "-1", "", "99999999999999999999999"}) {
    EXPECT_EQ(parsed("POST /a HTTP/1.1\r\nContent-Length: " + v + "\r\n\r\nabc").body, "") << v;
  }
  // A body of exactly the limit is still accepted.
  std::string big(MAX_BODY, 'x');
  EXPECT_EQ(parsed("POST /a HTTP/1.1\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big).body, big);
}

// Two lengths that differ leave the end of the body unknown; the same length said twice does not.
TEST(ParseRequest, ConflictingLengthsAreRefused) {
  // Neither order is accepted, so the refusal does not depend on which length is larger or comes
  // first. A length that cannot be read conflicts with a valid one too.
  for (std::string lengths : {"Content-Length: 3\r\ncontent-length: 5", "Content-Length: 5\r\nContent-Length: 3",
                              "Content-Length: 3\r\nContent-Length: x"}) {
    Incoming in = read_raw("POST /a HTTP/1.1\r\n" + lengths + "\r\n\r\nabcde");
    ASSERT_TRUE(std::holds_alternative<Refusal>(in)) << lengths;
    EXPECT_EQ(std::get<Refusal>(in).status, "400 Bad Request") << lengths;
    EXPECT_EQ(std::get<Refusal>(in).body, "longueurs contradictoires") << lengths;
  }
  // The lengths are compared as numbers: 3 and +3 agree, and the two bytes left over are not part
  // of the body.
  EXPECT_EQ(parsed("POST /a HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: +3\r\n\r\nabcde").body, "abc");
}

TEST(ParseRequest, RefusalsBeyondTheLimits) {
  // Ten bytes are declared and five arrive before the input ends.
  EXPECT_EQ(refused("POST /a HTTP/1.1\r\nContent-Length: 10\r\n\r\nshort"), "400 Bad Request");
  // Refused on the declared length alone, as only three bytes are sent.
  EXPECT_EQ(refused("POST /a HTTP/1.1\r\nContent-Length: 2000000\r\n\r\nabc"), "413 Content Too Large");
  EXPECT_EQ(refused("GET /" + std::string(MAX_LINE, 'a') + " HTTP/1.1\r\n\r\n"), "414 URI Too Long");
  EXPECT_EQ(refused("GET / HTTP/1.1\r\nX: " + std::string(MAX_LINE, 'a') + "\r\n\r\n"),
            "431 Request Header Fields Too Large");
  std::string many = "GET / HTTP/1.1\r\n";
  // The bound is inclusive, which makes one header more than the limit.
  for (size_t i = 0; i <= MAX_HEADERS; ++i) many += "X-" + std::to_string(i) + ": v\r\n";
  EXPECT_EQ(refused(many + "\r\n"), "431 Request Header Fields Too Large");
  // Without a request line of two words there is nothing to answer.
  EXPECT_EQ(refused(""), "");
  EXPECT_EQ(refused("GET\r\n\r\n"), "");
  // Lines of the limit itself pass.
  std::string line = "GET /" + std::string(MAX_LINE - 16, 'a') + " HTTP/1.1\r\n";
  ASSERT_EQ(line.size(), MAX_LINE);
  EXPECT_EQ(parsed(line + "\r\n").method, "GET");
}

TEST(ParseRequest, SlowClientTimesOut) {
  // The headers are never closed by a blank line and the writer stays open, so only the 100 ms
  // limit can end the read.
  Incoming in = read_raw("GET / HTTP/1.1\r\nHost: x\r\n", true, std::chrono::milliseconds(100));
  ASSERT_TRUE(std::holds_alternative<Refusal>(in));
  EXPECT_EQ(std::get<Refusal>(in).status, "408 Request Timeout");
}

TEST(CheckRequest, HostAndOrigin) {
  struct Case {
    std::string method, host;
    std::optional<std::string> origin, fetch_site;
    std::string_view refusal;  // empty: passes
  };
  const Case cases[] = {
      {"GET", "127.0.0.1:7457", {}, {}, ""},
      {"GET", "localhost:7457", {}, {}, ""},
      {"GET", "LOCALHOST:7457", {}, {}, "hote refuse"},
      {"GET", "127.0.0.1", {}, {}, "hote refuse"},
      {"GET", "127.0.0.1:7458", {}, {}, "hote refuse"},
      {"GET", "", {}, {}, "hote refuse"},
      {"GET", "evil.example:7457", {}, {}, "hote refuse"},
      {"GET", "127.0.0.1:7457", "http://evil.example", {}, "origine refusee"},
      {"POST", "127.0.0.1:7457", "http://127.0.0.1:7457", {}, ""},
      {"POST", "127.0.0.1:7457", "http://localhost:7457", {}, ""},
      {"POST", "127.0.0.1:7457", "null", {}, "origine refusee"},
      {"POST", "127.0.0.1:7457", "https://127.0.0.1:7457", {}, "origine refusee"},
      {"POST", "127.0.0.1:7457", {}, {}, "origine refusee"},
      {"POST", "127.0.0.1:7457", {}, "cross-site", "origine refusee"},
      {"POST", "127.0.0.1:7457", {}, "same-origin", ""},
  };
  for (const Case& c : cases) {
    Request r;
    r.method = c.method;
    r.host = c.host;
    r.origin = c.origin;
    r.fetch_site = c.fetch_site;
    auto refusal = check_request(r, 7457);
    EXPECT_EQ(refusal ? refusal->body : "", c.refusal) << c.method << " " << c.host << " " << c.origin.value_or("-");
    if (refusal) {
      EXPECT_EQ(refusal->status, "403 Forbidden");
    }
  }
}

TEST(Respond, WritesTheFixedHead) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  platform::Connection server(fds[0]);
  platform::Connection client(fds[1]);
  // The extra header is passed as a complete line with its own line end, and lands between
  // Content-Length and Cache-Control.
  ASSERT_TRUE(respond(server, "404 Not Found", "text/plain", "introuvable", "X-Tiravelon-Step: 3\r\n"));
  ::shutdown(fds[0], SHUT_WR);
  std::string got;
  char buf[512];
  while (auto n = client.read(buf, sizeof buf)) {
    // Zero bytes mean that the server's side was shut down, which is how the client knows that the
    // answer is complete.
    if (*n == 0) break;
    got.append(buf, *n);
  }
  EXPECT_EQ(got,
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 11\r\nX-Tiravelon-Step: 3\r\n"
            "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\nintrouvable");
}

TEST(ContentType, ByCaseSensitiveExtension) {
  // The extension is what follows the last dot, or the whole name when there is none: js counts as
  // a script, while README has no known type. MAIN.JS falls back to the generic type because of
  // its case.
  const std::pair<std::string, std::string> cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/main-1a2b.js", "text/javascript; charset=utf-8"},
      {"assets/style-9f.css", "text/css; charset=utf-8"},
      {"logo.svg", "image/svg+xml"},
      {"fr.json", "application/json"},
      {"f.woff2", "font/woff2"},
      {"MAIN.JS", "application/octet-stream"},
      {"js", "text/javascript; charset=utf-8"},
      {"README", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(content_type(name), type) << name;
}

}  // namespace
}  // namespace tiravelon::serve
