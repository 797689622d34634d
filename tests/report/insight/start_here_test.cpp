// Where to start: overview, entry gates, shared cores and central services, and what to read.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "builder.hpp"
#include "report/insight/insights.hpp"

namespace tiravelon::insight {
namespace {

using testing::ev;
using testing::LangScope;
using testing::Map;
using testing::texts;

// Checks which units the guide proposes to read first, in what order, for what reason and with
// which files. Maps are built by hand and `steps` reduces the result of `insights` to these three
// texts, so that whole lists can be compared. Overviews of orchestrators come first, then entry
// gates, then shared cores and central services. Cited evidence and reading lists are not part of
// the reduced form, so the later tests read them from the steps themselves.
struct Brief {
  std::string name;
  std::string title;
  std::string why;
  // Comparing whole vectors with `EXPECT_EQ` needs this equality.
  friend bool operator==(const Brief&, const Brief&) = default;
  // googletest finds this operator through the argument type and prints readable text for a
  // mismatch instead of raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const Brief& b) {
    return os << b.name << " | " << b.title << " | " << b.why;
  }
};

// Keeps the order of `start_here`, since the order is part of what the tests check.
std::vector<Brief> steps(const Map& m) {
  std::vector<Brief> out;
  for (const Step& s : insights(m.g, "2025-01-01").start_here) out.push_back({s.name, s.title, s.why});
  return out;
}

// The cited file is placed under the unit key: unit `api` with `Five.cs` gives `api/Five.cs`.
// Routes that share a path are later counted as interfaces of one file.
void route(Map& m, const std::string& unit, const std::string& name, std::string path = "api.cs") {
  m.endpoint(unit, name);
  m.link(EdgeType::exposes, "unit:r:" + unit, "endpoint:r:" + unit + ":" + name, {ev(unit + "/" + path)});
}

// Ends with a one-byte full stop, which the overview test cuts off before it appends the sentence
// about referenced units.
constexpr std::string_view OVERVIEW = "Il déclare les services lancés et les ressources qu'ils reçoivent : la "
                                      "topologie du système en un fichier.";

TEST(StartHere, OverviewStepsForEveryOrchestrator) {
  Map m;
  m.unit("h1", {{"orchestrator", true}}, "Host1").unit("h2", {{"orchestrator", true}}, "Host2").unit("lib");
  // Only the second host references a unit, so only its reason gains a count. `lib` has no step of
  // its own.
  m.link(EdgeType::depends_on, "unit:r:h2", "unit:r:lib");
  EXPECT_EQ(steps(m), (std::vector<Brief>{
                          {"Host1", "Vue d'ensemble · Orchestrateur (Aspire AppHost)", std::string(OVERVIEW)},
                          {"Host2", "Vue d'ensemble · Orchestrateur (Aspire AppHost)",
                           std::string(OVERVIEW.substr(0, OVERVIEW.size() - 1)) +
                               ". Il en référence 1 unité."},
                      }));
}

// Display names work against the expected order: gateway, front end and largest service all start
// with `z`, and one worker starts with `a`. Sorting by name alone would therefore fail.
TEST(StartHere, EntryGatesByKindThenSizeThenName) {
  Map m;
  // `b-svc` is added before `a-svc`, so their final order must come from the name and not from
  // insertion.
  m.unit("svc-b", {{"output", "Web"}}, "b-svc").unit("svc-a", {{"output", "Web"}}, "a-svc");
  m.unit("svc-big", {{"output", "Web"}}, "z-svc");
  // Two routes make `z-svc` the largest service, which puts it ahead of `a-svc` and `b-svc` with
  // none.
  route(m, "svc-big", "GET /1");
  route(m, "svc-big", "GET /2");
  m.unit("front", {{"host", "npm-start"}}, "z-front").link(EdgeType::depends_on, "unit:r:front", "pkg:npm:react");
  m.unit("gw", {{"host", "spring-boot"}}, "z-gw");
  m.link(EdgeType::depends_on, "unit:r:gw", "pkg:maven:org.springframework.cloud:spring-cloud-starter-gateway");
  m.unit("w1", {{"host", "go-main"}}, "a-worker").unit("w2", {{"host", "go-main"}}, "b-worker");
  // Consumes messages: never an entry gate.
  m.unit("w3", {{"host", "go-main"}}, "c-worker").link(EdgeType::consumes, "unit:r:w3", "topic:t");
  // Called by a test unit and by an orchestrator only: still nobody's callee.
  m.unit("t", {}, "e2e-tests").unit("host", {{"orchestrator", true}}, "Host");
  m.link(EdgeType::calls, "unit:r:t", "endpoint:r:svc-big:GET /1")
      .link(EdgeType::calls, "unit:r:host", "endpoint:r:svc-big:GET /2");
  const std::vector<Brief> got = steps(m);
  // One overview plus five entry gates. Seven units qualify as gates, so the two workers, last by
  // kind, drop out.
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].name, "Host");
  // The gateway does have a link to its package, yet reports no outgoing dependency: packages are
  // not counted. Zero takes the singular in French and the plural in the English text checked
  // below.
  EXPECT_EQ(got[1], (Brief{"z-gw", "Porte d'entrée · Passerelle d'API (Spring Cloud Gateway)",
                           "Reçoit les requêtes extérieures et les route : 0 route exposée, aucune dépendance "
                           "sortante."}));
  EXPECT_EQ(got[2].name, "z-front");
  EXPECT_EQ(got[3], (Brief{"z-svc", "Porte d'entrée · Service ou API web",
                           "2 routes exposées, aucune dépendance sortante."}));
  EXPECT_EQ(got[4].name, "a-svc");
  EXPECT_EQ(got[5].name, "b-svc");  // the two workers have no place left

  // `got` keeps its French texts; the steps are computed anew under the other language.
  LangScope en(Lang::en);
  EXPECT_EQ(steps(m)[1].why, "Receives outside requests and routes them: 0 exposed routes, no outgoing dependency.");
}

