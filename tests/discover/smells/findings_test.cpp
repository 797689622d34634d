// Smells turned into findings: subject, confidence, evidence, and the message in the scan's
// language.
#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "discover/smells/findings.hpp"

namespace tiravelon::discover {
namespace {

using smells::Smell;

struct LangGuard {
  Lang saved = lang();
  ~LangGuard() { set_lang(saved); }
};

const FindingFile FILES[] = {
    {"shop", std::string_view("abc123"), "web/a.ts", "h0"},
    {"shop", std::nullopt, "api/b.py", "h1"},
};

TEST(Findings, FrenchFindingsKeepTheMessageAndNoAttributes) {
  LangGuard guard;
  set_lang(Lang::fr);
  std::map<size_t, std::vector<Smell>> smells{
      {1, {{"`catch` vide : `e` ignorée sans trace", "js.empty-catch@1", 3, 5, false}}},
      {0, {{"Texte SQL construit à l'exécution (`q`) : risque d'injection SQL", "js.sql-concatenation@1", 2, 1, true},
           {"`catch` vide : l'exception ignorée sans trace", "js.empty-catch@1", 9, 2, false}}},
  };
  std::vector<Finding> out = findings(FILES, smells);
  ASSERT_EQ(out.size(), 3u);
  // Lower file indices first, each file's smells in their order.
  EXPECT_EQ(out[0].rule, "js.sql-concatenation@1");
  EXPECT_EQ(out[0].subject, "file:shop:web/a.ts");
  EXPECT_EQ(out[0].confidence, Confidence::moyenne);
  EXPECT_EQ(out[0].message, "Texte SQL construit à l'exécution (`q`) : risque d'injection SQL");
  EXPECT_TRUE(out[0].attrs.empty());
  EXPECT_EQ(out[0].evidence, (Evidence{"repo:shop", "abc123", "web/a.ts", 2, 1, "h0"}));
  EXPECT_EQ(out[1].confidence, Confidence::haute);
  EXPECT_EQ(out[2].subject, "file:shop:api/b.py");
  EXPECT_EQ(out[2].evidence, (Evidence{"repo:shop", std::nullopt, "api/b.py", 3, 5, "h1"}));
}

TEST(Findings, EnglishFindingsAreTranslatedAndKeyed) {
  LangGuard guard;
  set_lang(Lang::en);
  std::map<size_t, std::vector<Smell>> smells{
      {0,
       {{"`catch` vide : l'exception ignorée sans trace", "js.empty-catch@1", 1, 1, false},
        {"`await` dans une boucle `for` (ligne 12) : les attentes s'enchaînent une par une au lieu d'être lancées "
         "ensemble",
         "js.await-in-loop@1", 13, 3, true},
        {"`await` dans une boucle `for` (ligne 40) : les attentes s'enchaînent une par une au lieu d'être lancées "
         "ensemble",
         "js.await-in-loop@1", 41, 3, true},
        {"un message sans gabarit", "x.rule@1", 2, 2, false}}},
  };
  std::vector<Finding> out = findings(FILES, smells);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].message, "Empty `catch`: the exception ignored without a trace");
  EXPECT_EQ(out[0].attrs.at("key"), "js.empty-catch@1|file:shop:web/a.ts|`catch` vide : l'exception ignorée sans trace");
  EXPECT_EQ(out[1].message,
            "`await` in a `for` loop (line 12): waits run one after another instead of being started together");
  // Messages that differ only in their digits share a key.
  EXPECT_EQ(out[1].attrs.at("key"), out[2].attrs.at("key"));
  EXPECT_EQ(out[3].message, "un message sans gabarit");
  EXPECT_TRUE(out[3].attrs.contains("key"));
}

TEST(Findings, NoSmellsNoFindings) {
  EXPECT_TRUE(findings(FILES, {}).empty());
  EXPECT_EQ(smell_templates().size(), 22u);
}

}  // namespace
}  // namespace tiravelon::discover
