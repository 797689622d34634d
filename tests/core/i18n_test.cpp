/*
 * Checks how texts written in French, which are also the keys of the English table, reach the user
 * in the chosen language. The language is read from a tag or the environment and set for the whole
 * process. Lookups, hole filling and the translation of already composed messages then depend on
 * it, so the tests here that switch it put French back afterwards. The last tests look at the
 * table itself: that a French run never builds it, that bad content is reported, and that the
 * embedded text keeps its strict layout.
 */
#include "core/i18n.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tiravelon::embedded {
// The raw text of the English table. It is declared here so that the table tests can check its
// layout line by line and not just its parsed content.
extern const std::string_view EN_JSON;
}

namespace tiravelon {
namespace {

// Every test that switches the language gets French back, whatever happens inside it.
class I18n : public ::testing::Test {
 protected:
  // Runs even when a failed ASSERT leaves the test body early. Without it, English would carry
  // over into later tests of the same process.
  void TearDown() override { set_lang(Lang::fr); }
};

// The client-call and findings stages pass their templates in this order.
constexpr std::string_view FINDING_TEMPLATES[] = {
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

TEST(LangFromTag, ReadsThePrimarySubtag) {
  // The language part ends at '_', '-' or '.', and surrounding blanks, the no-break space
  // included, and letter case are ignored. '@' does not end it, so "fr@euro" is not French and
  // counts as English like other languages. An empty language part, "C" and "POSIX" name no
  // language and give no answer.
  const std::pair<const char*, std::optional<Lang>> cases[] = {
      {"fr_FR.UTF-8", Lang::fr}, {"FR", Lang::fr},     {" fr-CA ", Lang::fr},
      {"fr", Lang::fr},          {"\u00a0fr\t\n", Lang::fr},
      {"en_US.UTF-8", Lang::en}, {"de_DE", Lang::en},  {"fra", Lang::en},
      {"french", Lang::en},      {"fr@euro", Lang::en}, {"ÉN", Lang::en},
      {"", std::nullopt},        {"   ", std::nullopt}, {"C", std::nullopt},
      {"C.UTF-8", std::nullopt}, {"POSIX", std::nullopt}, {"posix", std::nullopt},
      {"-fr", std::nullopt},     {"_", std::nullopt},   {"c_C", std::nullopt},
  };
  for (auto [tag, want] : cases) EXPECT_EQ(lang_from_tag(tag), want) << '"' << tag << '"';
}

// Sets the four language variables for one test and puts the old values back afterwards.
class EnvGuard {
 public:
  // The order matters to the guard: saved_ is filled and read back by the same index.
  static constexpr const char* NAMES[] = {"TIRAVELON_LANG", "LC_ALL", "LC_MESSAGES", "LANG"};
  EnvGuard() {
    for (const char* name : NAMES) {
      const char* v = std::getenv(name);
      // The value is copied before unsetenv(), because the pointer from getenv() need not stay
      // valid once the environment changes.
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
  }
  // A variable that was unset before is removed again and not set to an empty string, as programs
  // can tell the two apart.
  ~EnvGuard() {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        setenv(NAMES[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(NAMES[i]);
      }
    }
  }

 private:
  // One entry for each of NAMES, in the same order; nullopt stands for a variable that was not
  // set.
  std::vector<std::optional<std::string>> saved_;
};

TEST(FromEnv, FirstDecidingVariableWins) {
  // Has to come first: it clears the variables, so the settings of the machine running the tests
  // do not decide the outcome.
  EnvGuard env;
  EXPECT_EQ(from_env(), std::nullopt);

  setenv("LC_ALL", "C", 1);
  setenv("LANG", "fr_FR.UTF-8", 1);
  // LC_ALL is set, but "C" names no language, so the search goes on to LANG.
  EXPECT_EQ(from_env(), Lang::fr);

  setenv("TIRAVELON_LANG", "en", 1);
  EXPECT_EQ(from_env(), Lang::en);

  // A value that is not UTF-8 is passed over rather than read as a foreign language.
  setenv("TIRAVELON_LANG", "\xff", 1);
  // The invalid value and LC_ALL=C are both passed over, and LANG answers again.
  EXPECT_EQ(from_env(), Lang::fr);

  unsetenv("TIRAVELON_LANG");
  unsetenv("LANG");
  setenv("LC_MESSAGES", "de_DE", 1);
  // LC_ALL still holds "C", so LC_MESSAGES decides. German is neither French nor undecided and
  // gives English.
  EXPECT_EQ(from_env(), Lang::en);
}

// French uses the singular for 0 and 1, English for 1 only, so zero is the count on which the two
// differ.
TEST_F(I18n, PluralRuleFollowsTheLanguage) {
  set_lang(Lang::fr);
  EXPECT_FALSE(plural(0));
  EXPECT_FALSE(plural(1));
  EXPECT_TRUE(plural(2));
  set_lang(Lang::en);
  EXPECT_EQ(lang(), Lang::en);
  EXPECT_TRUE(plural(0));
  EXPECT_FALSE(plural(1));
  EXPECT_TRUE(plural(2));
  // The count covers the full unsigned 64-bit range; read as signed, this value would be -1.
  EXPECT_TRUE(plural(UINT64_MAX));
}

TEST_F(I18n, TrfFillsHolesLeftToRight) {
  set_lang(Lang::fr);
  EXPECT_EQ(trf("{} fichiers", 3), "3 fichiers");
  // A hole without an argument stays visible as "{}", and in the next case an argument without a
  // hole is dropped. Neither is an error.
  EXPECT_EQ(trf("{} sur {}", uint64_t{7}), "7 sur {}");
  EXPECT_EQ(trf("{} fichiers", 3, "en trop"), "3 fichiers");
  EXPECT_EQ(trf("{}{}", -4, std::string("x")), "-4x");
  // Inserted text is not searched for holes again, so an argument that is itself "{}" stays and
  // "b" goes to the template's own second hole.
  EXPECT_EQ(trf("{} et {}", "{}", "b"), "{} et b");
  // Only the exact pair "{}" is a hole, and doubled braces are no escape: "{{}}" has a hole in its
  // middle and becomes "{y}".
  EXPECT_EQ(trf("{a} {} }{ {{}}", "x", "y"), "{a} x }{ {y}");
  EXPECT_EQ(trf("sans trou", 1), "sans trou");
}

TEST_F(I18n, TrfTranslatesTheTemplateFirst) {
  set_lang(Lang::en);
  // The lookup uses the template with its holes still open. Filled in first, "a : b" would no
  // longer be the key of the table entry.
  EXPECT_EQ(trf("{} : {}", "a", "b"), "a: b");
  EXPECT_EQ(trf("il y a {} jours", 3), "3 days ago");
  EXPECT_EQ(trf("\n---\nGénéré par {} {} le {}. Chaque fait cite sa source `chemin:ligne` ; les "
                "lectures sont des interprétations à confirmer.",
                "tiravelon", "1.0", "2024-01-02"),
            "\n---\nGenerated by tiravelon 1.0 on 2024-01-02. Every fact cites its source "
            "`path:line`; readings are interpretations to be confirmed.");
}

TEST_F(I18n, TrLooksUpTheWholeTextExactly) {
  set_lang(Lang::fr);
  EXPECT_EQ(tr("haute"), "haute");
  set_lang(Lang::en);
  EXPECT_EQ(tr("haute"), "high");
  EXPECT_EQ(tr("moyenne"), "medium");
  EXPECT_EQ(tr("Tests"), "Tests");
  EXPECT_EQ(tr("« {} » vérifiée : {}"), "“{}” checked: {}");
  EXPECT_EQ(tr_text("cible introuvable : {}"), "target not found: {}");
  // Differences in case, outer blanks or length all miss the entry, and the text comes back
  // unchanged.
  for (std::string_view near : {"Haute", "haute ", " haute", "haut"}) {
    EXPECT_EQ(tr(near), near);
  }
  // A text without an entry comes back as the argument itself, not a copy.
  std::string absent = "pas dans la table";
  // The result can point into the caller's own string, so it must not be used after that string is
  // gone.
  EXPECT_EQ(tr(absent).data(), absent.data());
  EXPECT_TRUE(i18n_detail::table_built());
}

TEST_F(I18n, TrComposedTranslatesTemplateAndPieces) {
  set_lang(Lang::en);
  // The text caught by a hole is looked up too, so "l'exception" becomes "the exception" while
  // code such as `db.Query` stays. In the `if err != nil {}` message the second hole catches a
  // literal "{}", which has to come out as it went in.
  const struct {
    std::string_view message, want;
  } cases[] = {
      {"`catch` vide : l'exception ignorée sans trace",
       "Empty `catch`: the exception ignored without a trace"},
      {"`if err != nil {}` vide : l'erreur est vérifiée puis ignorée sans trace",
       "Empty `if err != nil {}`: the error is checked then ignored without a trace"},
      {"`t.Wait()` attend la tâche de façon synchrone", "`t.Wait()` waits for the task synchronously"},
      {"`t.Result` attend la tâche de façon synchrone", "`t.Result` waits for the task synchronously"},
      {"`db.Query` appelé dans une boucle `for` (ligne 12) : un aller-retour par itération",
       "`db.Query` called in a `for` loop (line 12): one round trip per iteration"},
      {"`time.sleep` dans une coroutine (`async def`) : attente bloquante, toute la boucle "
       "d'événements attend",
       "`time.sleep` in a coroutine (`async def`): blocking wait, the whole event loop waits"},
      {"texte de commande SQL construit à l'exécution (risque d'injection SQL)",
       "SQL command text built at runtime (SQL injection risk)"},
      // Fits no template: translated whole, or left as it is.
      {"haute", "high"},
      {"message inconnu", "message inconnu"},
  };
  for (auto c : cases) EXPECT_EQ(tr_composed(c.message, FINDING_TEMPLATES), c.want) << c.message;
  // With no templates to try, only the lookup of the whole text remains.
  EXPECT_EQ(tr_composed("haute", {}), "high");

  const std::string_view client[] = {
      "vise une interface de sa propre unité (client de démonstration ou de test)",
      "{} interfaces correspondent également, sans moyen de trancher",
  };
  EXPECT_EQ(tr_composed("3 interfaces correspondent également, sans moyen de trancher", client),
            "3 interfaces match equally, with no way to decide");
}

TEST_F(I18n, TrComposedSplitsAdjacentHolesAtTheFirstOccurrence) {
  set_lang(Lang::en);
  // Between two adjacent holes the empty piece is found at once: the first hole captures
  // nothing and the second everything up to the end, so "fichier" is not translated alone.
  const std::string_view open[] = {"   - Ouvrir {}{}"};
  // Translated alone, "fichier" would have become "file", as the last case of this test shows.
  EXPECT_EQ(tr_composed("   - Ouvrir fichierunité", open), "   - Open fichierunité");
  // A message too short to hold both ends does not fit, even when they overlap in it.
  const std::string_view overlap[] = {"ab{}ba"};
  // The fixed ends "ab" and "ba" need four bytes together. "aba" has three, though it starts with
  // the one and ends with the other.
  EXPECT_EQ(tr_composed("aba", overlap), "aba");
  // An inner piece missing from the middle means no fit.
  const std::string_view inner[] = {"{} : {} dans {}"};
  // " : " is found but " dans " is not, so the message is left as it is.
  EXPECT_EQ(tr_composed("x : y", inner), "x : y");
  // The three pieces are "unités", "fichier" and "repo", each looked up on its own.
  EXPECT_EQ(tr_composed("unités : fichier dans repo", inner), "units: file in repo");
}

TEST_F(I18n, FrenchLeavesMessagesAlone) {
  set_lang(Lang::fr);
  EXPECT_EQ(tr_composed("`catch` vide : l'exception ignorée sans trace", FINDING_TEMPLATES),
            "`catch` vide : l'exception ignorée sans trace");
  EXPECT_EQ(tr_text("haute"), "haute");
}

TEST(I18nDeathTest, FrenchRunNeverBuildsTheTable) {
  // A fresh process, so that English lookups made by other tests do not count.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process whose memory the parent cannot see, so the answer travels in
  // the exit code: 0 when the table was not built.
  EXPECT_EXIT(
      {
        set_lang(Lang::fr);
        (void)tr("haute");
        (void)trf("{} fichiers", 2);
        (void)tr_composed("`catch` vide : l'exception ignorée sans trace", FINDING_TEMPLATES);
        std::exit(i18n_detail::table_built() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(I18nTable, BadTableGivesAMessageNamingTheFile) {
  // In turn: JSON that breaks off, an array in place of an object, a value that is no string, and
  // no text at all. Each must give an error that starts with the file's name.
  for (std::string_view bad : {"{", "[]", "{\"a\": 1}", ""}) {
    auto err = i18n_detail::table_error(bad);
    ASSERT_TRUE(err.has_value()) << bad;
    EXPECT_TRUE(err->starts_with("locales/en.json")) << *err;
  }
  EXPECT_EQ(i18n_detail::table_error(embedded::EN_JSON), std::nullopt);
}

// The search resumes two bytes on, behind the pair just found, so "{}{}" counts as two.
size_t holes(std::string_view s) {
  size_t n = 0;
  for (size_t at = s.find("{}"); at != std::string_view::npos; at = s.find("{}", at + 2)) ++n;
  return n;
}

TEST(I18nTable, EnglishFileIsOneSortedMemberPerLine) {
  std::string_view text = embedded::EN_JSON;
  std::vector<std::string_view> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    // Ends the test if the last line has no line break; otherwise end + 1 would wrap to 0 and the
    // loop would start over.
    ASSERT_NE(end, std::string_view::npos) << "the file ends with a line break";
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "{");
  EXPECT_EQ(lines.back(), "}");

  std::string previous;
  // Skips the opening and closing brace lines. The bound is written i + 1 < size because size - 1
  // would wrap on an empty list.
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    std::string_view line = lines[i];
    // The last member sits just before the closing brace and is the only one without a comma. With
    // four lines in all, that is index 2.
    bool last = i + 2 == lines.size();
    ASSERT_TRUE(line.starts_with(" \"")) << line;
    ASSERT_EQ(line.ends_with(","), !last) << line;
    if (!last) line.remove_suffix(1);
    // The line is wrapped in braces to be parsed by itself. Exceptions are off, so a bad line
    // gives a discarded value, which the next check rejects as no object.
    auto member = nlohmann::json::parse("{" + std::string(line.substr(1)) + "}", nullptr, false);
    ASSERT_TRUE(member.is_object() && member.size() == 1) << line;
    // A copy, since the key belongs to `member`, which ends with this round, while `previous` is
    // compared in the next.
    const std::string name = member.begin().key();
    const nlohmann::json& value = member.begin().value();
    ASSERT_TRUE(value.is_string()) << name;
    std::string english = value.get<std::string>();
    if (i > 1) {
      EXPECT_LT(previous, name) << "names must ascend by bytes";
    }
    EXPECT_FALSE(english.empty()) << name;
    // trf fills holes by position. A translation with fewer holes would lose an argument, and one
    // with more would show a bare "{}".
    EXPECT_EQ(holes(english), holes(name)) << name;
    previous = name;
  }
  // One entry per line and no key given twice.
  EXPECT_EQ(nlohmann::json::parse(text).size(), lines.size() - 2);
}

}  // namespace
}  // namespace tiravelon