TEST(StartHere, SharedCoresAndCentralServices) {
  Map m;
  // `lib-two` gets a single dependent further down and must not appear among the steps.
  m.unit("lib1", {}, "lib-one").unit("lib2", {}, "lib-two").unit("api", {{"output", "Web"}}, "api");
  m.unit("worker", {{"host", "go-main"}}, "worker").link(EdgeType::consumes, "unit:r:worker", "topic:t");
  m.unit("c1", {{"host", "go-main"}}, "c1").unit("c2", {{"host", "go-main"}}, "c2");
  route(m, "api", "GET /a");
  for (std::string c : {"c1", "c2"}) {
    // Each client depends on the library and calls both the API and the worker. That gives `api`
    // and `worker` two callers each, so neither can be an entry gate.
    m.link(EdgeType::depends_on, "unit:r:" + c, "unit:r:lib1")
        .link(EdgeType::calls, "unit:r:" + c, "endpoint:r:api:GET /a")
        .link(EdgeType::calls, "unit:r:" + c, "unit:r:worker");
  }
  // Brings `lib-one` to three dependents: `c1`, `c2` and `api`.
  m.link(EdgeType::depends_on, "unit:r:api", "unit:r:lib1").link(EdgeType::depends_on, "unit:r:c1", "unit:r:lib2");
  const std::vector<Brief> got = steps(m);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].name, "c1");
  // The two outgoing dependencies are the calls to `api` and `worker`; the link to `lib-one` is
  // not counted.
  EXPECT_EQ(got[1], (Brief{"c2", "Porte d'entrée · Programme console ou service d'arrière-plan",
                           "Rien ne l'appelle ; 2 dépendances sortantes."}));
  // Cores and central services share one ranking: three dependents come before two callers. In the
  // next test `api` and `lib` both count two, and `api` comes first.
  EXPECT_EQ(got[2], (Brief{"lib-one", "Cœur partagé · Bibliothèque partagée", "3 unités en dépendent."}));
  EXPECT_EQ(got[3], (Brief{"api", "Service central · Service ou API web", "2 unités l'appellent."}));
  EXPECT_EQ(got[4].name, "worker");  // a consuming worker can still be central
}

