// Every counted phrase of the reports takes its singular at 1 (and, in French, at 0): one table of
// phrases, each written for 0, 1 and 2 in French and in English.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "core/i18n.hpp"
#include "report/front/front.hpp"
#include "report/insight/insights.hpp"

namespace tiravelon {
namespace {

// The first line of `text` that starts with `start`, or the whole text when none does.
std::string line_starting(const std::string& text, std::string_view start) {
  // An empty text never enters the loop and is returned as it is.
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    // On the last line there may be no line feed; npos as the length then means "up to the end".
    const std::string_view line = std::string_view(text).substr(at, end == std::string::npos ? end : end - at);
    // The line is copied into a string because callers pass temporaries: a view into `text` would
    // dangle once the caller's expression ends.
    if (line.starts_with(start)) return std::string(line);
    // Without this exit, npos + 1 would wrap to 0 and the scan would start over for ever.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // Handing back the whole text makes a failed comparison print what the report really contained.
  return text;
}

// Files and lines both get `n`, so one card checks two nouns. The start "Repo" is the same in
// French and English, which lets one search serve both languages.
std::string card_line(uint64_t n) {
  insight::Card c;
  c.repo = "r";
  c.files = n;
  c.lines = n;
  c.language = "go";
  std::string out;
  insight::card(c, {}, out);
  return line_starting(out, "Repo");
}

// The total stays at 3 and only the linked count moves, so the agreement of "relié" must follow
// `n` and not the total. The searched start stops before the colon, because French puts a space
// there and English does not.
std::string coverage_line(uint64_t n) {
  insight::Insights g;
  g.target = "t";
  g.coverage.push_back(insight::RepoCoverage{"r", 3, n, 0, {}, {}});
  return line_starting(insight::markdown(g).value(), "- **r**");
}

// A front view of `n` screens and `n` server calls, every call common to almost every screen.
front::FrontView screens_and_calls(uint64_t n) {
  // No screen lists these calls, yet the expected title says "0 sans écran": calls marked common
  // are counted apart from calls without a screen.
  front::FrontView v;
  v.name = "w";
  for (uint64_t i = 0; i < n; ++i) {
    v.screens.emplace_back();
    v.sites.emplace_back();
    v.sites.back().common = true;
  }
  return v;
}

// One screen with `n` calls, all of them writes, and `n` files reached.
std::string screen_line(uint64_t n) {
  // The name, path, file and line are fixed, so the text before the counts is the same for each
  // `n`.
  front::FrontView v;
  front::Screen s;
  s.name = "Orders";
  s.path = "/orders";
  s.file = "App.tsx";
  s.line = 7;
  s.reach = n;
  for (uint64_t i = 0; i < n; ++i) {
    // A screen refers to its calls by their index in `v.sites`, so the index and the site are
    // added in the same step.
    s.sites.push_back(i);
    v.sites.emplace_back();
    // The method is what makes the call a write, so calls and writes are both `n`.
    v.sites.back().method = "POST";
  }
  v.screens = {s};
  // The group lists its screens by index too: 0 is the one screen set just above.
  v.groups = {{"orders", {0}}};
  return line_starting(front::summary_markdown(v), "- Orders");
}

// The cost block: a feature of `n` screens, hard lines and commits, and a deletion of `n` lines.
std::string cost_lines(uint64_t n) {
  // Own lines stay at 5, a plural in every row, so the singular of "très complexe" is shown to
  // depend on the hard lines alone.
  front::FrontView v;
  v.cost.files.push_back(cost::FileCost{"a.ts", 1, 1, 0, 0, {}});
  cost::Feature f;
  f.group = "g";
  f.screens = n;
  f.own_lines = 5;
  f.hard_lines = n;
  f.commits = n;
  v.cost.features = {f};
  cost::Action a;
  a.kind = "delete";
  a.files = {"x.ts"};
  a.lines = n;
  v.cost.actions = {a};
  const std::string md = front::summary_markdown(v);
  // The two lines are joined so that one expected string covers the feature and the deletion.
  return line_starting(md, "- g") + "\n" + line_starting(md, "- supprimer");
}

// `make` is called anew for each language and count, so the phrase is built under the language set
// just before. The position in `fr` and `en` is the count itself.
struct Phrase {
  const char* name;
  std::function<std::string(uint64_t)> make;
  std::array<const char*, 3> fr, en;  // for 0, 1 and 2
};

// English keeps the plural at 0 ("0 units"), where French takes the singular. The `labelled_fr`
// row and the three "front" rows expect French text in both languages, so their English column
// repeats the French one. "parcours" has one form in French, so only the English column, paths,
// path, paths, shows that a choice was made.
TEST(CountedPhrases, SingularAtOneAndInFrenchAtZero) {
  const Phrase phrases[] = {
      {"labelled", [](uint64_t n) { return labelled(n, "unité", "unités"); },
       {"0 unité", "1 unité", "2 unités"}, {"0 units", "1 unit", "2 units"}},
      {"labelled_fr", [](uint64_t n) { return labelled_fr(n, "autre lien", "autres liens"); },
       {"0 autre lien", "1 autre lien", "2 autres liens"}, {"0 autre lien", "1 autre lien", "2 autres liens"}},
      {"plural_form", [](uint64_t n) { return std::string(plural_form(n, "parcours|parcours")); },
       {"parcours", "parcours", "parcours"}, {"paths", "path", "paths"}},
      {"card", card_line,
       {"Repo `r`, 0 fichier, 0 ligne de Go.", "Repo `r`, 1 fichier, 1 ligne de Go.",
        "Repo `r`, 2 fichiers, 2 lignes de Go."},
       {"Repo `r`, 0 files, 0 lines of Go.", "Repo `r`, 1 file, 1 line of Go.", "Repo `r`, 2 files, 2 lines of Go."}},
      {"coverage", coverage_line,
       {"- **r** : 0 sur 3 relié", "- **r** : 1 sur 3 relié", "- **r** : 2 sur 3 reliés"},
       {"- **r**: 0 of 3 linked", "- **r**: 1 of 3 linked", "- **r**: 2 of 3 linked"}},
      {"front title",
       [](uint64_t n) { return line_starting(front::summary_markdown(screens_and_calls(n)), "# w"); },
       {"# w : 0 écran, 0 appel au serveur (0 commun à presque tous les écrans, 0 sans écran)",
        "# w : 1 écran, 1 appel au serveur (1 commun à presque tous les écrans, 0 sans écran)",
        "# w : 2 écrans, 2 appels au serveur (2 communs à presque tous les écrans, 0 sans écran)"},
       {"# w : 0 écran, 0 appel au serveur (0 commun à presque tous les écrans, 0 sans écran)",
        "# w : 1 écran, 1 appel au serveur (1 commun à presque tous les écrans, 0 sans écran)",
        "# w : 2 écrans, 2 appels au serveur (2 communs à presque tous les écrans, 0 sans écran)"}},
      {"front screen", screen_line,
       {"- Orders `/orders` (App.tsx:7) : 0 appel dont 0 écriture, 0 fichier atteint",
        "- Orders `/orders` (App.tsx:7) : 1 appel dont 1 écriture, 1 fichier atteint",
        "- Orders `/orders` (App.tsx:7) : 2 appels dont 2 écritures, 2 fichiers atteints"},
       {"- Orders `/orders` (App.tsx:7) : 0 appel dont 0 écriture, 0 fichier atteint",
        "- Orders `/orders` (App.tsx:7) : 1 appel dont 1 écriture, 1 fichier atteint",
        "- Orders `/orders` (App.tsx:7) : 2 appels dont 2 écritures, 2 fichiers atteints"}},
      {"front cost", cost_lines,
       {"- g : 0 écran, 5 lignes propres dont 0 très complexe, 0 commit en 12 mois\n- supprimer x.ts (0 ligne)",
        "- g : 1 écran, 5 lignes propres dont 1 très complexe, 1 commit en 12 mois\n- supprimer x.ts (1 ligne)",
        "- g : 2 écrans, 5 lignes propres dont 2 très complexes, 2 commits en 12 mois\n- supprimer x.ts (2 lignes)"},
       {"- g : 0 écran, 5 lignes propres dont 0 très complexe, 0 commit en 12 mois\n- supprimer x.ts (0 ligne)",
        "- g : 1 écran, 5 lignes propres dont 1 très complexe, 1 commit en 12 mois\n- supprimer x.ts (1 ligne)",
        "- g : 2 écrans, 5 lignes propres dont 2 très complexes, 2 commits en 12 mois\n- supprimer x.ts (2 lignes)"}},
  };
  for (const Phrase& p : phrases) {
    for (Lang l : {Lang::fr, Lang::en}) {
      // The language is shared state, so it must be set before `make` runs.
      set_lang(l);
      // Both branches are arrays of the same type, so this binds to the table's own row without a
      // copy.
      const auto& want = l == Lang::fr ? p.fr : p.en;
      // The bound matches the three texts of a row; a larger one would read past the array.
      for (uint64_t n = 0; n < 3; ++n) {
        // A mismatch is recorded and the loop goes on, so the language is still put back after the
        // loops.
        EXPECT_EQ(p.make(n), want[n]) << p.name << ", " << (l == Lang::fr ? "fr " : "en ") << n;
      }
    }
  }
  // The setting outlives this test. Tests run later in the same process that expect French texts
  // would otherwise find English ones.
  set_lang(Lang::fr);
}

}  // namespace
}  // namespace tiravelon
