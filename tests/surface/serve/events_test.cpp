// The event stream and the cap on connection threads, over real loopback connections.

#include <gtest/gtest.h>

#include <vector>

#include "../../support.hpp"
#include "surface/serve/lang.hpp"
#include "surface/serve/scan.hpp"
#include "client.hpp"
#include "core/i18n.hpp"

namespace tiravelon::serve {
namespace {

using namespace testing;

// The exact bytes that open a stream. There is no Content-Length because the stream has no known
// end, and the last line starts with a colon, which makes it a comment that an event source
// ignores; open_stream() reads up to it.
constexpr std::string_view PREAMBLE =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
    "Connection: keep-alive\r\n\r\n: tiravelon\n\n";

// Moves on by one character after each match, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t count(const std::string& text, std::string_view needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(Events, PreambleThenPingsWhileIdle) {
  settle();
  LiveServer s;  // pings every 150 ms
  std::string seen;
  auto c = open_stream(s, seen);
  EXPECT_EQ(seen, PREAMBLE);
  read_until(c, seen, ": ping\n\n: ping\n\n", std::chrono::seconds(3));
  // Each ping is 8 characters with its blank line, so two of them fill the 16 compared here and
  // nothing may stand between them and the preamble.
  EXPECT_EQ(seen.substr(PREAMBLE.size(), 16), ": ping\n\n: ping\n\n");
  EXPECT_EQ(STREAMS.load(), 1u);
}

TEST(Events, ChangesArriveAsNamedEvents) {
  settle();
  LiveServer s;
  std::string seen;
  auto c = open_stream(s, seen);
  // Past its first ping the stream has noted where the state stood: nothing older is replayed.
  read_until(c, seen, ": ping\n\n");

  emit(s.state(), "busy", "première");
  emit(s.state(), "done", "seconde");
  read_until(c, seen, "seconde");
  // An exact count, so a replayed or doubled entry fails the test as well as a lost one.
  EXPECT_EQ(count(seen, "event: log\ndata: {\"at\":"), 2u);
  EXPECT_NE(seen.find("\"kind\":\"busy\",\"message\":\"première\",\"seq\":1}\n\n"), std::string::npos);

  {
    // All the changes are made under one guard, so the stream cannot see a new version number
    // without the data that belongs to it.
    auto guard = s.state()->lock();
    // Raising the number is enough to cause a session event, even though nothing else in the
    // session has changed.
    ++guard->session_version;
    guard->progress = text(R"({"step":3})");
    ++guard->progress_version;
    push_preview(guard, 2, text("{}"));
  }
  // The preview event carries the number 1 and not the pushed text. Once it has arrived, the other
  // two events must have arrived as well.
  read_until(c, seen, "event: preview\ndata: 1\n\n");
  EXPECT_NE(seen.find("event: session\ndata: {\"app\":false,"), std::string::npos);
  EXPECT_NE(seen.find("event: scan\ndata: {\"step\":3}\n\n"), std::string::npos);
}

TEST(Events, LanguageSwitchRaisesAGraphEvent) {
  settle();
  cli::testing::ScratchDir dir;
  cli::testing::spit(dir.path / "app.py", "print('hi')\n");
  auto scanned = rescan_observed(dir.path, discover::Observer::silent());
  ASSERT_TRUE(scanned) << scanned.error().display();
  Handle state = make_state();
  {
    auto guard = state->lock();
    guard->target = dir.path;
    install(*guard, std::move(scanned->loaded));
    guard->ready = true;
    // The language switch has to raise this to 2, the number expected in the graph event below.
    guard->generation = 1;
  }
  LiveServer s(state);
  std::string seen;
  auto c = open_stream(s, seen);
  read_until(c, seen, ": ping\n\n");
  Reply r = post(s, "/api/lang", "en");
  EXPECT_EQ(r.body, R"({"lang":"en"})");
  read_until(c, seen, "event: graph\ndata: 2\n\n");
  EXPECT_NE(seen.find("event: graph\ndata: 2\n\n"), std::string::npos);
  // Then the rescan in the new language reports its outcome.
  read_until(c, seen, R"("kind":"done")");
  EXPECT_NE(seen.find(R"("kind":"done")"), std::string::npos);
  // The language is shared by the whole process, so it is put back for the tests that follow.
  set_lang(Lang::fr);
}

TEST(Connections, SixtyFifthIsRefusedAtOnceAndTheSlotComesBack) {
  settle();
  LiveServer s;
  std::vector<platform::Connection> streams;
  // The streams stay open in the vector, and each one keeps its connection thread busy, which
  // fills the 64 places.
  for (int i = 0; i < 64; ++i) {
    std::string seen;
    streams.push_back(open_stream(s, seen));
    ASSERT_EQ(seen, PREAMBLE) << i;
  }
  EXPECT_EQ(CONNECTIONS.load(), 64u);
  const auto start = std::chrono::steady_clock::now();
  Reply refused = get(s, "/api/session");
  // The refusal must not wait for a place to come free, since idle streams could hold theirs for
  // as long as they like.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, "trop de connexions");
  // A closed stream gives its slot back at its next ping.
  streams.pop_back();
  // Allows up to 2 seconds (200 waits of 10 ms), well beyond the 150 ms between pings.
  for (int i = 0; i < 200 && CONNECTIONS.load() == 64; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(get(s, "/api/session").status, 200);
  streams.clear();
  settle();
  EXPECT_EQ(STREAMS.load(), 0u);
}

TEST(Connections, NoThreadToStartIsA503NotACrash) {
  settle();
  // Throws what std::thread throws when the system has no thread left to give.
  LiveServer s(make_state(), quick(), [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  Reply r = get(s, "/api/session");
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body, "trop de connexions");
  // A connection whose thread never started must not keep a place, or repeated failures would use
  // up the cap.
  EXPECT_EQ(CONNECTIONS.load(), 0u);
}

}  // namespace
}  // namespace tiravelon::serve
