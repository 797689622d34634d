// The local server alive, through a real HTTP client on loopback: another folder opened and
// followed to its installed map, a changed file refreshing the map, the report and workspace
// routes, the busy slots, and the requests that try to leave a repository.

#include "surface/serve/driven.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../../env.hpp"
#include "../../hostile.hpp"
#include "../../support.hpp"
#include "surface/app/data.hpp"
#include "surface/serve/session.hpp"
#include "surface/serve/workspace.hpp"
#include "discover/walk.hpp"
#include "client.hpp"

namespace tiravelon::serve {
namespace {

using namespace testing;
using cli::testing::recorded_args;
using cli::testing::ScopedDataHome;
using cli::testing::ScopedEnv;
using cli::testing::slurp;
using cli::testing::spit;
using cli::testing::stub_program;
using cli::testing::TempFolder;
using json = nlohmann::json;
namespace hostile = tiravelon::testing::hostile;

using Copy = cli::testing::FixtureCopy;

// Percent-encodes a value for a query string. ASCII letters and digits, '/', '-', '_' and '.' stay
// as they are, and each other byte becomes '%' and two upper-case hex digits, so ["/docs/"] is
// sent as %5B%22/docs/%22%5D.
std::string percent(std::string_view text) {
  std::string out;
  // Bytes are taken as unsigned because std::isalnum is undefined for negative values, which the
  // bytes of an accented letter would be where char is signed. A letter such as é gives one escape
  // per byte, %C3%A9.
  for (unsigned char ch : text) {
    if (std::isalnum(ch) || ch == '/' || ch == '-' || ch == '_' || ch == '.') {
      out += static_cast<char>(ch);
    } else {
      out += fmt::format("%{:02X}", ch);
    }
  }
  return out;
}

// The temporary guard lives until the end of the return statement, so the size is read under the
// lock and the lock is free again for the caller.
size_t log_count(const Handle& state) { return state->lock()->log.size(); }

// Follows one folder through its whole life: the POST answers while the scan still runs, the
// stream tells of its steps, the session then reports generation 1, and a file added later leads
// to a second analysis without a request.
TEST(DrivenScans, AnotherFolderIsFollowedToItsMapThenRefreshedOnAChange) {
  settle();
  ScopedDataHome home;
  Copy copy("dotnet-services");
  LiveServer s;
  std::string seen;
  // Subscribed before the folder is opened, so that no event of the scan can be sent before anyone
  // listens.
  auto stream = open_stream(s, seen);

  // The exclusions travel as a JSON array inside the query, hence the encoding of its brackets and
  // quotes.
  Reply opened = post(s, "/api/open-folder?path=" + percent(copy.path.string()) + "&exclude=" + percent(R"(["/docs/"])"));
  ASSERT_EQ(opened.status, 200) << opened.body;
  auto session = json::parse(opened.body);
  EXPECT_EQ(session["scanning"]["name"], "dotnet-services");
  // The answer comes back before the map exists: the folder is named under "scanning" and "ready"
  // is still false.
  EXPECT_EQ(session["ready"], false);

  // The log message that opens with the folder's name marks the end of the scan. Nothing more is
  // read from the stream before the loop below, so the events it looks for must have arrived by
  // then.
  read_until(stream, seen, "dotnet-services : ", std::chrono::seconds(30));
  for (std::string event : {"event: session", "event: scan", "event: preview", "Analyse de dotnet-services…"}) {
    EXPECT_NE(seen.find(event), std::string::npos) << event;
  }
  session = json::parse(get(s, "/api/session").body);
  EXPECT_EQ(session["ready"], true);
  EXPECT_EQ(session["name"], "dotnet-services");
  EXPECT_EQ(session["generation"], 1);
  EXPECT_TRUE(session["scanning"].is_null());
  EXPECT_NE(get(s, "/api/graph").body.find("dotnet-services"), std::string::npos);
  // The scan's list went to the scope store once normalised, and the folder to the recents.
  EXPECT_EQ(app::scope(copy.path), std::vector<std::string>{"docs"});
  EXPECT_NE(slurp(home.data() / "recents.json").find(copy.path.string()), std::string::npos);

  // A new source file changes the map: one refresh and a graph event.
  spit(copy.path / "Added.cs", "namespace Added { public class Thing { } }\n");
  read_until(stream, seen, "event: graph", std::chrono::seconds(30));
  EXPECT_NE(seen.find("Modification détectée : nouvelle analyse…"), std::string::npos);
  // Waited for in the log itself, so that the check does not depend on whether this entry or the
  // graph event comes first.
  EXPECT_TRUE(wait_for_log(s.state(), "Carte mise à jour : "));
  EXPECT_NE(get(s, "/api/graph").body.find("Added.cs"), std::string::npos);
  // Drops the watcher while the folder it follows and the server are both still alive; the server
  // is destroyed first at the end of the scope, then the copy.
  s.state()->lock()->watcher.reset();
}

// A missing path, a regular file and an empty path are all refused with 404. The empty one is
// reported as a missing folder, so its message ends right after the colon.
TEST(DrivenScans, OpeningAFolderThatIsNotOneChangesNothing) {
  settle();
  ScopedDataHome home;
  TempFolder dir;
  spit(dir.path / "file.txt", "x");
  LiveServer s;
  const std::pair<std::string, std::string> cases[] = {
      {"/no/such/tiravelon", "Ce dossier n'existe pas ou n'est plus accessible : /no/such/tiravelon"},
      {(dir.path / "file.txt").string(), "ce n'est pas un dossier : " + (dir.path / "file.txt").string()},
      {"", "Ce dossier n'existe pas ou n'est plus accessible : "},
  };
  for (const auto& [path, message] : cases) {
    Reply r = post(s, "/api/open-folder?path=" + percent(path));
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(json::parse(r.body)["error"], message);
  }
  // A refused path must not leave a scan marked as running, or the session would go on announcing
  // one that never ends.
  EXPECT_TRUE(s.state()->lock()->scanning == std::nullopt);
}

// Starting a second scan is not an error while the first one runs: both calls return true, and
// only the later folder may reach the map and the log.
TEST(DrivenScans, ANewerScanTakesThePlaceOfTheRunningOne) {
  settle();
  ScopedDataHome home;
  Copy first("polyglot"), second("dotnet-services");
  LiveServer s;
  ASSERT_TRUE(start_scan(s.state(), first.path.string(), std::nullopt));
  ASSERT_TRUE(start_scan(s.state(), second.path.string(), std::nullopt));
  ASSERT_TRUE(wait_for_log(s.state(), "dotnet-services : "));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the first thread has seen its flag by now
  auto log = json::parse(get(s, "/api/log").body);
  // The replaced scan has to end in silence, with neither a result line of its own nor a message
  // that it was cancelled.
  for (const auto& entry : log) {
    const std::string message = entry["message"];
    EXPECT_FALSE(message.starts_with("polyglot : ")) << message;
    EXPECT_EQ(message.find("annulée"), std::string::npos) << message;
  }
  EXPECT_EQ(s.state()->lock()->target, second.path);
  s.state()->lock()->watcher.reset();
}

// The cancel races with the scan, so either outcome is accepted: no map and no error, or a
// finished map with its watcher. In both cases the scan and its progress must be cleared.
TEST(DrivenScans, ACancelEndsTheScanOrLeavesItsMapWatched) {
  settle();
  ScopedDataHome home;
  Copy copy("polyglot");
  LiveServer s;
  ASSERT_TRUE(start_scan(s.state(), copy.path.string(), std::nullopt));
  EXPECT_EQ(post(s, "/api/scan/cancel").status, 204);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The guard taken in the condition is released before the sleep, which leaves the scan thread
  // free to take the lock and finish.
  while (s.state()->lock()->scanning && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One guard is held for all the checks that follow, so they describe a single moment of the
  // state.
  auto guard = s.state()->lock();
  ASSERT_FALSE(guard->scanning);
  EXPECT_FALSE(guard->progress);
  if (guard->ready) {
    EXPECT_TRUE(guard->watcher) << "a map installed after a late cancel still follows its folder";
    guard->watcher.reset();
  } else {
    // A cancel that was asked for is not recorded as a failure.
    EXPECT_FALSE(guard->last_error);
  }
}

/// A server with the map of a fixture loaded, as after a finished scan.
Handle loaded_state(const std::filesystem::path& folder) {
  Handle state = make_state();
  // The scan runs on the calling thread before the lock is taken; only the installation of its
  // result needs the guard.
  auto scanned = rescan_observed(folder, discover::Observer::silent());
  EXPECT_TRUE(scanned);
  auto guard = state->lock();
  install_map(*guard, folder, std::move(scanned->loaded), 1, nullptr);
  return state;
}

TEST(ReportRoutes, AnswerTheLoadedMap) {
  settle();
  Copy copy("dotnet-services");
  LiveServer s(loaded_state(copy.path));
  // Copied out under the lock, which is released at the end of the statement, so the nodes are
  // walked without blocking the server's threads.
  auto map = s.state()->lock()->map;
  std::string unit;
  for (const Node& n : map->nodes) {
    // The first unit in map order is used, whatever its id, so the test does not depend on how the
    // fixture's units are named.
    if (n.type == NodeType::unit && unit.empty()) unit = n.id;
  }
  ASSERT_FALSE(unit.empty());

  Reply impact = get(s, "/api/impact?target=" + percent(unit));
  EXPECT_EQ(impact.status, 200);
  EXPECT_TRUE(impact.body.starts_with(R"({"target":")" + unit + "\"")) << impact.body;
  EXPECT_TRUE(wait_for_log(s.state(), "Impact de "));
  // A path from a unit to itself is a valid question and gets an ordinary answer.
  Reply paths = get(s, "/api/path?from=" + percent(unit) + "&to=" + percent(unit) + "&mode=flux");
  EXPECT_EQ(paths.status, 200);
  EXPECT_TRUE(paths.body.starts_with(R"({"mode":"flux",)")) << paths.body;
  EXPECT_TRUE(wait_for_log(s.state(), "Parcours "));
  Reply report = get(s, "/api/report");
  EXPECT_EQ(report.status, 200);
  EXPECT_EQ(report.header("Content-Type"), "text/markdown; charset=utf-8");

  // Unknown names and bad revisions answer 404 with the rejected value in the message. Git would
  // read a revision that begins with a dash as an option, and --output=/tmp/x even names a file to
  // write, so base and head are both refused in that form.
  const std::pair<std::string, std::string> failures[] = {
      {"/api/impact?target=nothing-here", "« nothing-here » : aucune unité, base, interface ou fichier de ce nom"},
      {"/api/history?repo=nope", "repo inconnu : nope"},
      {"/api/diff?base=--output=/tmp/x", "révision invalide : --output=/tmp/x"},
      {"/api/diff?base=HEAD&head=-x", "révision invalide : -x"},
  };
  for (const auto& [target, message] : failures) {
    Reply r = get(s, target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(json::parse(r.body)["error"], message) << target;
  }
  EXPECT_EQ(get(s, "/api/refs").body, "[]");  // a fixture copy is no Git repository
}

// The log serves as the counter of computations: a computed view adds an entry, while a view
// answered from the cache adds none.
TEST(ReportRoutes, AFrontViewIsComputedOncePerMap) {
  settle();
  Copy copy("front-view/react-shop");
  LiveServer s(loaded_state(copy.path));
  Reply first = get(s, "/api/front?unit=unit:react-shop:.");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_TRUE(first.body.starts_with(R"({"unit":"unit:react-shop:.")")) << first.body.substr(0, 80);
  ASSERT_TRUE(wait_for_log(s.state(), "Écrans de "));
  // Taken only once the entry of the first view is in the log, or that entry could be mistaken for
  // a second computation.
  const size_t entries = log_count(s.state());
  Reply second = get(s, "/api/front?unit=unit:react-shop:.");
  EXPECT_EQ(second.body, first.body);
  EXPECT_EQ(log_count(s.state()), entries);  // answered from the cache

  // A newly installed map, even of the same folder and version, makes the answer stale.
  auto again = rescan_observed(copy.path, discover::Observer::silent());
  ASSERT_TRUE(again);
  {
    auto guard = s.state()->lock();
    install_map(*guard, copy.path, std::move(again->loaded), 2, nullptr);
    // Installing a map empties the cached answers itself; the caller has nothing to clear.
    EXPECT_TRUE(guard->answers.empty());
  }
  EXPECT_EQ(get(s, "/api/front?unit=unit:react-shop:.").body, first.body);
  // The body is the same as before, so only the extra log entry shows that the view was computed
  // again for the new map.
  EXPECT_EQ(log_count(s.state()), entries + 1);
  EXPECT_EQ(get(s, "/api/front?unit=unit:nothing").status, 404);
}

TEST(ReportRoutes, AFrontViewWithARouterFilePastItsParseBudgetIsAnswered) {
  settle();
  TempFolder folder;
  const std::filesystem::path shop = folder.path / "shop";
  // The angles overflowed the stack of the thread that answers, which ended the server.
  ASSERT_TRUE(hostile::write_checkout(shop, hostile::router_file(hostile::export_angles()[0].text)));
  LiveServer s(loaded_state(shop));
  Reply front = get(s, "/api/front?unit=unit:shop:web");
  ASSERT_EQ(front.status, 200) << front.body;
  // The valid route is still found, although another part of the same checkout could not be parsed
  // within the budget.
  EXPECT_EQ(json::parse(front.body)["screens"][0]["path"], "/ok") << front.body;
  // A second request shows that the process survived the first one.
  EXPECT_EQ(get(s, "/api/session").status, 200);
}

// The counters of busy slots are global, so a test can fill them by hand without any slow request
// running. Each is set back to 0 after use, since the tests that follow in the same process share
// them.
TEST(ReportRoutes, FullSlotsAnswer429) {
  settle();
  LiveServer s;
  HEAVY.store(HEAVY_LIMIT);
  // No map is loaded and /api/path has no parameters, yet the answer is 429: the slot is checked
  // before the map and before the query.
  for (std::string target : {"/api/impact?target=x", "/api/front?unit=x", "/api/path", "/api/report"}) {
    Reply r = get(s, target);
    EXPECT_EQ(r.status, 429) << target;
    EXPECT_EQ(r.body, R"({"busy":true,"error":"calcul déjà en cours, réessayez dans un instant"})");
  }
  HEAVY.store(0);
  // One comparison fills this slot, unlike the heavy routes, which share a limit of HEAVY_LIMIT.
  DIFFS.store(1);
  EXPECT_EQ(get(s, "/api/diff?base=HEAD").body, R"({"busy":true,"error":"une comparaison est déjà en cours"})");
  DIFFS.store(0);
  PICKING.store(1);
  EXPECT_EQ(post(s, "/api/pick").body, R"({"busy":true,"error":"le sélecteur de dossier est déjà ouvert"})");
  PICKING.store(0);
  // With the slot free again the same request gets further, to the check for a loaded map.
  EXPECT_EQ(get(s, "/api/diff?base=HEAD").body, R"({"error":"aucune carte chargée"})");
  // Surveys and scans started by the page: at their cap a request is refused at once, nothing
  // started and nothing stored.
  ScopedDataHome home;
  TempFolder folder;
  SURVEYS.store(SURVEY_LIMIT);
  Reply survey = get(s, "/api/survey?path=" + percent(folder.path.string()));
  EXPECT_EQ(survey.status, 429);
  EXPECT_EQ(survey.body, R"({"busy":true,"error":"relevé de dossier déjà en cours, réessayez dans un instant"})");
  SURVEYS.store(0);
  SCANS.store(SCAN_LIMIT);
  Reply scan = post(s, "/api/open-folder?path=" + percent(folder.path.string()) + "&exclude=" + percent(R"(["x"])"));
  EXPECT_EQ(scan.status, 429);
  EXPECT_EQ(scan.body, R"({"busy":true,"error":"analyse précédente encore en cours d'arrêt, réessayez dans un instant"})");
  EXPECT_TRUE(s.state()->lock()->scanning == std::nullopt);
  EXPECT_TRUE(app::scope(folder.path).empty());
  SCANS.store(0);
  // The survey refused above now succeeds, so the refusal came from the counter and not from the
  // folder.
  EXPECT_EQ(get(s, "/api/survey?path=" + percent(folder.path.string())).status, 200);
}

TEST(WorkspaceRoutes, FilesStayInsideTheirRepository) {
  settle();
  TempFolder bin, outside;
  stub_program(bin.path, "editor");
  // The placeholders are filled in by the server, and the stub records the arguments it is started
  // with, so the test can tell whether and how the editor was called.
  ScopedEnv editor("TIRAVELON_EDITOR", (bin.path / "editor").string() + " {file}:{line}:{column}");
  Copy copy("dotnet-services");
  spit(outside.path / "secret.txt", "secret\n");
  // The link's own path lies inside the repository while its target lies outside, so comparing the
  // text of the paths is not enough to refuse it.
  std::filesystem::create_symlink(outside.path / "secret.txt", copy.path / "link.txt");
  // One byte over the limit, the smallest file that is too large for an excerpt.
  spit(copy.path / "big.txt", std::string(MAX_EXCERPT_FILE + 1, 'x'));
  spit(copy.path / "lines.txt", "one\ntwo\nthree\n");
  LiveServer s(loaded_state(copy.path));
  const std::string repo = s.state()->lock()->repos.begin()->first;
  const std::string base = "?repo=" + percent(repo) + "&path=";

  Reply ok = get(s, "/api/source" + base + "lines.txt&line=2&context=1&hash=" + discover::hash("one\ntwo\nthree\n"));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, R"({"lines":["one","two","three"],"stale":false,"start":1})");
  spit(copy.path / "lines.txt", "one\nTWO\nthree\n");  // changed since the hash was taken
  EXPECT_EQ(json::parse(get(s, "/api/source" + base + "lines.txt&hash=" + discover::hash("one\ntwo\nthree\n")).body)["stale"],
            true);
  // These are added to the URL as they stand. The absolute path is already encoded and decodes to
  // /etc/passwd, which must not replace the repository's folder when the two are joined.
  const std::string escapes[] = {"link.txt", "../" + outside.path.filename().string() + "/secret.txt", "big.txt",
                                 "%2Fetc%2Fpasswd", "missing.txt"};
  for (const std::string& path : escapes) {
    Reply r = get(s, "/api/source" + base + path);
    EXPECT_EQ(r.status, 404) << path;
    // Outside, too large and missing all get the same body, so the answer does not tell whether a
    // file exists outside the repository.
    EXPECT_EQ(r.body, "null") << path;
    // The size limit concerns excerpts, so big.txt is left out of this check; opening it could
    // also start the stub and upset the check after the loop.
    if (path != "big.txt") {
      EXPECT_EQ(post(s, "/api/open" + base + path).status, 404) << path;
    }
  }
  EXPECT_EQ(get(s, "/api/source?path=lines.txt&repo=repo:unknown").status, 404);
  // Must come before the valid open below: no record may exist yet, which shows that none of the
  // refused paths reached the editor.
  EXPECT_FALSE(std::filesystem::exists(bin.path / "editor.args"));

  EXPECT_EQ(post(s, "/api/open" + base + "lines.txt&line=7&column=%2D%2Dx").status, 204);
  EXPECT_EQ(recorded_args(bin.path, "editor"), std::vector<std::string>{(copy.path / "lines.txt").string() + ":7:1"});
}

TEST(WorkspaceRoutes, SurveyLocatePickAndForget) {
  settle();
  ScopedDataHome home;
  // With neither display variable set, the folder picker answers that it is unavailable instead of
  // opening a window during the test.
  ScopedEnv display("DISPLAY", std::nullopt);
  ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  Copy copy("dotnet-services");
  // A plain file named .git, as Git writes in a linked worktree, counts as a repository just as a
  // folder would.
  spit(copy.path / ".git", "gitdir: elsewhere\n");
  app::set_scope(copy.path, {"docs"});
  LiveServer s;
  Reply survey = get(s, "/api/survey?path=" + percent(copy.path.string()));
  ASSERT_EQ(survey.status, 200) << survey.body;
  auto doc = json::parse(survey.body);
  EXPECT_TRUE(survey.body.starts_with(R"({"areas":[)")) << survey.body;
  EXPECT_EQ(doc["exclude"], json::array({"docs"}));
  EXPECT_EQ(doc["git"], true);
  EXPECT_EQ(doc["name"], "dotnet-services");
  EXPECT_EQ(doc["path"], copy.path.string());
  EXPECT_EQ(json::parse(get(s, "/api/survey?path=/no/such").body)["error"],
            "Ce dossier n'existe pas ou n'est plus accessible : /no/such");

  // A body that is not JSON is treated as having no match, not as an error.
  EXPECT_EQ(post(s, "/api/locate", "not json").body, R"({"candidates":[]})");
  EXPECT_EQ(post(s, "/api/pick").body, R"({"error":"aucun affichage pour le sélecteur de dossier","unavailable":true})");

  // Puts an entry in the recents first, so that the empty lists below are the result of forgetting
  // it.
  app::remember(copy.path, 3, 1);
  Reply forgot = post(s, "/api/recent/forget?path=" + percent(copy.path.string()));
  EXPECT_EQ(forgot.status, 200);
  EXPECT_TRUE(json::parse(forgot.body)["recents"].empty());
  EXPECT_TRUE(app::recents().empty());
}

}  // namespace
}  // namespace tiravelon::serve
