// The window mode: a cached analysis reopened at once and checked, the recent folders in the
// session, the language kept, the window opened on the server's address, the idle watchdog.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "../../env.hpp"
#include "../../support.hpp"
#include "surface/app/cache.hpp"
#include "surface/app/data.hpp"
#include "surface/serve/driven.hpp"
#include "surface/serve/lang.hpp"
#include "surface/serve/serve.hpp"
#include "surface/serve/session.hpp"
#include "client.hpp"

namespace tiravelon::serve {
namespace {

using cli::testing::recorded_args;
using cli::testing::ScopedDataHome;
using cli::testing::ScopedEnv;
using cli::testing::slurp;
using cli::testing::stub_program;
using cli::testing::TempFolder;
using json = nlohmann::json;

/// Window mode for the length of a test.
struct WindowMode {
  WindowMode() { APP_MODE.store(true); }
  ~WindowMode() { APP_MODE.store(false); }
};

std::string last_message(const Handle& state) {
  auto guard = state->lock();
  return json::parse(guard->log.back().second)["message"];
}

TEST(WindowMode, ACachedAnalysisIsShownAtOnceThenChecked) {
  ScopedDataHome home;
  WindowMode window;
  cli::testing::FixtureCopy copy("dotnet-services", "shop");
  const auto folder = copy.path;
  auto scanned = rescan_observed(folder, discover::Observer::silent());
  ASSERT_TRUE(scanned);
  ASSERT_TRUE(app::store_analysis_now(folder, {"docs"}, *scanned->loaded.graph_json, app::now_ms() - 30'000));

  Handle state = make_state();
  ASSERT_TRUE(start_scan(state, folder.string(), std::vector<std::string>{"/docs/"}));
  {
    auto guard = state->lock();
    EXPECT_TRUE(guard->ready);
    EXPECT_FALSE(guard->scanning);
    EXPECT_EQ(guard->generation, 1u);
    EXPECT_EQ(*guard->graph_json, *scanned->loaded.graph_json);
    auto session = json::parse(session_json(*guard));
    EXPECT_EQ(session["app"], true);
    ASSERT_EQ(session["recents"].size(), 1u);
    EXPECT_EQ(session["recents"][0]["path"], folder.string());
    EXPECT_EQ(session["previews"][0].get<uint64_t>(), session["previews"][1].get<uint64_t>() + 1);
  }
  EXPECT_EQ(last_message(state),
            "shop : carte reprise de l'analyse d'il y a moins d'une minute, vérification des changements…");
  ASSERT_TRUE(testing::wait_for_log(state, "Vérification terminée, carte inchangée ("));

  // Another exclusion list has no entry of its own yet: a scan starts, and stores one.
  ASSERT_TRUE(start_scan(state, folder.string(), std::vector<std::string>{}));
  EXPECT_TRUE(state->lock()->scanning);
  ASSERT_TRUE(testing::wait_for_log(state, "shop : "));
  for (int i = 0; i < 500 && !app::cached_analysis(folder, {}); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(app::cached_analysis(folder, {}));
  state->lock()->watcher.reset();
}

TEST(WindowMode, TheLanguageIsKept) {
  ScopedDataHome home;
  WindowMode window;
  Handle state = make_state();
  set_lang(state, Lang::en);
  EXPECT_EQ(slurp(home.data() / "lang"), "en");
  set_lang(state, Lang::fr);
  EXPECT_EQ(slurp(home.data() / "lang"), "fr");
}

// Pipes planted as the stores once held each survey in its open for good, so that after two
// every survey answered 429, and the session, which lists the recent folders under the state's
// lock, held the whole server.
TEST(WindowMode, StoresThatArePipesHoldNoRequest) {
  testing::settle();
  ScopedDataHome home;
  WindowMode window;
  TempFolder folder;
  std::filesystem::create_directories(home.data());
  for (const char* name : {"perimetres.json", "recents.json"}) {
    ASSERT_EQ(::mkfifo((home.data() / name).c_str(), 0600), 0);
  }
  testing::LiveServer s;
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    testing::Reply survey = testing::get(s, "/api/survey?path=" + folder.path.string());
    EXPECT_EQ(survey.status, 200) << survey.body;
    EXPECT_EQ(json::parse(survey.body)["exclude"], json::array());
  }
  EXPECT_EQ(json::parse(testing::get(s, "/api/session").body)["recents"], json::array());
  (void)::testing::internal::GetCapturedStderr();
}

TEST(WindowMode, TheWindowOpensOnTheServerAndTheTargetIsScanned) {
  testing::settle();
  ScopedDataHome home;
  TempFolder bin;
  stub_program(bin.path, "browser");
  ScopedEnv browser("TIRAVELON_BROWSER", (bin.path / "browser").string());
  auto busy = platform::Listener::bind_loopback(0);
  ASSERT_TRUE(busy);
  Options options;
  options.target = std::filesystem::canonical(std::string(TIRAVELON_FIXTURES) + "/dotnet-services");
  options.port = busy->port();  // taken: the window mode moves to a free port
  options.mode = 2;
  auto server = start(options);
  ASSERT_TRUE(server) << server.error().display();
  EXPECT_NE(server->listener.port(), busy->port());
  EXPECT_TRUE(APP_MODE.load());
  ASSERT_TRUE(show_window(*server, options.target));
  auto args = recorded_args(bin.path, "browser");
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(args.front(), "--app=" + server->address);
  ASSERT_TRUE(testing::wait_for_log(server->state, "dotnet-services : "));
  server->state->lock()->watcher.reset();
  APP_MODE.store(false);
}

TEST(WindowMode, TheWatchdogWaitsForTheLastStreamToClose) {
  using namespace std::chrono;
  IdleLimits limits{milliseconds(1000), milliseconds(1000), milliseconds(20)};
  auto t0 = steady_clock::now();
  wait_until_idle(limits);
  EXPECT_GE(steady_clock::now() - t0, milliseconds(1000));

  STREAMS.store(1);
  std::thread closer([] {
    std::this_thread::sleep_for(milliseconds(600));
    STREAMS.store(0);
  });
  t0 = steady_clock::now();
  wait_until_idle(limits);
  EXPECT_GE(steady_clock::now() - t0, milliseconds(1500));  // the grace period counts from the last tick that saw the stream
  closer.join();
}

}  // namespace
}  // namespace tiravelon::serve
