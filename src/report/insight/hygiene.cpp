/*
 * Each rule here scans the edges or the cards, collects its occurrences first, and appends a
 * single risk for all of them, or nothing when there are none. The rules share only the output
 * vector and don't read each other's results. The severity they leave is provisional: `grade` must
 * run afterwards to replace it and fill in the reach.
 */
#include <fmt/format.h>

#include "report/insight/attrs.hpp"
#include "report/insight/risks.hpp"
#include "core/i18n.hpp"

namespace tiravelon::insight {

namespace {

// A risk gathering the occurrences of one hygiene rule; its severity is set by the grading.
Risk hygiene_risk(std::string_view kind, std::string title, std::string_view reading) {
  Risk r;
  // Risk keeps only a view of the kind, so callers must pass a string that outlives the risk, such
  // as a literal.
  r.kind = kind;
  r.severity = "basse";
  r.title = std::move(title);
  r.reading = tr(reading);
  return r;
}

}  // namespace

void fixed_addresses(const Graph& map, const Ix& ix, std::vector<Risk>& risks) {
  std::vector<std::pair<const Edge*, std::string_view>> listed;
  for (const Edge& e : map.edges) {
    const auto via = text_attr(e.attrs, "via");
    if (via &&
        (via->find("://localhost") != std::string_view::npos || via->find("://127.0.0.1") != std::string_view::npos)) {
      listed.emplace_back(&e, *via);
    }
  }
  if (listed.empty()) return;
  Risk r = hygiene_risk(
      "adresse-figee",
      labelled(listed.size(), "adresse de service figée sur localhost", "adresses de service figées sur localhost"),
      "Adresse de poste de développement dans la configuration : le déploiement la remplace sans "
      "doute (transformations de .config, variables). À vérifier avant de se fier au lien en "
      "production.");
  for (const auto& [e, via] : listed) {
    r.subjects.push_back(e->source);
    r.facts.push_back(fact(fmt::format("{} → {}", ix.name(e->source), via), e->evidence));
  }
  risks.push_back(std::move(r));
}

// Its kind is among the structural ones in the grading and not among those counted by subjects, so
// its reach follows the units that depend on the sources.
void library_references(const Graph& map, const Ix& ix, std::vector<Risk>& risks) {
  std::vector<const Edge*> listed;
  for (const Edge& e : map.edges) {
    if (e.type == EdgeType::depends_on && e.target.starts_with("pkg:assembly:")) listed.push_back(&e);
  }
  if (listed.empty()) return;
  Risk r =
      hygiene_risk("binaire",
                   trf("{} à une DLL sans paquet NuGet ni projet source dans la cible",
                       labelled(listed.size(), "référence", "références")),
                   "Binaire référencé par chemin : ni un paquet NuGet ni un projet de la cible ne le produit, donc "
                   "sa version et son origine ne sont pas tracées. Ce genre de DLL bloque souvent une migration "
                   "(.NET moderne, 64 bits) : retrouver sa source ou le paquet équivalent.");
  // One source may reference several DLLs: three references from two sources give a title counting
  // 3, three facts and two subjects.
  IdSet sources;
  for (const Edge* e : listed) {
    sources.insert(e->source);
    // Without a hint path the fact falls back to the target id, so every reference still shows
    // something.
    const std::string_view shown = text_attr(e->attrs, "hint_path").value_or(e->target);
    r.facts.push_back(fact(fmt::format("{} → {}", ix.name(e->source), shown), e->evidence));
  }
  r.subjects.assign(sources.begin(), sources.end());
  risks.push_back(std::move(r));
}

// The title's totals come from the cards and the facts from the file nodes marked "orphan". Cards
// with 2, 0 and 3 dead files give 5 files in 2 units.
void dead_code(std::span<const Card> cards, const Ix& ix, std::vector<Risk>& risks) {
  std::vector<const Card*> listed;
  uint64_t files = 0;
  for (const Card& c : cards) {
    if (c.dead_files == 0) continue;
    listed.push_back(&c);
    files += c.dead_files;
  }
  if (listed.empty()) return;
  Risk r = hygiene_risk("code-mort",
                        trf("{} que rien ne cite, dans {}", labelled(files, "fichier", "fichiers"),
                            labelled(listed.size(), "unité", "unités")),
                        "Code mort probable : à confirmer (réflexion, chargement dynamique) avant suppression ; à ne "
                        "pas lire en priorité.");
  // One fact per file, naming it and citing it, so that the reader can open what to confirm.
  for (const Card* c : listed) {
    r.subjects.push_back(c->unit);
    auto files = ix.files_of_unit.find(c->unit);
    // The unit stays among the subjects even when the index holds no files for it; it just adds no
    // fact.
    if (files == ix.files_of_unit.end()) continue;
    for (const Node* f : files->second) {
      if (!has_attr(f, "orphan")) continue;
      Fact dead{fmt::format("{} : {}", c->name, after_second_colon(f->id)), {}};
      // A file without evidence still gets its fact, with nothing cited.
      if (auto at = file_evidence(f, 1)) dead.evidence.push_back(std::move(*at));
      r.facts.push_back(std::move(dead));
    }
  }
  risks.push_back(std::move(r));
}

void untested(std::span<const Card> cards, std::vector<Risk>& risks) {
  std::vector<const Card*> listed;
  for (const Card& c : cards) {
    // The role is a translated label, so it is compared with the translation of "Tests"; the
    // interface language must be the one the card was built in. The size limit is strict: 200
    // lines are left out, 201 are listed.
    if (!c.tested && c.role != tr("Tests") && c.lines > 200) listed.push_back(&c);
  }
  if (listed.empty()) return;
  Risk r = hygiene_risk("sans-test", labelled(listed.size(), "unité sans test repéré", "unités sans test repéré"),
                        "Aucun fichier ni projet de test ne la vise : toute modification se vérifie à la main. Écrire "
                        "des tests de caractérisation avant de refactorer.");
  for (const Card* c : listed) {
    r.subjects.push_back(c->unit);
    // The evidence is empty because an absence has no line to cite.
    r.facts.push_back(Fact{trf("{} ({} lignes)", c->name, c->lines), {}});
  }
  risks.push_back(std::move(r));
}

}  // namespace tiravelon::insight
