// Input built to make the call finders slow or large: it must cost them little.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "discover/clients/clients.hpp"

namespace tiravelon::clients {
namespace {

using endpoints::Family;

std::string repeated(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(HostileCalls, BracketsThatNeverClose) {
  // Every argument scan would run to the end of the text.
  EXPECT_TRUE(http_calls(repeated("fetch(", 200'000), Family::javascript, {}).empty());
  const std::vector<std::string> wrappers = {"api"};
  EXPECT_TRUE(http_calls(repeated("api((", 100'000), Family::javascript, wrappers).empty());
  const endpoints::ProtoMap protos = {{"S", {{"p.S", {"Run"}}}}};
  EXPECT_TRUE(grpc_calls(repeated("x = SStub((", 100'000), Family::python, protos).empty());
  std::vector<endpoints::Input> inputs = {{"a.js", repeated("function f(p) { fetch(p, (", 50'000)}};
  EXPECT_TRUE(extract(inputs, {}).empty());
}

TEST(HostileCalls, NamesThatRepeatNamesStayBounded) {
  // Each name is a thousand copies of the next: evaluated in full, 'a' would be a billion pieces.
  std::string source;
  for (char n : std::string_view("abc")) {
    source += fmt::format("{} = '/'{}\n", n, repeated(fmt::format(" + {}", char(n + 1)), 1000));
  }
  source += "d = '/x'\nfetch(a)\n";
  for (const HttpCall& c : http_calls(source, Family::javascript, {})) EXPECT_LE(c.path.size(), 64u * 1024);
  auto b = evaluate("b", source, source.size(), Family::javascript);
  EXPECT_TRUE(!b || b->size() <= 64u * 1024);
}

TEST(HostileCalls, ThousandsOfCallsThroughThousandsOfNames) {
  std::string source;
  const size_t n = 5000;
  for (size_t i = 0; i < n; ++i) source += fmt::format("const u{0} = '/p/{0}';\nfetch(u{0});\n", i);
  const auto calls = http_calls(source, Family::javascript, {});
  ASSERT_EQ(calls.size(), n);
  EXPECT_EQ(calls[1234].path, "/p/1234");
}

}  // namespace
}  // namespace tiravelon::clients
