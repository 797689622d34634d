// Bytes a client may send to the local server before it answers. Whatever they are, reading them
// gives a request or a refusal, never more body than the cap, and the host and origin check
// decides without failing; a body read as strict JSON gives a value or nothing.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "surface/app/strict_json.hpp"
#include "surface/serve/http.hpp"
#include "input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tiravelon;
  // The whole input must fit the socket pair's buffer, since it is written before it is read.
  if (size > 64 * 1024) return 0;
  int fds[2];
  fuzz::check(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0, "no socket pair");
  platform::Connection reader(fds[0]);
  platform::Connection writer(fds[1]);
  int buffer = 256 * 1024;
  ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  fuzz::check(writer.write(fuzz::text_of(data, size)).has_value(), "the request was not written");
  ::shutdown(fds[1], SHUT_WR);

  serve::Incoming in = serve::parse_request(reader);
  if (const auto* request = std::get_if<serve::Request>(&in)) {
    fuzz::check(request->body.size() <= serve::MAX_BODY, "a body above the cap");
    fuzz::check(request->body.size() <= size, "more body than bytes sent");
    (void)serve::check_request(*request, 7457);
    for (const auto& [key, value] : request->query) (void)request->param(key);
    // JSON bodies of the page's posts are read strictly.
    (void)app::parse_strict(request->body);
  } else {
    const auto& refusal = std::get<serve::Refusal>(in);
    fuzz::check(refusal.status.empty() || refusal.status.size() >= 3, "a refusal without a status code");
  }
  return 0;
}
