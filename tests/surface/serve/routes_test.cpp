/*
 * Sends HTTP requests over loopback to a LiveServer and checks the status, headers and body that
 * come back. The tests that need a server call settle() before they build it. Where log entries,
 * previews or a target are needed, they are put straight into the server's shared state, and the
 * lock is released before the request goes out. The language is shared by the whole process and
 * many expected texts are French, so a test that switches it must end in French. The route table
 * itself is checked without a server.
 */
#include "surface/serve/routes.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../../support.hpp"
#include "surface/serve/assets.hpp"
#include "surface/serve/scan.hpp"
#include "surface/serve/session.hpp"
#include "client.hpp"
#include "core/i18n.hpp"

namespace tiravelon::serve {
namespace {

using namespace testing;

TEST(Routes, AnswerEachRouteOfAFreshServer) {
  settle();
  LiveServer s;
  // The log needs an entry before the requests start: the /api/log row expects an array that opens
  // with an object, which an empty log would not give.
  emit(s.state(), "info", "Quendril 0.1.0-beta.1 démarré");
  struct Case {
    std::string method, target;
    int status;
    std::string type;
    std::string body;  // exact body, or a prefix when it ends with "…"
  };
  // A fresh state serves the map of a graph with an empty name, so the expected body is built the
  // same way rather than spelled out.
  const std::string empty_map = Graph::make("").to_compact_json();
  // The page is the built web interface's when the program embeds one, else the fallback page.
  std::string index_page(FALLBACK_PAGE);
  for (const EmbeddedFile& f : embedded_files()) {
    if (f.name == "index.html") index_page = f.bytes;
  }
  const Case cases[] = {
      {"GET", "/api/graph", 200, "application/json", empty_map},
      {"GET", "/api/insights", 200, "application/json", "null"},
      {"GET", "/api/lang", 200, "application/json", R"({"lang":"fr"})"},
      {"GET", "/api/repos", 200, "application/json", "[]"},
      {"GET", "/api/triage", 200, "application/json", "{}"},
      {"GET", "/api/preview", 404, "application/json", "{}"},
      {"GET", "/api/preview?seq=1", 404, "application/json", "{}"},
      {"GET", "/api/session", 200, "application/json", R"({"app":false,"error":null,"generation":0,…)"},
      {"GET", "/api/log", 200, "application/json", R"([{"at":…)"},
      {"GET", "/api/rules", 200, "application/json", "[…"},
      {"GET", "/api/nothing", 404, "text/plain", "introuvable"},
      {"GET", "/api/graph/", 404, "text/plain", "introuvable"},
      {"GET", "/assets/style.css", 404, "text/plain", "introuvable"},
      {"GET", "/", 200, "text/html; charset=utf-8", index_page},
      {"GET", "/index.html", 200, "text/html; charset=utf-8", index_page},
      {"GET", "/api/impact?target=x", 404, "application/json",
       R"({"error":"« x » : aucune unité, base, interface ou fichier de ce nom"})"},
      {"GET", "/api/front?unit=x", 404, "application/json", R"({"error":…)"},
      {"POST", "/api/open-folder?path=/no/such/tiravelon", 404, "application/json",
       R"({"error":"Ce dossier n'existe pas ou n'est plus accessible : /no/such/tiravelon"})"},
      {"POST", "/api/scan/cancel", 204, "text/plain", ""},
      {"POST", "/api/triage", 400, "text/plain", ""},
      {"POST", "/api/path", 405, "text/plain", ""},
      {"POST", "/api/graph", 405, "text/plain", ""},
      {"PUT", "/api/log", 405, "text/plain", ""},
      {"POST", "/api/lang", 400, "application/json", R"({"error":"langue inconnue"})"},
  };
  for (const Case& c : cases) {
    Reply r = exchange(s.port(), request(s, c.method, c.target));
    SCOPED_TRACE(c.method + " " + c.target);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.header("Content-Type"), c.type);
    // Holds for empty bodies too: the 204 and the 405 rows must still carry a Content-Length of 0.
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
    EXPECT_EQ(r.header("Connection"), "close");
    if (c.body.ends_with("…")) {
      // The "…" is one character but three bytes in UTF-8, hence the 3. "[…" is four bytes long,
      // so only "[" is compared and the rules themselves may change freely.
      EXPECT_TRUE(r.body.starts_with(c.body.substr(0, c.body.size() - 3))) << r.body.substr(0, 200);
    } else {
      EXPECT_EQ(r.body, c.body);
    }
  }
  // Pins the length in bytes of the fallback page, so an edit to that page has to change this
  // number too.
  EXPECT_EQ(FALLBACK_PAGE.size(), 268u);
}

// Each built file is served under its own name with the content type of its extension.
TEST(Routes, EmbeddedFilesAreServedByName) {
  // Without embedded files the loop below would check nothing and still pass, so the test is
  // reported as skipped instead.
  if (embedded_files().empty()) GTEST_SKIP() << "built without the web interface";
  settle();
  LiveServer s;
  for (const EmbeddedFile& f : embedded_files()) {
    Reply r = exchange(s.port(), request(s, "GET", "/" + std::string(f.name)));
    SCOPED_TRACE(std::string(f.name));
    EXPECT_EQ(r.status, 200);
    // The expected type comes from content_type itself, so this shows only that the route uses it.
    // The .css check below compares with a literal.
    EXPECT_EQ(r.header("Content-Type"), content_type(f.name));
    EXPECT_EQ(r.body, f.bytes);
    if (f.name.ends_with(".css")) EXPECT_EQ(r.header("Content-Type"), "text/css; charset=utf-8");
  }
}

TEST(Routes, EveryRowIsUniqueAndUnderApi) {
  // The key is method and path together, so /api/triage may have both a GET and a POST row.
  // emplace returns false in second only when the same pair comes twice.
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (const Route& r : routes()) {
    EXPECT_TRUE(r.method == "GET" || r.method == "POST") << r.path;
    EXPECT_TRUE(r.path.starts_with("/api/")) << r.path;
    EXPECT_TRUE(seen.emplace(r.method, r.path).second) << r.path;
  }
}

TEST(Routes, ForeignHostAndOriginAreRefused) {
  settle();
  LiveServer s;
  const std::string target = " /api/session HTTP/1.1\r\n";
  // The requests are written out in full because their headers are what is tested. In turn:
  // another host name on the right port, no Host at all, a foreign Origin on a GET, then a POST
  // with no Origin and one whose Origin is the word null.
  const std::pair<std::string, std::string> cases[] = {
      {"GET" + target + "Host: evil.example:" + std::to_string(s.port()) + "\r\n\r\n", "hote refuse"},
      {"GET" + target + "\r\n", "hote refuse"},
      {"GET" + target + "Host: " + s.host() + "\r\nOrigin: http://evil.example\r\n\r\n", "origine refusee"},
      {"POST /api/scan/cancel HTTP/1.1\r\nHost: " + s.host() + "\r\n\r\n", "origine refusee"},
      {"POST /api/scan/cancel HTTP/1.1\r\nHost: " + s.host() + "\r\nOrigin: null\r\n\r\n", "origine refusee"},
  };
  for (const auto& [raw, body] : cases) {
    Reply r = exchange(s.port(), raw);
    EXPECT_EQ(r.status, 403) << raw;
    EXPECT_EQ(r.body, body) << raw;
  }
  // The same POST without an Origin was refused above; here Sec-Fetch-Site: same-origin is enough
  // to let it through.
  Reply same_site = exchange(s.port(), "POST /api/scan/cancel HTTP/1.1\r\nHost: " + s.host() +
                                           "\r\nSec-Fetch-Site: same-origin\r\n\r\n");
  EXPECT_EQ(same_site.status, 204);
}

TEST(Routes, LimitsAnswerAndTheServerGoesOn) {
  settle();
  LiveServer s;
  {
    // A client that sends nothing is answered 408 once the read time-out has passed.
    auto idle = platform::Connection::connect_loopback(s.port());
    ASSERT_TRUE(idle);
    Reply r = parse_reply(read_all(*idle));
    EXPECT_EQ(r.status, 408);
  }
  std::string big(2 * MAX_BODY, 'x');
  Reply large = exchange(s.port(), request(s, "POST", "/api/triage", big));
  EXPECT_EQ(large.status, 413);
  // The header line is "X: " plus MAX_LINE letters, so it goes over the limit by its name alone.
  Reply header = exchange(s.port(), "GET /api/session HTTP/1.1\r\nHost: " + s.host() + "\r\nX: " +
                                        std::string(MAX_LINE, 'h') + "\r\n\r\n");
  EXPECT_EQ(header.status, 431);
  // An ordinary request after the three refusals shows that none of them stopped the server.
  EXPECT_EQ(get(s, "/api/lang").status, 200);
}

TEST(Routes, PreviewFramesCarryTheirStep) {
  settle();
  LiveServer s;
  {
    // The guard lives only in this block, so the lock is free again when the server has to read
    // the previews for its answers.
    auto guard = s.state()->lock();
    // Frames are numbered from 1, so i = 0 pushes frame 1 and i = 12 pushes frame 13. Twelve are
    // kept: after the last push, 2 to 13 remain.
    for (int i = 0; i < 13; ++i) push_preview(guard, 4, text("{\"frame\":" + std::to_string(i + 1) + "}"));
  }
  Reply newest = get(s, "/api/preview");
  EXPECT_EQ(newest.status, 200);
  EXPECT_EQ(newest.header("X-Tiravelon-Step"), "4");
  EXPECT_EQ(newest.body, R"({"frame":13})");
  EXPECT_EQ(get(s, "/api/preview?seq=2").body, R"({"frame":2})");
  EXPECT_EQ(get(s, "/api/preview?seq=1").status, 404);  // pushed out by the 13th
  // A seq that is not a number counts as none given, so the newest frame is sent rather than a
  // 404.
  EXPECT_EQ(get(s, "/api/preview?seq=x").body, R"({"frame":13})");
}

TEST(Routes, LanguageSwitchTakesOnlyATag) {
  settle();
  LiveServer s;
  set_lang(Lang::fr);
  struct Case {
    std::string body;
    bool taken;
    Lang after;  // the language in force once answered: a refused body leaves the one before
  };
  // The rows depend on their order, since each starts from the language the one before left.
  // Blanks around the tag, its case and a ".UTF-8" ending do not matter, and a valid tag that is
  // not French selects English, as de-DE and zh-Hant-TW do. A part of nine letters, such as
  // abcdefghi, is refused.
  const Case cases[] = {
      {" de-DE ", true, Lang::en},      {"[[[[", false, Lang::en},         {"[fr]", false, Lang::en},
      {"fr.UTF-8", true, Lang::fr},     {"", false, Lang::fr},             {"POSIX", false, Lang::fr},
      {"C", false, Lang::fr},           {"en US", false, Lang::fr},        {"en-", false, Lang::fr},
      {"en--US", false, Lang::fr},      {"-en", false, Lang::fr},          {"1en", false, Lang::fr},
      {"abcdefghi", false, Lang::fr},   {"en-abcdefghi", false, Lang::fr}, {"en\xff", false, Lang::fr},
      {"en@euro", false, Lang::fr},     {"EN", true, Lang::en},            {"\tfr-CA\n", true, Lang::fr},
      {"en_GB.UTF-8", true, Lang::en},  {"zh-Hant-TW", true, Lang::en},    {"FR", true, Lang::fr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("body: " + c.body);
    Reply r = post(s, "/api/lang", c.body);
    if (c.taken) {
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.body, c.after == Lang::en ? R"({"lang":"en"})" : R"({"lang":"fr"})");
    } else {
      EXPECT_EQ(r.status, 400);
      EXPECT_EQ(r.header("Content-Type"), "application/json");
      // A refusal is worded in the language still in force, so the same error is expected in
      // English for "[[[[" and in French for "POSIX".
      EXPECT_EQ(r.body, c.after == Lang::en ? R"({"error":"unknown language"})" : R"({"error":"langue inconnue"})");
    }
    EXPECT_EQ(lang(), c.after);
  }
  set_lang(Lang::fr);
}

TEST(Routes, TriageRoundTripOnTheLoadedTarget) {
  settle();
  cli::testing::ScratchDir dir;
  Handle state = make_state();
  {
    // Target and readiness are set by hand, which gives the triage routes a folder to work on
    // without running a scan.
    auto guard = state->lock();
    guard->target = dir.path;
    guard->ready = true;
  }
  LiveServer s(state);
  EXPECT_EQ(post(s, "/api/triage", R"({"k1":"accepte","k2":"faux-positif"})").status, 204);
  // An empty decision withdraws k2, and the accented "accepté" in the next batch is refused whole,
  // so only k1 is left to read back.
  EXPECT_EQ(post(s, "/api/triage", R"({"k2":""})").status, 204);
  EXPECT_EQ(post(s, "/api/triage", R"({"k3":"accepté"})").status, 400);
  EXPECT_EQ(get(s, "/api/triage").body, "{\n  \"k1\": \"accepte\"\n}\n");
}

}  // namespace
}  // namespace tiravelon::serve
