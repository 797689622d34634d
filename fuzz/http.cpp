// Bytes a client may send to the local server before it answers. Whatever they are, reading them
// gives a request or a refusal, never more body than the cap, and the host and origin check
// decides without failing. The body then goes through every reader a route hands it to: the
// dropped folder, the exclusions, the language tag and the batch of triage decisions.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <variant>

#include "core/i18n.hpp"
#include "core/unicode.hpp"
#include "surface/app/window.hpp"
#include "surface/serve/http.hpp"
#include "surface/serve/triage.hpp"
#include "surface/serve/workspace.hpp"
#include "input.hpp"

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  using namespace tiravelon;
  int fds[2];
  fuzz::check(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0, "no socket pair");
  platform::Connection reader(fds[0]);
  platform::Connection writer(fds[1]);
  // The client writes while the server reads, so that an input of any size gets through.
  std::thread client([&] {
    (void)writer.write(fuzz::text_of(data, size));
    ::shutdown(fds[1], SHUT_WR);
  });
  serve::Incoming in = serve::parse_request(reader);
  // A refusal leaves bytes unread: the client's write then fails rather than wait for room.
  ::shutdown(fds[0], SHUT_RD);
  client.join();
  if (const auto* request = std::get_if<serve::Request>(&in)) {
    fuzz::check(request->body.size() <= serve::MAX_BODY, "a body above the cap");
    fuzz::check(request->body.size() <= size, "more body than bytes sent");
    (void)serve::check_request(*request, 7457);
    for (const auto& [key, value] : request->query) (void)request->param(key);
    const std::string& body = request->body;
    (void)app::read_dropped(body);
    (void)serve::parse_exclusions(body);
    (void)lang_from_tag(unicode::lossy(body));
    // A target of the scratch folder whose decisions file starts empty every time, so that the
    // time an input takes does not depend on the inputs before it.
    const std::filesystem::path target = fuzz::scratch_dir() / "triage";
    (void)serve::save_triage(target, body);
    std::error_code ec;
    std::filesystem::remove(serve::triage_file(target), ec);
  } else {
    const auto& refusal = std::get<serve::Refusal>(in);
    fuzz::check(refusal.status.empty() || refusal.status.size() >= 3, "a refusal without a status code");
  }
  return 0;
}
