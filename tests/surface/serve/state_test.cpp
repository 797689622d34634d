// The shared state, its log, the session view and the server's own scan of a folder.

#include "surface/serve/state.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>
#include <vector>

#include "surface/serve/lang.hpp"
#include "surface/serve/scan.hpp"
#include "surface/serve/session.hpp"
#include "core/i18n.hpp"

namespace tiravelon::serve {
namespace {

TEST(State, FreshStateHoldsTheEmptyMap) {
  Handle state = make_state();
  auto guard = state->lock();
  EXPECT_FALSE(guard->ready);
  EXPECT_EQ(*guard->graph_json, Graph::make("").to_compact_json());
  // The first star opens the Result, the second the Text inside it.
  EXPECT_EQ(**guard->analysis->get(), "null");
  EXPECT_EQ(guard->graph_version, 1u);
  // First above latest means that no preview is held: the range 1 to 0 is empty.
  EXPECT_EQ(guard->first_preview, 1u);
  EXPECT_EQ(guard->latest_preview, 0u);
}

// The guide is made once, by whichever asks first; the others wait for that one.
TEST(State, AnAnalysisIsMadeOnceForAllWhoAsk) {
  std::atomic<int> made{0};
  auto analysis = std::make_shared<Analysis>([&made] {
    ++made;
    // Keeps the making under way long enough for the other threads to ask during it. If it ended
    // at once, they might only ever find a finished guide.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Result<Text>(text("{}"));
  });
  std::vector<std::thread> askers;
  for (int i = 0; i < 4; ++i) askers.emplace_back([&] { EXPECT_EQ(**analysis->get(), "{}"); });
  for (std::thread& t : askers) t.join();
  EXPECT_EQ(made.load(), 1);
}

TEST(State, LogKeepsTheNewestTwoHundred) {
  Handle state = make_state();
  for (int i = 1; i <= 201; ++i) emit(state, "info", std::to_string(i));
  auto guard = state->lock();
  ASSERT_EQ(guard->log.size(), 200u);
  // Entries are numbered from 1, so the 201st pushes out number 1 and the log runs from 2 to 201.
  EXPECT_EQ(guard->log.front().first, 2u);
  EXPECT_EQ(guard->log.back().first, 201u);
  auto entry = nlohmann::json::parse(guard->log.back().second);
  EXPECT_EQ(entry["kind"], "info");
  EXPECT_EQ(entry["message"], "201");
  EXPECT_EQ(entry["seq"], 201);
  // Checked on the raw text, because the parsed object no longer tells which key was written
  // first.
  EXPECT_TRUE(guard->log.back().second.starts_with(R"({"at":)"));
}

TEST(State, WaitWakesAtOnceOnAChangeAndOtherwiseAtTheLimit) {
  Handle state = make_state();
  // The snapshot is taken under a lock that ends with this statement. Nothing changes before the
  // writer runs, so it serves for both waits.
  Watched noted = watched(*state->lock());
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(state->lock().wait_for_change(noted, std::chrono::milliseconds(100)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

  // The pause lets the main thread reach its wait first. The result is the same if emit wins the
  // race, since the state then already differs from the snapshot. The wait must give up the lock
  // while it sleeps, or emit could never get in.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    emit(state, "info", "x");
  });
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(state->lock().wait_for_change(noted, std::chrono::seconds(30)));
  // Ten seconds leaves room for a slow machine yet stays far below the limit of thirty, so passing
  // means the change ended the wait and not the time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  writer.join();
}

TEST(State, CachedAnswerCountsOnlyForItsMapAndVersion) {
  Handle state = make_state();
  auto guard = state->lock();
  guard->graph_version = 3;
  guard->answers["unit:a"] = {3, guard->map, text("cached")};
  ASSERT_TRUE(cached_answer(*guard, "unit:a"));
  EXPECT_EQ(*cached_answer(*guard, "unit:a"), "cached");
  guard->graph_version = 4;
  EXPECT_FALSE(cached_answer(*guard, "unit:a"));
  // Back to the entry's own version, so that the next check depends on the map alone.
  guard->graph_version = 3;
  // Another map installed at the same version (a new scan) makes it stale too.
  guard->map = std::make_shared<const Graph>(Graph::make("other"));
  EXPECT_FALSE(cached_answer(*guard, "unit:a"));
}

TEST(State, SlotsRefuseAtTheirLimitAndComeBack) {
  std::atomic<size_t> counter{0};
  {
    Slot a(counter, 2), b(counter, 2), c(counter, 2);
    EXPECT_TRUE(a.held());
    EXPECT_TRUE(b.held());
    EXPECT_FALSE(c.held());
    // The refused slot must leave the count at 2. It must also give nothing back when it is
    // destroyed: the counter is unsigned, and a third decrement would wrap it round to a huge
    // value instead of 0.
    EXPECT_EQ(counter.load(), 2u);
  }
  EXPECT_EQ(counter.load(), 0u);
}

TEST(StateDeathTest, AFailureUnderTheLockEndsTheProcess) {
  // In this style the child process runs the test binary afresh up to this test, so threads left
  // by earlier tests cannot disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Handle state = make_state();
  EXPECT_DEATH(
      {
        auto guard = state->lock();
        throw std::runtime_error("half-way");
      },
      "verrou");
}

TEST(Session, FreshViewInKeyOrder) {
  Handle state = make_state();
  // Compared as text, since parsing would hide the order of the keys, which is alphabetical. A new
  // key has to be added here at its sorted place.
  std::string view = session_json(*state->lock());
  EXPECT_EQ(view, std::string(R"({"app":false,"error":null,"generation":0,"name":null,"previews":[1,0],)") +
                      R"("progress":null,"ready":false,"recents":[],"revision":")" + std::string(build_revision()) +
                      R"(","root":null,"scanning":null,"steps":["Repérage des repos","Lecture des fichiers",)" +
                      R"("Manifestes et unités","Liens d'exécution","Imports","Code mort","Paquets",)" +
                      R"("Interfaces exposées","Appels entre services","Anti-patterns"],"version":"0.1.0-beta.1"})");
  EXPECT_EQ(build_revision().size(), 7u);
}

TEST(Session, ScanningProgressAndReadiness) {
  Handle state = make_state();
  auto guard = state->lock();
  guard->scanning = Pending{std::nullopt, "/work/shop", std::make_shared<std::atomic<bool>>(false)};
  // Progress is kept as text and parsed for the view; text that is not JSON shows as null and does
  // not spoil the rest of the session.
  guard->progress = text("{not json");
  auto view = nlohmann::json::parse(session_json(*guard));
  EXPECT_EQ(view["scanning"], nlohmann::json::parse(R"({"expected_files":null,"name":"shop","path":"/work/shop"})"));
  EXPECT_TRUE(view["progress"].is_null());
  EXPECT_TRUE(view["root"].is_null());

  guard->scanning->expected_files = 12;
  guard->progress = text(R"({"step":2})");
  guard->ready = true;
  guard->target = "/work/shop";
  guard->last_error = "boom";
  view = nlohmann::json::parse(session_json(*guard));
  EXPECT_EQ(view["scanning"]["expected_files"], 12);
  EXPECT_EQ(view["progress"]["step"], 2);
  EXPECT_EQ(view["root"], "/work/shop");
  EXPECT_EQ(view["name"], "shop");
  EXPECT_EQ(view["error"], "boom");

  // The step names are looked up each time the view is built, so the same state gives English ones
  // after the switch. French is restored straight away for the tests that follow.
  set_lang(Lang::en);
  view = nlohmann::json::parse(session_json(*guard));
  set_lang(Lang::fr);
  EXPECT_EQ(view["steps"][0], "Locating repos");
}

TEST(Session, RepositoryFoldersOfTheMap) {
  Graph g = Graph::make("t");
  Node a{"repo:a", NodeType::repo, "a", std::nullopt, {}};
  a.attrs["path"] = ".";
  Node b{"repo:b", NodeType::repo, "b", std::nullopt, {}};
  // A path that is not a string leaves the repository out, so two of the three nodes come back.
  b.attrs["path"] = 3;
  Node c{"repo:c", NodeType::repo, "c", std::nullopt, {}};
  c.attrs["path"] = "/elsewhere/c";
  g.nodes = {a, b, c};
  auto paths = repo_paths(g, "/root");
  ASSERT_EQ(paths.size(), 2u);
  // A relative path is joined to the root without being normalised, hence "/root/."; an absolute
  // one replaces the root.
  EXPECT_EQ(paths[0], std::make_pair(std::string("repo:a"), std::filesystem::path("/root/.")));
  EXPECT_EQ(paths[1], std::make_pair(std::string("repo:c"), std::filesystem::path("/elsewhere/c")));
}

TEST(Scan, SummaryWordsFollowThePluralOfTheLanguage) {
  discover::ScanStats stats;
  stats.units = 1;
  stats.dependency_links = 0;
  stats.runtime_links = 2;
  // French takes the singular for 0, as in "0 lien", where English takes the plural, as in "0
  // dependency links".
  EXPECT_EQ(summary(stats), "1 unité, 0 lien de dépendance, 2 liens d'exécution");
  set_lang(Lang::en);
  std::string english = summary(stats);
  set_lang(Lang::fr);
  EXPECT_EQ(english, "1 unit, 0 dependency links, 2 runtime links");
}

TEST(SetLang, WithoutAMapOnlyTheLanguageAndTheCacheChange) {
  Handle state = make_state();
  // Stands for an answer worded in the old language; its presence or absence tells whether the
  // switch cleared the cache.
  state->lock()->answers["k"] = {1, nullptr, text("x")};
  // Counts on French being in force, and so on earlier tests having put it back.
  set_lang(state, Lang::fr);  // already in force: nothing at all
  EXPECT_EQ(state->lock()->answers.size(), 1u);
  set_lang(state, Lang::en);
  EXPECT_EQ(lang(), Lang::en);
  auto guard = state->lock();
  EXPECT_TRUE(guard->answers.empty());
  EXPECT_EQ(guard->graph_version, 1u);
  EXPECT_EQ(**guard->analysis->get(), "null");
  guard.unlock();
  tiravelon::set_lang(Lang::fr);
}

}  // namespace
}  // namespace tiravelon::serve
