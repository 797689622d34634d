// Unit roles: one hand-built map per row of the role table, and the role basis.
#include <functional>

#include <gtest/gtest.h>

#include "builder.hpp"
#include "report/insight/insights.hpp"

namespace tiravelon::insight {
namespace {

using testing::ev;
using testing::LangScope;
using testing::Map;

// Checks the role given to a unit, its kind and the facts that justify it. Small helpers add links
// around one unit, `unit:r:u`; a table of cases builds a fresh map for each entry, runs `insights`
// and looks up that unit's card here. A missing card records a failure and yields an empty static
// card, so the remaining cases still run. The returned reference otherwise points into the guide,
// which must outlive it.
const Card& card_of_unit(const Insights& g, std::string_view unit) {
  for (const Card& c : g.cards) {
    if (c.unit == unit) return c;
  }
  ADD_FAILURE() << "no card " << unit;
  static const Card NONE;
  return NONE;
}

// Two more units that depend on `unit:r:u`.
void two_dependents(Map& m) {
  m.unit("d1").unit("d2");
  // One dependent comes through `depends_on` and the other through `imports`; cases that expect
  // "utilisée par 2 unités" therefore prove that both edge types count.
  m.link(EdgeType::depends_on, "unit:r:d1", "unit:r:u").link(EdgeType::imports, "unit:r:d2", "unit:r:u");
}

// The endpoint and the link must agree on the id: name `GET /a` gives `endpoint:r:u:GET /a`. The
// default path is a plain source file, so a case must pass a rule or another path to look like
// server pages.
void exposes(Map& m, std::string name, std::string protocol, std::optional<std::string> rule = std::nullopt,
             std::string path = "u/api.cs") {
  m.endpoint("u", name, protocol);
  m.link(EdgeType::exposes, "unit:r:u", "endpoint:r:u:" + name, {ev(path)}, rule);
}

// The id carries its ecosystem prefix, so `npm:vite` becomes the link target `pkg:npm:vite`.
void package(Map& m, std::string id) { m.link(EdgeType::depends_on, "unit:r:u", "pkg:" + id); }

// `basis` is compared whole, so it fixes the wording, the singular or plural form and the order of
// the reasons. `what` only labels a failure.
struct RoleCase {
  std::string what;
  std::function<void(Map&)> build;
  std::string role;
  std::string_view kind;
  std::vector<std::string> basis;
};

// Many cases satisfy several rows on purpose, so moving a row in the role table changes their
// result. The basis is gathered apart from the row that wins: the test project in the first case
// still reports its route.
TEST(Roles, FirstMatchingRowOfTheTableWins) {
  const RoleCase cases[] = {
      {"test name beats orchestrator and routes",
       [](Map& m) {
         // The name ends in `.Tests`, which must win over both the orchestrator flag and the route
         // added next.
         m.unit("u", {{"orchestrator", true}}, "Orders.Tests");
         exposes(m, "GET /a", "http");
       },
       "Tests", "tests", {"1 route HTTP exposée"}},
      {"aspire host",
       [](Map& m) {
         // The Aspire package decides the role here without an `orchestrator` attribute, and it is
         // not listed in the basis.
         m.unit("u", {{"framework", "net8.0"}, {"output", "Exe"}});
         package(m, "nuget:Aspire.Hosting.AppHost");
       },
       "Orchestrateur (Aspire AppHost)", "orchestrator", {"cible net8.0", "type de sortie Exe"}},
      {"maven parent at a workspace root",
       [](Map& m) {
         // The second unit matters: a unit alone at the repository root is not treated as an
         // aggregate. The `pom` packaging must be tested before the general workspace root row,
         // which this unit would match too.
         m.unit("u", {{"packaging", "pom"}, {"path", "."}, {"workspace_root", true}}).unit("other");
       },
       "Projet parent Maven (agrégat de modules)", "aggregate", {}},
      {"workspace root, even runnable",
       [](Map& m) { m.unit("u", {{"path", "."}, {"workspace_root", true}, {"host", "npm-start"}}).unit("o"); },
       "Racine d'espace de travail (monorepo)", "aggregate", {"script npm start"}},
      {"repository root", [](Map& m) { m.unit("u", {{"path", "."}}).unit("o"); },
       "Racine du dépôt (outillage, configuration commune)", "aggregate", {}},
      {"only unit at the root goes on", [](Map& m) { m.unit("u", {{"path", "."}}); }, "Unité sans rôle établi",
       "unknown", {}},
      {"containerized root skips the root row",
       [](Map& m) { m.unit("u", {{"path", "."}, {"containerized", true}}).unit("o"); },
       "Programme console ou service d'arrière-plan", "worker", {"Dockerfile dans son dossier"}},
      {"spring cloud gateway",
       [](Map& m) {
         m.unit("u", {{"host", "spring-boot"}});
         package(m, "maven:org.springframework.cloud:spring-cloud-starter-gateway");
         // With this route the unit also fits the web API row, so the case proves that the gateway
         // row comes first.
         exposes(m, "GET /a", "http");
       },
       "Passerelle d'API (Spring Cloud Gateway)", "gateway", {"classe @SpringBootApplication", "1 route HTTP exposée"}},
      {"yarp", [](Map& m) { m.unit("u", {{"framework", "net8.0"}, {"output", "Web"}}), package(m, "nuget:Yarp.ReverseProxy"); },
       "Passerelle d'API (YARP)", "gateway", {"cible net8.0", "type de sortie Web"}},
      {"ocelot without framework", [](Map& m) { m.unit("u"), package(m, "nuget:Ocelot"); },
       "Passerelle d'API (Ocelot)", "gateway", {}},
      {"eureka", [](Map& m) {
         // A `java-main` host would make the unit a console program if the Eureka package were not
         // looked at earlier.
         m.unit("u", {{"host", "java-main"}});
         package(m, "maven:org.springframework.cloud:spring-cloud-starter-netflix-eureka-server");
       },
       "Annuaire de services (Eureka)", "infra", {"point d'entrée main dans le code"}},
      {"platform package in a library falls to the library row",
       [](Map& m) { m.unit("u", {{"framework", "net8.0"}}), package(m, "nuget:Ocelot"); }, "Bibliothèque",
       "library", {"cible net8.0"}},
      {"shared library with a framework",
       [](Map& m) {
         // Two dependents make the library "partagée"; with the same framework and a single
         // dependent or none it stays a plain library.
         m.unit("u", {{"framework", "net8.0"}});
         two_dependents(m);
       },
       "Bibliothèque partagée", "library", {"cible net8.0", "utilisée par 2 unités"}},
      {"maui", [](Map& m) { m.unit("u", {{"ui", "maui"}}); }, "Application mobile et de bureau (.NET MAUI)", "app",
       {"interface graphique maui"}},
      {"soap before http",
       [](Map& m) {
         m.unit("u");
         // One SOAP operation outranks two HTTP routes, so the protocol decides and not the number
         // of interfaces. The basis counts each protocol apart, with its own singular or plural.
         exposes(m, "Pay", "soap");
         exposes(m, "GET /a", "http");
         exposes(m, "GET /b", "http");
       },
       "Service SOAP (WCF / ASMX)", "service", {"1 opération SOAP exposée", "2 routes HTTP exposées"}},
      {"grpc",
       [](Map& m) {
         m.unit("u");
         exposes(m, "A", "grpc");
         exposes(m, "B", "grpc");
       },
       "Service gRPC", "service", {"2 méthodes gRPC exposées"}},
      {"server pages by rule",
       [](Map& m) {
         m.unit("u");
         // The path is the ordinary default, so the rule on the link is the sole sign of a server
         // page.
         exposes(m, "GET /", "http", "webforms.page@1");
       },
       "Application web (pages serveur)", "app", {"1 route HTTP exposée"}},
      {"server pages by file",
       [](Map& m) {
         m.unit("u");
         // No rule is given, so the file extension decides; its capitals show that the match
         // ignores case.
         exposes(m, "GET /", "http", std::nullopt, "u/Pages/Index.CSHTML");
       },
       "Application web (pages serveur)", "app", {"1 route HTTP exposée"}},
      {"web api",
       [](Map& m) {
         // The basis names the target before the output type although the attributes are written
         // here in the opposite order.
         m.unit("u", {{"output", "Exe"}, {"framework", "net8.0"}});
         exposes(m, "GET /a", "http");
         exposes(m, "GET /b", "http");
         exposes(m, "GET /c", "http");
       },
       "Service ou API web", "service", {"cible net8.0", "type de sortie Exe", "3 routes HTTP exposées"}},
      {"desktop app exposing a route is a web service",
       [](Map& m) {
         // Without the route, `WinExe` alone gives a desktop application, as a later case shows.
         m.unit("u", {{"output", "WinExe"}});
         exposes(m, "GET /a", "http");
       },
       "Service ou API web", "service", {"type de sortie WinExe", "1 route HTTP exposée"}},
      {"front end", [](Map& m) { m.unit("u", {{"host", "npm-start"}}), package(m, "npm:vite"); },
       "Application web front-end", "app", {"script npm start"}},
      {"npm start without a front-end package", [](Map& m) { m.unit("u", {{"host", "npm-start"}}), package(m, "npm:express"); },
       "Programme console ou service d'arrière-plan", "worker", {"script npm start"}},
      {"desktop", [](Map& m) { m.unit("u", {{"output", "WinExe"}}); }, "Application de bureau", "app",
       {"type de sortie WinExe"}},
      {"wpf", [](Map& m) { m.unit("u", {{"ui", "wpf"}}); }, "Application de bureau", "app",
       {"interface graphique wpf"}},
      {"event service",
       [](Map& m) {
         m.unit("u", {{"host", "python-main"}});
         // Two distinct topics are linked, hence "2 types de message" in the basis.
         m.link(EdgeType::consumes, "unit:r:u", "topic:a").link(EdgeType::consumes, "unit:r:u", "topic:b");
       },
       "Service événementiel (consomme des messages)", "worker",
       {"point d'entrée main dans le code", "consomme 2 types de message"}},
      {"consuming library is no event service",
       [](Map& m) {
         // No host or output makes this unit runnable, so consuming a topic does not turn it into
         // an event service. Its one dependent makes it a library, and the basis still mentions
         // the topic.
         m.unit("u").unit("d1");
         m.link(EdgeType::consumes, "unit:r:u", "topic:a").link(EdgeType::depends_on, "unit:r:d1", "unit:r:u");
       },
       "Bibliothèque", "library", {"consomme 1 type de message", "utilisée par 1 unité"}},
      {"web output without interfaces", [](Map& m) { m.unit("u", {{"output", "Web"}}); },
       "Service web (interfaces non repérées)", "service", {"type de sortie Web"}},
      {"go main", [](Map& m) { m.unit("u", {{"host", "go-main"}}); }, "Programme console ou service d'arrière-plan",
       "worker", {"point d'entrée main dans le code"}},
      {"spring boot without interfaces", [](Map& m) { m.unit("u", {{"host", "spring-boot"}}); },
       "Programme console ou service d'arrière-plan", "worker", {"classe @SpringBootApplication"}},
      {"shared library without framework", [](Map& m) { m.unit("u"), two_dependents(m); }, "Bibliothèque partagée", "library",
       {"utilisée par 2 unités"}},
      {"orchestrators and tests are no dependents",
       [](Map& m) {
         // Three units point at `u`, but the orchestrator and the test unit, known by its name,
         // are left out. Only `d1` counts, through a `calls` link, which gives "utilisée par 1
         // unité" and not the shared role.
         m.unit("u").unit("host", {{"orchestrator", true}}).unit("u-tests").unit("d1");
         m.link(EdgeType::depends_on, "unit:r:host", "unit:r:u")
             .link(EdgeType::depends_on, "unit:r:u-tests", "unit:r:u")
             .link(EdgeType::calls, "unit:r:d1", "unit:r:u");
       },
       "Bibliothèque", "library", {"utilisée par 1 unité"}},
      {"nothing at all", [](Map& m) { m.unit("u"); }, "Unité sans rôle établi", "unknown", {}},
      {"non-string attributes are absent",
       [](Map& m) { m.unit("u", {{"output", 1}, {"host", nullptr}, {"framework", 8}, {"ui", true}}); },
       "Unité sans rôle établi", "unknown", {}},
  };
  for (const RoleCase& c : cases) {
    // A new map per case keeps units and links of one case from changing the next.
    Map m;
    c.build(m);
    const Insights g = insights(m.g, "2025-01-01");
    const Card& card = card_of_unit(g, "unit:r:u");
    // Non-fatal checks with the case label let one run report every row that changed.
    EXPECT_EQ(card.role, c.role) << c.what;
    EXPECT_EQ(card.kind, c.kind) << c.what;
    EXPECT_EQ(card.role_basis, c.basis) << c.what;
  }
}

TEST(Roles, FrameworkAndEnglishTexts) {
  Map m;
  m.unit("u", {{"framework", "net8.0"}, {"output", "Exe"}});
  m.endpoint("u", "GET /a");
  m.link(EdgeType::exposes, "unit:r:u", "endpoint:r:u:GET /a");
  // The whole guide is a temporary, but it lives until the end of this full expression.
  EXPECT_EQ(insights(m.g, "").cards[0].framework, "net8.0");
  // The language holds until the end of the test. The guide is computed again below because a card
  // stores its role and basis as finished text.
  LangScope en(Lang::en);
  const Card c = insights(m.g, "").cards[0];
  EXPECT_EQ(c.role, "Web service or API");
  EXPECT_EQ(c.role_basis, (std::vector<std::string>{"target net8.0", "output type Exe", "1 exposed HTTP route"}));
  Map bare;
  bare.unit("u");
  // A unit without the attribute has no framework at all, which differs from an empty string.
  EXPECT_EQ(insights(bare.g, "").cards[0].framework, std::nullopt);
}

}  // namespace
}  // namespace tiravelon::insight
