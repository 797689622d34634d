// `tiravelon serve` from the command line, and a server started on the sample folder.

#include "surface/serve/serve.hpp"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../../git_repo.hpp"
#include "../../report/explore/temp_scope.hpp"
#include "../../support.hpp"
#include "report/insight/insights.hpp"
#include "surface/serve/scan.hpp"
#include "client.hpp"

namespace tiravelon::serve {
namespace {

using cli::testing::Capture;
using cli::testing::run_with;

TEST(ServeCommand, MissingTargetFailsBeforeListening) {
  Capture c;
  EXPECT_EQ(run_with(c, {"tiravelon", "serve", "--no-open", "/no/such/tiravelon-folder"}), 1);
  EXPECT_EQ(c.err_text(),
            "Error: cible introuvable : /no/such/tiravelon-folder\n\nCaused by:\n    No such file or directory\n");
}

TEST(ServeCommand, BusyPortNamesThePort) {
  auto busy = platform::Listener::bind_loopback(0);
  ASSERT_TRUE(busy);
  cli::testing::ScratchDir dir;
  const std::string port = std::to_string(busy->port());
  Capture c;
  EXPECT_EQ(run_with(c, {"tiravelon", "serve", "--no-open", "--port", port, dir.path.string()}), 1);
  EXPECT_EQ(c.err_text(), "Error: port " + port + " indisponible (essayez --port)\n\nCaused by:\n    Address already in use\n");
}

// The port is taken before the first scan: a busy one fails at once, and a scan that would fail
// is never reached.
TEST(ServeCommand, BusyPortFailsBeforeTheFirstScan) {
  auto busy = platform::Listener::bind_loopback(0);
  ASSERT_TRUE(busy);
  Options options;
  options.target = "/no/such/tiravelon-folder";
  options.port = busy->port();
  options.mode = 0;
  auto server = start(options);
  ASSERT_FALSE(server);
  EXPECT_EQ(server.error().chain(),
            (std::vector<std::string>{"port " + std::to_string(busy->port()) + " indisponible (essayez --port)",
                                      "Address already in use"}));
}

TEST(ServeCommand, SampleFolderIsServed) {
  testing::settle();
  Options options;
  options.target = std::filesystem::canonical(TIRAVELON_SOURCE_DIR "/examples/shop");
  options.port = 0;
  options.mode = 0;
  options.tuning = testing::quick();
  uint16_t ready_port = 0;
  options.on_ready = [&](uint16_t p) { ready_port = p; };
  auto server = start(options);
  ASSERT_TRUE(server) << server.error().display();
  EXPECT_EQ(ready_port, server->listener.port());
  EXPECT_EQ(server->address, "http://127.0.0.1:" + std::to_string(ready_port) + "/");
  std::thread loop([&] { accept_loop(*server); });

  const std::string host = "Host: 127.0.0.1:" + std::to_string(ready_port) + "\r\n\r\n";
  auto session = nlohmann::json::parse(testing::exchange(ready_port, "GET /api/session HTTP/1.1\r\n" + host).body);
  EXPECT_EQ(session["ready"], true);
  EXPECT_EQ(session["name"], "shop");
  EXPECT_EQ(session["generation"], 1);
  auto graph = nlohmann::json::parse(testing::exchange(ready_port, "GET /api/graph HTTP/1.1\r\n" + host).body);
  EXPECT_FALSE(graph["nodes"].empty());
  auto log = nlohmann::json::parse(testing::exchange(ready_port, "GET /api/log HTTP/1.1\r\n" + host).body);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["message"], "Quendril 0.1.0-beta.1 démarré");
  EXPECT_TRUE(log[1]["message"].get<std::string>().starts_with("Analyse initiale : ")) << log[1];
  // The reading guide is made after the map is served, but it is the guide of that map.
  auto guide = testing::exchange(ready_port, "GET /api/insights HTTP/1.1\r\n" + host);
  EXPECT_EQ(guide.status, 200);
  std::shared_ptr<const Graph> map = server->state->lock()->map;
  EXPECT_EQ(guide.body, **analysis_of(*map, insight::today()));
  auto repos = testing::exchange(ready_port, "GET /api/repos HTTP/1.1\r\n" + host);
  EXPECT_EQ(repos.status, 200);
  EXPECT_NE(repos.body, "[]");

  server->listener.stop();
  loop.join();
}

// Ctrl C, SIGTERM, a hang-up or Ctrl \ while the page's comparison writes out a revision: the
// comparison stops, its folder goes, and the server ends with the shells' 128 + the signal. The
// server runs in a child process, which the signal reaches as it would reach the command.
TEST(ServeCommand, AStopSignalDuringAComparisonRemovesItsFolderAndEndsWithTheSignalsStatus) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child shares the parent's temporary folder
  explore::testing::TempScope temp;
  cli::testing::ScratchDir scratch;
  const std::filesystem::path repo = scratch.path / "r";
  std::filesystem::create_directories(repo / "big");
  for (int i = 0; i < 2'000; ++i) std::ofstream(repo / fmt::format("big/f{:04}.txt", i)) << i;
  cli::testing::commit_all(repo, "one", "2024-01-10T09:00:00Z");
  std::ofstream(repo / "big/f0001.txt", std::ios::app) << "x";
  cli::testing::commit_all(repo, "two", "2024-01-11T09:00:00Z");
  for (const auto& [number, status] :
       {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}, std::pair{SIGQUIT, 131}}) {
    const uint16_t port = platform::Listener::bind_loopback(0).value().port();
    EXPECT_EXIT(
        {
          std::thread([&, sig = number] {
            std::optional<platform::Connection> page;
            for (int i = 0; i < 2'000 && !page; ++i) {
              if (auto c = platform::Connection::connect_loopback(port)) page.emplace(std::move(*c));
              else std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!page) std::_Exit(97);
            (void)page->write(fmt::format("GET /api/diff?base=HEAD~1 HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", port));
            // Sent as soon as the first file of the revision is out; the page stays connected, so
            // only the signal stops the comparison.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (temp.extracted() == 0 && std::chrono::steady_clock::now() < limit) {
              std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            ::kill(::getpid(), sig);
            while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
          }).detach();
          Capture c;
          (void)run_with(c, {"tiravelon", "serve", "--no-open", "--port", std::to_string(port), repo.string()});
          std::_Exit(98);
        },
        ::testing::ExitedWithCode(status), "carte servie sur http://127.0.0.1:")
        << number;
    EXPECT_TRUE(temp.clean()) << number;
  }
}

}  // namespace
}  // namespace tiravelon::serve