// Each reason cites a line of every link it counts, code outside tests first: the unit an
// overview references, the outgoing targets of an entry gate, the callers of a central service and
// the dependents of a shared core.
TEST(StartHere, EachReasonCitesTheLinksItCounts) {
  Map m;
  m.unit("host", {{"orchestrator", true}}, "Host").unit("lib", {}, "lib").unit("api", {{"output", "Web"}}, "api");
  m.unit("c1", {{"host", "go-main"}}, "c1").unit("c2", {{"host", "go-main"}}, "c2");
  route(m, "api", "GET /a");
  // The orchestrator's link is cited by its own overview, but it adds no line to the reason given
  // for `api`.
  m.link(EdgeType::depends_on, "unit:r:host", "unit:r:api", {ev("host/AppHost.csproj", 12)});
  for (std::string c : {"c1", "c2"}) {
    // Each client gets two links to the same endpoint, the one from a test file first. Taking the
    // first link found would cite `api_test.go:5` and fail.
    m.link(EdgeType::depends_on, "unit:r:" + c, "unit:r:lib", {ev(c + "/go.mod", 3)})
        .link(EdgeType::calls, "unit:r:" + c, "endpoint:r:api:GET /a", {ev(c + "/tests/api_test.go", 5)})
        .link(EdgeType::calls, "unit:r:" + c, "endpoint:r:api:GET /a", {ev(c + "/client.go", 9)});
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> got;
  for (const Step& s : insights(m.g, "2025-01-01").start_here) {
    got.emplace_back(s.name, std::vector<std::string>{});
    // Path and line together show which of the parallel links was chosen.
    for (const Evidence& e : s.evidence) got.back().second.push_back(fmt::format("{}:{}", e.path, e.line));
  }
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::vector<std::string>>>{
                     {"Host", {"host/AppHost.csproj:12"}},
                     {"c1", {"c1/client.go:9"}},
                     {"c2", {"c2/client.go:9"}},
                     {"api", {"c1/client.go:9", "c2/client.go:9"}},
                     {"lib", {"c1/go.mod:3", "c2/go.mod:3"}},
                 }));
}

TEST(StartHere, ReadingListEntryPointEntryFilesAndInterfaceFiles) {
  Map m;
  // `host_file` and `host_line` supply the first entry of the list; no file node is added for
  // `Main.cs`.
  m.repo("r").unit("api", {{"path", "src/Api"}, {"output", "Web"}, {"host", "x"}, {"host_file", "src/Api/Main.cs"},
                           {"host_line", 7}});
  // The flag says whether the file node gets a hash. Files under `Platforms` and `Views` must be
  // passed over, `Orders.cs` has no startup name, and `Config/Startup.cs` lies deeper than the
  // three files that are kept.
  const std::pair<std::string, bool> files[] = {
      {"src/Api/Config/Startup.cs", true}, {"src/Api/appsettings.json", true}, {"src/Api/Program.cs", true},
      {"src/Api/Platforms/Android/MainApplication.cs", true}, {"src/Api/Platforms/Android/Program.cs", true},
      {"src/Api/Views/Program.cs", true}, {"src/Api/web.config", false}, {"src/Api/Orders.cs", true},
  };
  for (const auto& [path, hashed] : files) {
    m.file("api", path, hashed ? Attrs{{"hash", "h-" + path}} : Attrs{});
  }
  for (int i = 0; i < 5; ++i) route(m, "api", "GET /five/" + std::to_string(i), "Five.cs");
  // `B.cs` is added before `A.cs` with the same count of two. The path breaks the tie, and the
  // last place goes to `A.cs`.
  for (int i = 0; i < 2; ++i) route(m, "api", "GET /b/" + std::to_string(i), "B.cs");
  for (int i = 0; i < 2; ++i) route(m, "api", "GET /a/" + std::to_string(i), "A.cs");
  const Insights g = insights(m.g, "2025-01-01");
  ASSERT_EQ(g.start_here.size(), 1u);
  const std::vector<Fact>& read = g.start_here[0].read_first;
  // Three parts in fixed order: the entry point, up to three startup files, then the two files
  // with the most interfaces. `web.config` precedes `appsettings.json`, so the kind of file ranks
  // above the alphabet.
  EXPECT_EQ(texts(read), (std::vector<std::string>{
                             "src/Api/Main.cs : point d'entrée du programme",
                             "src/Api/Program.cs : démarrage ou configuration",
                             "src/Api/web.config : démarrage ou configuration",
                             "src/Api/appsettings.json : démarrage ou configuration",
                             "api/Five.cs : 5 interfaces exposées",
                             "api/A.cs : 2 interfaces exposées",
                         }));
  // The line comes from `host_line`, and the hash stays empty because the map has no node for this
  // file.
  const Evidence entry_point{"repo:r", std::nullopt, "src/Api/Main.cs", 7, 1, ""};
  EXPECT_EQ(read[0].evidence, std::vector<Evidence>{entry_point});
  const Evidence program{"repo:r", std::nullopt, "src/Api/Program.cs", 1, 1, "h-src/Api/Program.cs"};
  EXPECT_EQ(read[1].evidence, std::vector<Evidence>{program});
  // `web.config` has no hash, so it is listed without evidence.
  EXPECT_TRUE(read[2].evidence.empty());
  // Five links lead to this file, but one evidence is enough to cite it.
  EXPECT_EQ(read[4].evidence, std::vector<Evidence>{ev("api/Five.cs")});
}

