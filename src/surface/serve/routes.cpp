/*
 * Takes one connection from raw request to written answer. handle() parses and checks the request,
 * takes a slot if the path is costly, then runs the matching row of a fixed table, or falls back
 * to the embedded web files for a GET. The handlers share the locked State: they copy what they
 * need, mostly shared pointers, and release the lock before writing, because a write may wait on a
 * slow client. The event stream is the long-lived case: it sleeps on the state's change signal and
 * sends what moved since its last turn, so a page can follow scans without polling.
 */
#include "surface/serve/routes.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "report/explore/explore.hpp"
#include "surface/serve/answers.hpp"
#include "surface/serve/assets.hpp"
#include "surface/serve/lang.hpp"
#include "surface/serve/session.hpp"
#include "surface/serve/triage.hpp"
#include "core/i18n.hpp"
#include "core/map_file.hpp"
#include "core/unicode.hpp"

namespace tiravelon::serve {

namespace {

constexpr std::string_view JSON = JSON_TYPE;
constexpr std::string_view PLAIN = PLAIN_TYPE;

Result<void> json_answer(Call& c, std::string_view body) { return answer_json(c.connection, body); }
Result<void> error_answer(Call& c, std::string_view message) { return answer_error(c.connection, message); }
// Takes the bare connection because handle() refuses a costly request before it has built a Call.
Result<void> busy_answer(platform::Connection& connection, std::string_view message) {
  return answer_busy(connection, message);
}
Result<void> empty_answer(Call& c, std::string_view status) { return answer_empty(c.connection, status); }

// Shared by the GET and POST language routes, so a page gets the same shape whether it asks for
// the language or changes it.
std::string lang_json() { return lang() == Lang::en ? R"({"lang":"en"})" : R"({"lang":"fr"})"; }

/// The target of the loaded map, or nothing before any map is loaded (so that nothing is ever
/// read from or written to the server's own working folder).
std::optional<std::filesystem::path> loaded_target(const Handle& state) {
  auto guard = state->lock();
  if (!guard->ready) return std::nullopt;
  return guard->target;
}

// ---------------------------------------------------------------------------------------------
// GET routes.

Result<void> get_session(Call& c) {
  auto guard = c.state->lock();
  // Built under the lock so that its fields agree with one another, then sent without it.
  std::string view = session_json(*guard);
  guard.unlock();
  return json_answer(c, view);
}

Result<void> get_graph(Call& c) {
  // Copies the shared pointer, not the document. The text stays valid during the write even if a
  // rescan installs another.
  Text json = c.state->lock()->graph_json;
  return json_answer(c, *json);
}

Result<void> get_insights(Call& c) {
  // get() may have to compute the guide, so it runs after the lock is released. The local pointer
  // keeps this Analysis alive while its result is read, even if install() replaces the state's.
  std::shared_ptr<Analysis> analysis = c.state->lock()->analysis;
  const Result<Text>& json = analysis->get();
  if (!json) return error_answer(c, error_text(json.error()));
  return json_answer(c, **json);
}

Result<void> get_log(Call& c) {
  std::string body = "[";
  {
    auto guard = c.state->lock();
    for (const auto& [seq, entry] : guard->log) {
      // Entries are already JSON text and are joined as they are. The body starts as "[", of size
      // 1, so the first entry gets no comma, and an empty log gives "[]".
      if (body.size() > 1) body += ',';
      body += entry;
    }
  }
  body += ']';
  return json_answer(c, body);
}

Result<void> get_lang(Call& c) { return json_answer(c, lang_json()); }

Result<void> get_rules(Call& c) { return json_answer(c, explore::to_json(explore::rules(), JsonLayout::compact)); }

Result<void> get_precision(Call& c) { return json_answer(c, explore::precision()); }

Result<void> get_repos(Call& c) {
  std::shared_ptr<const Graph> map = c.state->lock()->map;
  nlohmann::json names = nlohmann::json::array();
  for (const Node& n : map->nodes) {
    // Names come in node order and are not made unique: two repositories of the same name appear
    // twice.
    if (n.type == NodeType::repo) names.push_back(n.name);
  }
  return json_answer(c, json_text(names, JsonLayout::compact));
}

Result<void> get_triage(Call& c) {
  auto target = loaded_target(c.state);
  return json_answer(c, target ? read_triage(*target) : std::string("{}"));
}

Result<void> get_preview(Call& c) {
  // A number that cannot be parsed counts as absent and gives the last frame. With frames 4, 5 and
  // 6 kept, no `seq` gives 6, `seq=5` gives 5 and `seq=3` gives a 404 with an empty object.
  std::optional<uint64_t> seq = parse_unsigned(c.request.param("seq"));
  std::optional<PreviewFrame> frame;
  {
    auto guard = c.state->lock();
    const auto& frames = guard->previews;
    if (!seq) {
      // The frame is copied out, so it can be sent after the lock is gone, even if the state has
      // dropped it by then.
      if (!frames.empty()) frame = frames.back();
    } else {
      auto it = std::find_if(frames.begin(), frames.end(), [&](const PreviewFrame& f) { return f.number == *seq; });
      if (it != frames.end()) frame = *it;
    }
  }
  if (!frame) return respond(c.connection, "404 Not Found", JSON, "{}");
  return respond(c.connection, "200 OK", JSON, *frame->json, fmt::format("X-Tiravelon-Step: {}\r\n", frame->step));
}

/// Counts an open event stream for as long as it lives.
class StreamCount {
 public:
  StreamCount() {
    size_t now = STREAMS.load();
    // A failed exchange reloads `now`, so the limit is tested again on the fresh value. At the
    // limit the count is left alone and `counted_` stays false, which keeps the destructor from
    // giving back what was not taken. wait_until_idle() reads this count, so an error here would
    // end the window's server early or keep it running.
    while (now < std::numeric_limits<size_t>::max() && !STREAMS.compare_exchange_weak(now, now + 1)) {
    }
    counted_ = now < std::numeric_limits<size_t>::max();
  }
  ~StreamCount() {
    if (counted_) STREAMS.fetch_sub(1);
  }
  // A copy would give the same stream back twice.
  StreamCount(const StreamCount&) = delete;
  StreamCount& operator=(const StreamCount&) = delete;

