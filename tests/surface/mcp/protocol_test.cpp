// The message loop over piped lines: framing, ids, notifications, version negotiation, the
// stateless form, unknown methods and every kind of line that cannot be read as a message.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "surface/mcp/mcp.hpp"

namespace tiravelon::mcp {
namespace {

// No case here calls a tool, so the target is never scanned.
const std::filesystem::path TARGET = "/nonexistent/target";

/// The answers the loop writes for `input`, one JSON value per line.
std::vector<Json> answers(const std::string& input) {
  // Feeds the whole input at once and collects what was written after the loop has ended, so each
  // call is a complete session that must finish with success at end of input.
  std::istringstream in(input);
  std::ostringstream out;
  EXPECT_TRUE(serve_lines(in, out, TARGET).has_value());
  std::vector<Json> all;
  std::istringstream lines(out.str());
  // Json::parse throws on text that is not JSON, so a stray line in the output fails the case.
  for (std::string line; std::getline(lines, line);) all.push_back(Json::parse(line));
  EXPECT_TRUE(out.str().empty() || out.str().ends_with('\n'));
  return all;
}

/// The one answer to the line `line`, or null when there is none.
Json answer(const std::string& line) {
  // Null can stand for silence because a real answer is a JSON object. A second answer to the same
  // line fails the case.
  auto all = answers(line + "\n");
  EXPECT_LE(all.size(), 1u) << line;
  return all.empty() ? Json() : all.front();
}

// Gives a bare member, not an object, so the caller supplies the braces around it and may put
// other members before it. The version is inserted without escaping and must not contain quotes or
// backslashes.
std::string meta(std::string_view version) {
  return R"("_meta":{"io.modelcontextprotocol/protocolVersion":")" + std::string(version) + R"("})";
}

// Covers blank lines, values that are not objects, objects without a string method and methods
// without an id. An array gets no answer even when it holds a valid ping, and an unknown method
// without an id draws no error.
TEST(McpLoop, LinesThatAreNoRequestGetNoAnswer) {
  for (std::string line : {"", "   \t ", "[]", R"([{"id":1,"method":"ping"}])", "7", R"("ping")", "null", "{}",
                           R"({"id":1})", R"({"id":1,"method":5})", R"({"id":1,"result":{}})",
                           R"({"method":"ping"})", R"({"method":"nope"})",
                           R"({"method":"notifications/initialized","jsonrpc":"2.0"})"}) {
    EXPECT_TRUE(answer(line).is_null()) << line;
  }
}

TEST(McpLoop, IdsAreEchoedUnchanged) {
  // A null id is present and gets its answer, unlike a missing one. Fractions and objects come
  // back as they were sent, too.
  for (std::string id : {R"("abc")", "7", "null", "-1.5", R"({"k":[1]})"}) {
    Json got = answer(R"({"jsonrpc":"2.0","method":"ping","id":)" + id + "}");
    EXPECT_EQ(got, Json::parse(R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{}})")) << id;
  }
}

TEST(McpLoop, AnswersAreCompactSortedUnescapedAndOnePerLine) {
  // One input mixes a line ended by CR LF, an empty line and a last line without a line feed. Both
  // requests are answered, in the order they came.
  std::istringstream in("{\"method\":\"ping\",\"id\":1}\r\n\n{\"id\":2,\"method\":\"inconnue\"}");
  std::ostringstream out;
  ASSERT_TRUE(serve_lines(in, out, TARGET));
  // Compared as text, since parsing would hide what matters here: keys in sorted order, no spaces,
  // and "é" written as itself instead of an escape.
  EXPECT_EQ(out.str(),
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"error\":{\"code\":-32601,\"message\":\"méthode inconnue : inconnue\"},\"id\":2,\"jsonrpc\":\"2.0\"}\n");
}

TEST(McpLoop, InitializeNegotiatesAVersion) {
  // The params are raw JSON text placed in the request, which allows values of the wrong type. A
  // version that can be negotiated is returned as asked, anything else gives "2025-11-25". That
  // includes "2026-07-28", which is supported only through `_meta`. In the last row the
  // unsupported `_meta` version raises no error, because initialize goes by its own parameter.
  struct Case {
    std::string params;
    std::string version;
  } cases[] = {
      {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
      {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
      {R"({"protocolVersion":"2026-07-28"})", "2025-11-25"},
      {R"({"protocolVersion":"1.0"})", "2025-11-25"},
      {R"({"protocolVersion":20250618})", "2025-11-25"},
      {R"({})", "2025-11-25"},
      {"null", "2025-11-25"},
      {R"({"protocolVersion":"2025-06-18",)" + meta("9999-01-01") + "}", "2025-06-18"},
  };
  for (const Case& c : cases) {
    Json got = answer(R"({"id":1,"method":"initialize","params":)" + c.params + "}");
    ASSERT_TRUE(got.contains("result")) << c.params << got.dump();
    const Json& result = got["result"];
    EXPECT_EQ(result["protocolVersion"], c.version) << c.params;
    EXPECT_EQ(result["capabilities"], Json::parse(R"({"tools":{}})"));
    EXPECT_EQ(result["serverInfo"], server_info());
    EXPECT_TRUE(result["instructions"].get<std::string>().starts_with("Tiravelon lit le code de la cible"));
    // resultType marks the stateless form, which initialize does not use.
    EXPECT_FALSE(result.contains("resultType"));
  }
  // Without params at all, the default too.
  EXPECT_EQ(answer(R"({"id":1,"method":"initialize"})")["result"]["protocolVersion"], "2025-11-25");
}

TEST(McpLoop, TheMetaVersionChoosesTheFormOfTheResult) {
  const Json stateless_meta = {{"io.modelcontextprotocol/serverInfo", server_info()}};
  {
    // "2026-07-28" in `_meta` selects the stateless form: the usual list plus resultType and a
    // `_meta` that carries the server's identity.
    Json got = answer(R"({"id":1,"method":"tools/list","params":{)" + meta("2026-07-28") + "}}");
    EXPECT_EQ(got["result"]["resultType"], "complete");
    EXPECT_EQ(got["result"]["_meta"], stateless_meta);
    EXPECT_EQ(got["result"]["tools"], tools());
    EXPECT_EQ(got["result"]["ttlMs"], 3600000);
    EXPECT_EQ(got["result"]["cacheScope"], "private");
  }
  {
    Json got = answer(R"({"id":1,"method":"tools/list","params":{)" + meta("2025-03-26") + "}}");
    // The whole object is compared, so the two stateless members must be absent, not just
    // different.
    EXPECT_EQ(got["result"], Json({{"cacheScope", "private"}, {"tools", tools()}, {"ttlMs", 3600000}}));
  }
  // A version given as a string but not supported is an error instead of a fallback, unlike in
  // initialize. The error repeats the requested version and lists the supported ones, and the id
  // is still echoed.
  for (std::string bad : {"2024-11-05", "x", ""}) {
    Json got = answer(R"({"id":"q","method":"tools/list","params":{)" + meta(bad) + "}}");
    EXPECT_EQ(got, Json::parse(R"({"error":{"code":-32022,"data":{"requested":")" + bad +
                               R"(","supported":["2026-07-28","2025-11-25","2025-06-18","2025-03-26"]},)"
                               R"("message":"Unsupported protocol version"},"id":"q","jsonrpc":"2.0"})"))
        << bad;
  }
  // A `_meta` of another shape names no version.
  for (std::string params : {R"({"_meta":{}})", R"({"_meta":{"io.modelcontextprotocol/protocolVersion":5}})",
                             R"({"_meta":"2024"})", "[]", "7"}) {
    // Params that are an array or a number do no harm either: the ping gets its plain, empty
    // result.
    Json got = answer(R"({"id":1,"method":"ping","params":)" + params + "}");
    EXPECT_EQ(got["result"], Json::object()) << params;
  }
}

TEST(McpLoop, DiscoverIsStatelessUnlessANegotiableVersionIsNamed) {
  Json plain = answer(R"({"id":1,"method":"server/discover"})")["result"];
  EXPECT_EQ(plain["resultType"], "complete");
  // Only the stateless version is listed here, although the error for an unsupported version lists
  // four.
  EXPECT_EQ(plain["supportedVersions"], Json::array({"2026-07-28"}));
  EXPECT_EQ(plain["capabilities"], Json::parse(R"({"tools":{}})"));
  Json named = answer(R"({"id":1,"method":"server/discover","params":{)" + meta("2025-06-18") + "}}")["result"];
  EXPECT_FALSE(named.contains("resultType"));
  EXPECT_FALSE(named.contains("_meta"));
  // With the two stateless members taken away, both answers must be equal: the named version
  // changes the wrapping, not the content.
  plain.erase("resultType");
  plain.erase("_meta");
  EXPECT_EQ(named, plain);
}

TEST(McpLoop, FixedListsAndUnknownMethods) {
  // No version is named, so the result is plain; comparing the whole object also excludes any
  // stateless member.
  EXPECT_EQ(answer(R"({"id":1,"method":"resources/list"})")["result"],
            Json::parse(R"({"cacheScope":"private","resources":[],"ttlMs":3600000})"));
  EXPECT_EQ(answer(R"({"id":1,"method":"prompts/list"})")["result"],
            Json::parse(R"({"cacheScope":"private","prompts":[],"ttlMs":3600000})"));
  // Names are exact, and an unknown method is never given the stateless form.
  for (std::string method : {"Ping", "tools/list ", "resources/read"}) {
    // A capital letter or a trailing space is enough to make a known name unknown.
    Json got = answer(R"({"id":1,"method":")" + method + R"(","params":{)" + meta("2026-07-28") + "}}");
    EXPECT_EQ(got, error(1, -32601, "méthode inconnue : " + method)) << method;
  }
}

TEST(McpLoop, UnreadableLinesGetAParseErrorAndTheLoopGoesOn) {
  // Sent after each bad line. Its answer shows that the loop went on and resumed at the right
  // place.
  const std::string ping = "{\"id\":9,\"method\":\"ping\"}\n";
  // Each row passes one limit or breaks one rule: 300 brackets exceed 256 levels, and 400 nines
  // exceed the range of a double. The last row is an array, which would get no answer if it could
  // be read; the number that overflows turns it into a parse error.
  struct Case {
    std::string line;
    std::string why;  // what the message says after "JSON invalide : "
  } cases[] = {
      {"{oops", "parse error"},
      {"{\"id\":1,\"method\":\"ping\"} trailing", "parse error"},
      {"{\"id\":1,\"method\":\"p\xff\"}", "la ligne n'est pas de l'UTF-8 valide"},
      {"\xc3", "la ligne n'est pas de l'UTF-8 valide"},
      {std::string(300, '[') + std::string(300, ']'), "plus de 256 niveaux d'imbrication"},
      {"{\"id\":\"" + std::string(MAX_LINE_BYTES + 10, 'a') + "\",\"method\":\"ping\"}",
       "message de plus de 4194304 octets, ignoré"},
      // Numbers beyond the range of a double, wherever they stand in the message.
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"params\":{\"x\":1e400}}",
       "number overflow parsing '1e400'"},
      {"{\"id\":" + std::string(400, '9') + ",\"method\":\"ping\"}", "number overflow parsing '999"},
      {"[{\"id\":1,\"method\":\"ping\",\"params\":[-1e999]}]", "number overflow parsing '-1e999'"},
  };
  for (const Case& c : cases) {
    auto all = answers(c.line + "\n" + ping);
    // Exactly two answers: one error for the bad line and one for the ping. If the tail of the
    // oversized line were read as a line of its own, it could add a third.
    ASSERT_EQ(all.size(), 2u) << c.why;
    const Json& err = all[0];
    // The id is null even where the line shows a legible one, such as 1 before "trailing": nothing
    // is taken from a message that cannot be read as a whole.
    EXPECT_TRUE(err["id"].is_null());
    EXPECT_EQ(err["jsonrpc"], "2.0");
    EXPECT_EQ(err["error"]["code"], -32700);
    EXPECT_FALSE(err["error"].contains("data"));
    const std::string message = err["error"]["message"];
    // Only the beginning is compared, because further detail may follow the reason, as in the row
    // that gives just the first digits of the long number.
    EXPECT_TRUE(message.starts_with("JSON invalide : " + c.why)) << message;
    EXPECT_EQ(all[1]["id"], 9) << c.why;
  }
  // Nesting inside a string is text, not depth.
  Json deep_text = answer("{\"id\":\"" + std::string(300, '[') + "\",\"method\":\"ping\"}");
  // 300 brackets are again more than the limit of 256, so a depth count that did not skip strings
  // would refuse this line.
  EXPECT_EQ(deep_text["id"], std::string(300, '['));
}

TEST(McpLoop, EndOfInputEndsWithSuccessAndAFailedWriteIsAnError) {
  EXPECT_TRUE(answers("").empty());
  EXPECT_EQ(answers("{\"id\":1,\"method\":\"ping\"}").size(), 1u);  // no final line feed
  std::istringstream in("{\"id\":1,\"method\":\"ping\"}\n");
  std::ostringstream out;
  // With badbit set every insertion fails, so the ping can be read but its answer cannot be
  // written. That must end the loop with an error, not with the success of a normal end of input.
  out.setstate(std::ios::badbit);
  EXPECT_FALSE(serve_lines(in, out, TARGET).has_value());
}

// serve checks the folder itself, whereas serve_lines accepts the missing TARGET in the cases
// above because nothing there scans it.
TEST(McpServe, AFolderThatDoesNotExistFailsBeforeAnyOutput) {
  auto served = serve("/nonexistent/tiravelon/target");
  ASSERT_FALSE(served.has_value());
  EXPECT_EQ(served.error().message(), "cible introuvable : /nonexistent/tiravelon/target");
}

}  // namespace
}  // namespace tiravelon::mcp