TEST(StartHere, EntryFilesOrderByPlatformDepthRankAndPath) {
  Map m;
  // Here the entry point is also a file node, unlike in the previous test, so it could be listed
  // twice.
  m.repo("r").unit("app", {{"path", "src/App"}, {"output", "Exe"}, {"host_file", "src/App/Program.cs"}});
  for (std::string path : {"src/App/Platforms/Android/Program.cs", "src/App/Deep/Er/Startup.cs", "views/Program.cs",
                           "src/App/appsettings.json", "src/App/Program.cs"}) {
    m.file("app", path, {{"hash", "h"}});
  }
  const Insights g = insights(m.g, "2025-01-01");
  ASSERT_EQ(g.start_here.size(), 1u);
  // The entry point is listed once though it is also the best entry file, and takes one of the
  // three places; a Views folder at the repository root has no "/" before it and is not skipped.
  EXPECT_EQ(texts(g.start_here[0].read_first),
            (std::vector<std::string>{"src/App/Program.cs : point d'entrée du programme",
                                      "src/App/appsettings.json : démarrage ou configuration",
                                      "views/Program.cs : démarrage ou configuration"}));
  // The hash is taken from the file node that matches `host_file`.
  EXPECT_EQ(g.start_here[0].read_first[0].evidence[0].hash, "h");
}

TEST(StartHere, ReadingListOffersNoTestFile) {
  Map m;
  // The unit itself lies below an e2e folder: only test folders inside it mark its files.
  m.repo("r").unit("web", {{"path", "e2e/Web"}, {"output", "Web"}, {"host_file", "e2e/Web/tests/Main.cs"}});
  for (std::string path : {"e2e/Web/Tests/appsettings.json", "e2e/Web/src/test/resources/application.yml",
                           "e2e/Web/Program.cs", "e2e/Web/Web.Tests/Startup.cs"}) {
    m.file("web", path, {{"hash", "h"}});
  }
  m.endpoint("web", "GET /a").endpoint("web", "GET /b").endpoint("web", "GET /c");
  // `GET /a` is seen in a test file alone and yields no entry. `GET /b` has a test line first and
  // a usable one second, so its file is found through the second.
  m.link(EdgeType::exposes, "unit:r:web", "endpoint:r:web:GET /a", {ev("e2e/Web/__tests__/mock.ts")})
      .link(EdgeType::exposes, "unit:r:web", "endpoint:r:web:GET /b", {ev("e2e/Web/spec/b.ts"), ev("e2e/Web/b.ts", 4)})
      .link(EdgeType::exposes, "unit:r:web", "endpoint:r:web:GET /c", {ev("e2e/Web/c.ts")});
  const Insights g = insights(m.g, "2025-01-01");
  ASSERT_EQ(g.start_here.size(), 1u);
  // `tests/Main.cs` is dropped although it is the declared entry point. `Program.cs` stays,
  // because the `e2e` folder lies above the unit.
  EXPECT_EQ(texts(g.start_here[0].read_first), (std::vector<std::string>{
                                                   "e2e/Web/Program.cs : démarrage ou configuration",
                                                   "e2e/Web/b.ts : 1 interface exposée",
                                                   "e2e/Web/c.ts : 1 interface exposée",
                                               }));
  EXPECT_EQ(g.start_here[0].read_first[1].evidence, std::vector<Evidence>{ev("e2e/Web/b.ts", 4)});
}

TEST(StartHere, NothingToStartFrom) {
  Map m;
  // One dependent is too few for a shared core, and `user` has nothing that makes it runnable, so
  // being called by nobody does not make it an entry gate.
  m.unit("lib").unit("user").link(EdgeType::depends_on, "unit:r:user", "unit:r:lib");
  EXPECT_TRUE(steps(m).empty());
}

}  // namespace
}  // namespace tiravelon::insight