 private:
  bool counted_ = false;
};

Result<void> get_events(Call& c) {
  // There is no Content-Length, as the stream has no known end. The last line starts with a colon,
  // which makes it a comment that event-stream readers ignore.
  constexpr std::string_view PREAMBLE =
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
      "Connection: keep-alive\r\n\r\n: tiravelon\n\n";
  if (auto ok = c.connection.write(PREAMBLE); !ok) return ok;
  // Counted after the preamble went out, so a client already gone by then does not count. Leaving
  // the function by any path gives the stream back.
  StreamCount counted;

  // The marks the stream measures change against. Each turn sends what differs from them and moves
  // them forward.
  Watched noted = watched(*c.state->lock());
  std::vector<std::string> entries;
  while (true) {
    bool moved;
    std::optional<std::string> session;
    Text progress;
    std::optional<uint64_t> preview;
    uint64_t graph_version;
    // The vector is reused across turns; without this the previous turn's entries would be sent
    // again.
    entries.clear();
    {
      auto guard = c.state->lock();
      // Returns false when the ping time passes without a change, which becomes a ping below.
      moved = guard.wait_for_change(noted, c.tuning.ping);
      const State& s = *guard;
      // The newest entries are at the back: walk back to the first one not yet sent.
      auto first = std::find_if(s.log.rbegin(), s.log.rend(), [&](const auto& e) { return e.first <= noted.log_seq; });
      // base() points just after the entry the backward walk stopped on. With entries 5 to 8 in
      // the log and 6 already sent, the walk stops at 6 and this sends 7 and 8, oldest first. If
      // nothing is new it starts at the end and sends nothing.
      for (auto it = first.base(); it != s.log.end(); ++it) entries.push_back(it->second);
      noted.log_seq = s.log_seq;
      if (s.session_version != noted.session_version) {
        session = session_json(s);
        noted.session_version = s.session_version;
      }
      if (s.progress_version != noted.progress_version) {
        progress = s.progress;
        noted.progress_version = s.progress_version;
      }
      if (s.latest_preview != noted.latest_preview) {
        if (!s.previews.empty()) preview = s.latest_preview;
        // Noted even when no frame is left to announce, or the same difference would be found
        // again on each turn.
        noted.latest_preview = s.latest_preview;
      }
      graph_version = s.graph_version;
    }
    // Built and written outside the lock. Each event ends with a blank line, which delivers it,
    // and its data must stay on a single line, since a line break would end the field.
    std::string out;
    if (!moved) out += ": ping\n\n";
    if (session) out += fmt::format("event: session\ndata: {}\n\n", *session);
    if (progress) out += fmt::format("event: scan\ndata: {}\n\n", *progress);
    if (preview) out += fmt::format("event: preview\ndata: {}\n\n", *preview);
    for (const auto& e : entries) out += fmt::format("event: log\ndata: {}\n\n", e);
    if (graph_version != noted.graph_version) {
      noted.graph_version = graph_version;
      out += fmt::format("event: graph\ndata: {}\n\n", graph_version);
    }
    // A page that went away closed its side; without this test its slot would stay taken until
    // a second write failed (the first one after the close still succeeds).
    if (c.connection.peer_closed()) return {};
    // The wait can end on a change that gives this stream nothing to send.
    if (out.empty()) continue;
    if (auto ok = c.connection.write(out); !ok) return ok;
  }
}

// ---------------------------------------------------------------------------------------------
// POST routes.

Result<void> post_lang(Call& c) {
  const std::string tag = unicode::lossy(c.request.body);
  // Only a tag of the usual form chooses a language: any other body would otherwise mean English.
  std::optional<Lang> chosen = is_lang_tag(tag) ? lang_from_tag(tag) : std::nullopt;
  if (!chosen) return answer_error(c.connection, tr("langue inconnue"), "400 Bad Request");
  // The language is changed before the answer is built, so the answer shows the new one.
  set_lang(c.state, *chosen);
  return json_answer(c, lang_json());
}

Result<void> post_triage(Call& c) {
  auto target = loaded_target(c.state);
  // The target is tested first, so nothing is saved before a map is loaded. That case and a failed
  // save get the same 400.
  if (!target || !save_triage(*target, c.request.body)) return empty_answer(c, "400 Bad Request");
  return empty_answer(c, "204 No Content");
}

Result<void> post_cancel(Call& c) {
  {
    auto guard = c.state->lock();
    // Only raises the flag; the scan ends later, when it looks at it. The lock keeps `scanning` in
    // place between the test and the store. The answer is the same 204 when no scan is running.
    if (guard->scanning) guard->scanning->cancel->store(true);
  }
  return empty_answer(c, "204 No Content");
}

// ---------------------------------------------------------------------------------------------
// The table.

constexpr Route ROUTES[] = {
    {"GET", "/api/session", get_session},
    {"GET", "/api/graph", get_graph},
    {"GET", "/api/insights", get_insights},
    {"GET", "/api/log", get_log},
    {"GET", "/api/lang", get_lang},
    {"GET", "/api/rules", get_rules},
    {"GET", "/api/precision", get_precision},
    {"GET", "/api/repos", get_repos},
    {"GET", "/api/refs", get_refs},
    {"GET", "/api/history", get_history},
    {"GET", "/api/triage", get_triage},
    {"GET", "/api/source", get_source},
    {"GET", "/api/survey", get_survey},
    {"GET", "/api/preview", get_preview},
    {"GET", "/api/events", get_events},
    {"GET", "/api/diff", get_diff},
    {"GET", "/api/path", get_path},
    {"GET", "/api/front", get_front},
    {"GET", "/api/impact", get_impact},
    {"GET", "/api/report", get_report},
    {"POST", "/api/lang", post_lang},
    {"POST", "/api/pick", post_pick},
    {"POST", "/api/open", post_open},
    {"POST", "/api/triage", post_triage},
    {"POST", "/api/locate", post_locate},
    {"POST", "/api/open-folder", post_open_folder},
    {"POST", "/api/scan/cancel", post_cancel},
    {"POST", "/api/recent/forget", post_forget},
};

/// Paths whose work is costly enough to be bounded by `HEAVY`, whatever the method.
constexpr std::string_view HEAVY_PATHS[] = {"/api/path", "/api/front", "/api/impact", "/api/report"};

const Route* find_route(std::string_view method, std::string_view path) {
  for (const Route& r : ROUTES) {
    if (r.method == method && r.path == path) return &r;
  }
  return nullptr;
}

Result<void> embedded(Call& c) {
  std::string_view name = c.request.path;
  while (name.starts_with('/')) name.remove_prefix(1);
  // "/" becomes the index page, and "//app.js" is looked up as "app.js".
  if (name.empty()) name = "index.html";
  auto files = embedded_files();
  // The binary search needs embedded_files() sorted by name in the order of `<`. It gives the
  // first name not less than the one asked for, hence the equality test after it.
  auto it = std::lower_bound(files.begin(), files.end(), name,
                             [](const EmbeddedFile& f, std::string_view n) { return f.name < n; });
  if (it != files.end() && it->name == name) return respond(c.connection, "200 OK", content_type(name), it->bytes);
  // Reached when no index page is embedded; other missing names get the 404.
  if (name == "index.html") return respond(c.connection, "200 OK", "text/html; charset=utf-8", FALLBACK_PAGE);
  return respond(c.connection, "404 Not Found", PLAIN, "introuvable");
}

/// Answers a refusal, then lets the peer read it before the connection closes.
Result<void> refuse(platform::Connection& connection, const Refusal& refusal) {
  auto ok = respond(connection, refusal.status, PLAIN, refusal.body);
  // Closing a TCP socket while request bytes are still unread can reset the connection and lose
  // the answer just written.
  connection.finish(2 * MAX_BODY, std::chrono::seconds(1));
  return ok;
}

}  // namespace

std::span<const Route> routes() { return ROUTES; }

Result<void> handle(platform::Connection& connection, const Handle& state, uint16_t port, const Tuning& tuning) {
  // Set before parsing, because a refusal is written too.
  connection.set_write_timeout(tuning.write_timeout);
  Incoming incoming = parse_request(connection, tuning.read_timeout);
  if (const auto* refusal = std::get_if<Refusal>(&incoming)) {
    // A refusal without a status has nothing to say to the peer: the connection ends without an
    // answer and without an error.
    if (refusal->status.empty()) return {};
    return refuse(connection, *refusal);
  }
  const Request& request = std::get<Request>(incoming);
  if (auto refusal = check_request(request, port)) return refuse(connection, *refusal);

  // Declared at this level so that the slot is held until the route has written its answer. The
  // comparison route is not among these paths because it takes a slot of its own.
  std::optional<Slot> heavy;
  if (std::find(std::begin(HEAVY_PATHS), std::end(HEAVY_PATHS), request.path) != std::end(HEAVY_PATHS)) {
    heavy.emplace(HEAVY, HEAVY_LIMIT);
    if (!heavy->held()) return busy_answer(connection, tr("calcul déjà en cours, réessayez dans un instant"));
  }

  if (request.method != "GET" && request.method != "POST") {
    return respond(connection, "405 Method Not Allowed", PLAIN, "");
  }
  // Holds references to this function's locals, so a route must not keep it after returning.
  Call call{connection, request, state, tuning};
  if (const Route* route = find_route(request.method, request.path)) return route->run(call);
  // Covers both an unknown path and one the table has for GET alone, such as POST /api/graph. The
  // reverse, GET /api/pick, goes on to the embedded files and gets a 404 unless a file has that
  // name.
  if (request.method == "POST") return respond(connection, "405 Method Not Allowed", PLAIN, "");
  return embedded(call);
}

}  // namespace tiravelon::serve
