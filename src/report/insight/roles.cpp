/*
 * Decides what a unit is from its attributes, the interfaces it exposes, its packages and its
 * relations to other units. role_of first gathers these signals, then writes the ones worth
 * showing into the basis, and last runs a chain of tests where the first match wins. The order of
 * that chain is therefore the rule itself: test code and aggregates come first, then platform
 * pieces, libraries, exposed interfaces and finally weaker hints. The basis is complete before the
 * chain starts, so it can list signals that did not decide the role.
 */
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "report/insight/attrs.hpp"
#include "report/insight/prepared.hpp"
#include "core/i18n.hpp"
#include "core/text.hpp"

namespace tiravelon::insight {

namespace {

// One row of the table below: a unit that declares at least one of the artefacts gets this kind
// and label. The views must point to static text, since Role keeps the kind as a view.
struct PlatformRole {
  std::array<std::string_view, 4> artefacts;  // unused places stay empty
  std::string_view kind;
  std::string_view label;
};

// Platform pieces whose mere presence says what the unit is, whatever else it exposes.
constexpr PlatformRole PLATFORM_ROLES[] = {
    {{"org.springframework.cloud:spring-cloud-config-server"}, "infra",
     "Serveur de configuration (Spring Cloud Config)"},
    {{"org.springframework.cloud:spring-cloud-starter-netflix-eureka-server"}, "infra",
     "Annuaire de services (Eureka)"},
    {{"de.codecentric:spring-boot-admin-starter-server"}, "infra", "Console de supervision (Spring Boot Admin)"},
    {{"org.springframework.cloud:spring-cloud-starter-gateway",
      "org.springframework.cloud:spring-cloud-starter-gateway-server-webflux",
      "org.springframework.cloud:spring-cloud-starter-gateway-server-webmvc",
      "org.springframework.cloud:spring-cloud-starter-gateway-mvc"},
     "gateway", "Passerelle d'API (Spring Cloud Gateway)"},
    {{"Yarp.ReverseProxy"}, "gateway", "Passerelle d'API (YARP)"},
    {{"Ocelot"}, "gateway", "Passerelle d'API (Ocelot)"},
};

// These names count only for a unit started by npm start; elsewhere in the chain they decide
// nothing.
constexpr std::string_view FRONT_END_PACKAGES[] = {"react", "react-dom", "vue",    "@angular/core", "next",
                                                   "svelte", "vite",     "@docusaurus/core", "preact"};

// Tells a page rendered by the server from a plain route, by the rule that found the link or else
// by the file of its first evidence. The path is lowered first, so Index.CSHTML matches too.
bool server_pages(const Edge& e) {
  if (e.rule == "webforms.page@1" || e.rule == "aspnet.mvc-conventional-route@1") return true;
  if (e.evidence.empty()) return false;
  const std::string path = ascii_lower(e.evidence.front().path);
  return path.ends_with(".razor") || path.ends_with(".cshtml") || path.ends_with(".aspx");
}

}  // namespace

Role role_of(const Node& unit, const Ix& ix, const Prepared& rel) {
  const Node* u = &unit;
  const auto framework = text_attr(u, "framework");
  const std::string_view output = text_attr(u, "output").value_or("");
  const std::string_view host = text_attr(u, "host").value_or("");
  const std::string_view ui = text_attr(u, "ui").value_or("");
  const bool containerized = has_attr(u, "containerized");
  // Any one sign of something to start is enough. A ui of wpf or winforms is not among them, so a
  // WPF control library with a framework and no executable output stays a library.
  const bool runnable = output == "WinExe" || output == "Exe" || output == "Web" || !host.empty() || containerized ||
                        ui == "maui";

  const Links& exposures = Prepared::in(rel.exposures, unit.id);
  uint64_t soap = 0, http = 0, grpc = 0;
  bool pages = false;
  for (const Edge* e : exposures) {
    // A link whose target has no protocol compares unequal to all three names and adds to no
    // count.
    const auto protocol = text_attr(ix.node(e->target), "protocol");
    soap += protocol == "soap";
    http += protocol == "http";
    grpc += protocol == "grpc";
    pages = pages || server_pages(*e);
  }
  const IdSet& packages = Prepared::in(rel.packages, unit.id);
  const uint64_t consumed = rel.consumed_by(unit.id);
  const uint64_t dependents = rel.dependents(unit.id).size();

  Role r;
  if (framework) r.framework = std::string(*framework);
  auto& basis = r.role_basis;
  if (framework) basis.push_back(trf("cible {}", *framework));
  if (!output.empty()) basis.push_back(trf("type de sortie {}", output));
  // Another host value adds no line here, although it still makes the unit runnable.
  if (host == "go-main" || host == "java-main" || host == "python-main") {
    basis.push_back(tr_text("point d'entrée main dans le code"));
  } else if (host == "npm-start") {
    basis.push_back(tr_text("script npm start"));
  } else if (host == "spring-boot") {
    basis.push_back(tr_text("classe @SpringBootApplication"));
  }
  if (containerized) basis.push_back(tr_text("Dockerfile dans son dossier"));
  if (!ui.empty()) basis.push_back(trf("interface graphique {}", ui));
  if (soap > 0) basis.push_back(labelled(soap, "opération SOAP exposée", "opérations SOAP exposées"));
  if (http > 0) basis.push_back(labelled(http, "route HTTP exposée", "routes HTTP exposées"));
  if (grpc > 0) basis.push_back(labelled(grpc, "méthode gRPC exposée", "méthodes gRPC exposées"));
  if (consumed > 0) basis.push_back(trf("consomme {}", labelled(consumed, "type de message", "types de message")));
  if (dependents > 0) basis.push_back(trf("utilisée par {}", labelled(dependents, "unité", "unités")));

  // Fills in the label and kind and returns a copy of r with the basis gathered so far, so it must
  // be called after the last push_back. Only the label is translated; the kind stays a fixed word.
  auto set = [&](std::string_view label, std::string_view kind) {
    r.role = tr_text(label);
    r.kind = kind;
    return r;
  };

  const auto parent = unit.parent ? std::optional<std::string_view>(*unit.parent) : std::nullopt;
  // at() throws when the key is missing, so the relations must have an entry for the parent of
  // every unit passed here, including the empty key for units without one.
  const IdSet& siblings = rel.units_by_parent.at(parent);
  // Being at the root counts only when another unit shares the parent: a repo whose single unit
  // sits at "." is judged by the later tests.
  const bool at_root = text_attr(u, "path") == "." &&
                       std::any_of(siblings.begin(), siblings.end(), [&](std::string_view id) { return id != unit.id; });

  if (rel.tests.contains(unit.id)) return set("Tests", "tests");
  if (rel.orchestrators.contains(unit.id)) return set("Orchestrateur (Aspire AppHost)", "orchestrator");
  if (text_attr(u, "packaging") == "pom") return set("Projet parent Maven (agrégat de modules)", "aggregate");
  if (at_root && has_attr(u, "workspace_root")) return set("Racine d'espace de travail (monorepo)", "aggregate");
  if (at_root && !runnable && exposures.empty()) {
    return set("Racine du dépôt (outillage, configuration commune)", "aggregate");
  }
  // A unit with a framework but nothing to run may just reference a gateway package, so it skips
  // this table and becomes a library below.
  if (!framework || runnable) {
    for (const PlatformRole& row : PLATFORM_ROLES) {
      for (std::string_view artefact : row.artefacts) {
        // Rows are tried from the top, so a unit that declares both the Eureka server and a
        // gateway starter is named a service directory. Empty places are skipped so that they are
        // never looked up as a package name.
        if (!artefact.empty() && packages.contains(artefact)) return set(row.label, row.kind);
      }
    }
  }
  // This comes before the interface tests: a library that declares routes for its host stays a
  // library, and the routes show only in its basis.
  if (framework && !runnable) return set(dependents >= 2 ? "Bibliothèque partagée" : "Bibliothèque", "library");
  if (ui == "maui") return set("Application mobile et de bureau (.NET MAUI)", "app");
  // From here one interface is enough and the order settles mixtures: 1 SOAP operation beside 20
  // HTTP routes still gives a SOAP service.
  if (soap > 0) return set("Service SOAP (WCF / ASMX)", "service");
  if (grpc > 0) return set("Service gRPC", "service");
  // Tested before plain HTTP, because a unit with server pages can also expose HTTP routes and
  // would otherwise be named a web API.
  if (pages) return set("Application web (pages serveur)", "app");
  if (http > 0) return set("Service ou API web", "service");
  if (host == "npm-start" && std::any_of(std::begin(FRONT_END_PACKAGES), std::end(FRONT_END_PACKAGES),
                                         [&](std::string_view p) { return packages.contains(p); })) {
    return set("Application web front-end", "app");
  }
  if (output == "WinExe" || ui == "wpf" || ui == "winforms") return set("Application de bureau", "app");
  // Reached only when no SOAP, gRPC, HTTP or page interface was found, so a web API that also
  // consumes messages keeps its service role.
  if (consumed > 0 && runnable) return set("Service événementiel (consomme des messages)", "worker");
  if (output == "Web") return set("Service web (interfaces non repérées)", "service");
  if (runnable) return set("Programme console ou service d'arrière-plan", "worker");
  // Units left here have no framework and nothing to run, so only their dependents speak for them:
  // two or more make a shared library, one a library, and none leaves the role unknown.
  if (dependents >= 2) return set("Bibliothèque partagée", "library");
  if (dependents == 1) return set("Bibliothèque", "library");
  return set("Unité sans rôle établi", "unknown");
}

}  // namespace tiravelon::insight
