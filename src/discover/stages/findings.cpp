// The last step of a scan: the smells that the single parse found become the map's findings.
#include "discover/smells/findings.hpp"

#include <array>
#include <string>

#include "core/i18n.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "discover/code/paths.hpp"
#include "discover/code/specs.hpp"
#include "discover/state.hpp"

namespace tiravelon::discover {

namespace {

// French message shapes, `{}` standing for each part that varies; `findings` hands them to
// `tr_composed` with a finished message when the output language is English. Neighbouring literals
// join into one entry, so a comma lost between two entries would merge them. The size is written
// out: one entry too many fails to compile, while one too few leaves an empty template at the end.
constexpr std::array<std::string_view, 22> SMELL_TEMPLATES = {
    "`{}()` attend la tâche de façon synchrone",
    "`{}` attend la tâche de façon synchrone",
    "`Task.{}(…)` bloque le fil en attendant des tâches",
    "`async void {}` : ses exceptions échappent à l'appelant",
    "`catch` vide : {} ignorée sans trace",
    "texte de commande SQL construit à l'exécution (risque d'injection SQL)",
    "texte de commande SQL `{}` construit à l'exécution plus haut (risque d'injection SQL)",
    "texte de commande SQL reçu en paramètre `{}` : sûr seulement si aucun appelant ne le construit",
    "`new {}(…)` reçoit un texte SQL construit à l'exécution (risque d'injection SQL)",
    "`new HttpClient()` à chaque appel : les connexions ne sont pas réutilisées (épuisement des "
    "sockets sous charge)",
    "`{}` appelé dans une boucle `{}` (ligne {}) : un aller-retour par itération",
    "Texte SQL {} puis passé à `{}` (`{}`) : risque d'injection SQL ; passer les valeurs en "
    "paramètres (`$1`, `?`)",
    "Texte SQL {} puis passé à `{}` (`{}`) : risque d'injection SQL ; utiliser des paramètres "
    "(`?`, `:nom`)",
    "`if {} != nil {}` vide : l'erreur est vérifiée puis ignorée sans trace",
    "`http.Transport` créé à chaque appel de `{}` : son pool de connexions est perdu à chaque fois "
    "(les transports sont faits pour être réutilisés)",
    "`{}()` créé à chaque appel de `{}` : les connexions ne sont jamais réutilisées",
    "`{}` à chaque appel de `{}` : les connexions ne sont pas réutilisées (épuisement des sockets "
    "sous charge)",
    "{} dans une boucle `{}` (ligne {}) : les attentes s'enchaînent une par une au lieu d'être "
    "lancées ensemble",
    "Texte SQL construit à l'exécution (`{}`) : risque d'injection SQL",
    "`except` qui ne fait que `pass` : {} ignorée sans trace",
    "`{}` dans une coroutine (`async def`) : {}, toute la boucle d'événements attend",
    "`{}` appelé pour chaque élément d'une compréhension (ligne {}) : un aller-retour par élément",
};

}  // namespace

// The span views an array of static storage, so callers may keep it.
std::span<const std::string_view> smell_templates() { return SMELL_TEMPLATES; }

// Findings come out by ascending file index, the order of the map, and within a file in the order
// of its list. The keys of `smells` are places in `files`.
std::vector<Finding> findings(std::span<const FindingFile> files,
                              const std::map<size_t, std::vector<smells::Smell>>& smells) {
  std::vector<Finding> out;
  const bool english = lang() == Lang::en;
  for (const auto& [index, list] : smells) {
    // A key past the end means that the smells and the files come from different lists: stop
    // before indexing.
    if (index >= files.size()) code::fatal("index de fichier hors limites");
    const FindingFile& file = files[index];
    std::string subject = file_id(file.repo, file.path);
    for (const smells::Smell& smell : list) {
      Finding f;
      f.rule = std::string(smell.rule);
      f.subject = subject;
      f.confidence = smell.weak ? Confidence::moyenne : Confidence::haute;
      if (english) {
        // The key is built from the untranslated message with its ASCII digits removed, so a
        // finding keeps its key when only a line number moves: "(ligne 42)" and "(ligne 57)" both
        // give "(ligne )". Digits within names go too, so smells of one file and rule that differ
        // only by digits share a key.
        std::string key = f.rule + "|" + subject + "|";
        for (char c : smell.message) {
          if (c < '0' || c > '9') key.push_back(c);
        }
        f.attrs.emplace("key", std::move(key));
        f.message = tr_composed(smell.message, SMELL_TEMPLATES);
      } else {
        f.message = smell.message;
      }
      // Path, hash and commit are copied into strings here, so the evidence does not depend on the
      // views in `files`.
      f.evidence = Evidence{repo_id(file.repo),
                            file.commit ? std::optional<std::string>(*file.commit) : std::nullopt,
                            std::string(file.path), smell.line, smell.col, std::string(file.hash)};
      out.push_back(std::move(f));
    }
  }
  return out;
}

// The last stage turns the smells that the single parse found per file into the map's findings.
// Build tooling and bundled libraries are none of the unit's code: their smells are no findings.
Result<void> stage_findings(ScanState& s) {
  // One entry per scanned file, in the same order, since the smells refer to files by index. The
  // commit is a view into `s.repos`, which must stay unchanged until `findings` returns.
  std::vector<FindingFile> files;
  files.reserve(s.files.size());
  for (const FileRecord& f : s.files) {
    const Repo& r = s.repos[f.repo];
    files.push_back(FindingFile{r.name, r.commit ? std::optional<std::string_view>(*r.commit) : std::nullopt,
                                f.path, f.hash});
  }
  // This removes the entries from the scan state itself. An index out of range is kept, so that
  // `findings` stops on it rather than having it vanish here.
  std::erase_if(s.parsed.smells, [&](const auto& entry) {
    return entry.first < s.files.size() && code::is_foreign(code::origin_of(ascii_lower(s.files[entry.first].path)));
  });
  std::vector<Finding> found = findings(files, s.parsed.smells);
  // Added after the findings already in the map, which keep their order.
  s.graph.findings.insert(s.graph.findings.end(), std::make_move_iterator(found.begin()),
                          std::make_move_iterator(found.end()));
  return s.stage_report("anti-patterns", 10);
}

}  // namespace tiravelon::discover
