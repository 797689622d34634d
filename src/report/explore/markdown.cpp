/*
 * Renders a Paths answer as Markdown: a title, a note on what the mode proves, then a numbered
 * section per route or a sentence saying none was found.
 */
#include <fmt/format.h>

#include "report/explore/explore.hpp"
#include "core/i18n.hpp"

namespace tiravelon::explore {

std::string paths_markdown(const Paths& paths) {
  // Any other mode, such as the "possible" set by paths(), gets the second note.
  const bool flux = paths.mode == "flux";
  std::string out = trf("# Comment {} atteint {}\n\n", paths.from_name, paths.to_name);
  out += flux ? "Mode flux : chaque étape part du code atteint par l'étape précédente (gestionnaire de "
                "l'interface appelée ou du message consommé, puis ses imports).\n\n"
              : "Mode dépendances possibles : liens entre unités, sans preuve que l'un déclenche l'autre.\n\n";
  size_t number = 0;
  for (const Route& route : paths.routes) {
    out += fmt::format("## Chemin {} ({} étape(s))\n\n", ++number, route.size());
    for (const Hop& h : route) {
      // With no evidence to cite, cite_first gives an empty text and the line ends after the dash.
      out += fmt::format("- [{}] **{}** {} — {}\n", h.step, h.from_name, h.what, cite_first(h.evidence));
    }
    out += '\n';
  }
  if (paths.routes.empty()) {
    // Flux is tested first, so the code flag only matters in the other mode.
    if (flux) {
      out += tr("Aucun flux prouvé. Le mode « dépendances possibles » peut montrer des liens indirects.\n");
    } else if (paths.code) {
      out += "Aucun chemin trouvé, même en suivant les dépendances de code.\n";
    } else {
      out += "Aucun chemin d'exécution trouvé (appels, messages, bases). Essayez en suivant aussi les "
             "dépendances de code.\n";
    }
  }
  return out;
}

}  // namespace tiravelon::explore
