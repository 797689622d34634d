// The JSON document and the French Markdown summary of a front view.
#include <gtest/gtest.h>

#include "report/front/front.hpp"

namespace tiravelon::front {
namespace {

// Builds front views by hand, with no files read, and checks the exact text that summary_markdown
// and to_json give for them. The tests start from view_named, which sets just the unit and the
// name, so a value that a test leaves alone shows its default in the output. The expected strings
// pin wording, order, plurals and blank lines together, so a change to the layout has to be made
// here as well.
FrontView view_named(std::string name) {
  FrontView v;
  v.unit = "unit:shop:web";
  v.name = std::move(name);
  return v;
}

// With no screens, groups or measured files, the title line still ends in a blank line, and zero
// takes the French singular: "0 écran", "0 appel".
TEST(SummaryMarkdown, EmptyViewIsItsTitleOnly) {
  EXPECT_EQ(summary_markdown(view_named("shop")),
            "# shop : 0 écran, 0 appel au serveur (0 commun à presque tous les écrans, 0 sans écran)\n\n");
}

TEST(SummaryMarkdown, ScreensByGroupThenTheCostBlock) {
  FrontView v = view_named("web");
  Screen s;
  s.id = 0;
  s.path = "/orders";
  s.name = "Orders";
  s.group = "orders";
  s.file = "src/App.tsx";
  s.line = 7;
  s.reach = 4;
  s.sites = {0, 1, 2};
  v.screens = {s};
  // A group without screens still gets its heading, with nothing under it.
  v.groups = {{"empty", {}}, {"orders", {0}}};
  auto site = [](std::string method, bool common) {
    SiteOut o;
    o.method = std::move(method);
    o.common = common;
    return o;
  };
  // The screen makes calls 0 to 2. Call 0 is common and is left out of its line, which leaves GET
  // and DELETE: "2 appels dont 1 écriture". The title counts all four calls.
  v.sites = {site("POST", true), site("GET", false), site("DELETE", false), site("post", false)};
  v.unattributed = {3};
  // The cost block needs measured files; features without own lines are skipped, five at most.
  v.cost.files.push_back(cost::FileCost{"src/App.tsx", 1, 1, 0, 0, {}});
  // Features 0 and 2 have no own lines and are skipped. The next five, 120, 30, 5, 8 and 9, are
  // printed in the order given, not sorted by size, and the last one, 4, falls past the limit of
  // five.
  const uint64_t own[] = {0, 120, 0, 30, 5, 8, 9, 4};
  for (size_t i = 0; i < std::size(own); ++i) {
    cost::Feature f;
    f.group = "g" + std::to_string(i);
    f.own_lines = own[i];
    f.screens = 1;
    // A label replaces the group key in the printed line; the other features show their key, such
    // as g3.
    if (i == 1) f.label = "Commandes";
    v.cost.features.push_back(f);
  }
  cost::Action merge;
  merge.kind = "merge";
  merge.files = {"a.ts", "b.ts"};
  merge.lines = 40;
  cost::Action del;
  del.kind = "delete";
  del.files = {"x.ts"};
  del.lines = 12;
  v.cost.actions = {merge, del};
  EXPECT_EQ(summary_markdown(v),
            "# web : 1 écran, 4 appels au serveur (1 commun à presque tous les écrans, 1 sans écran)\n\n"
            "## empty\n"
            "## orders\n"
            "- Orders `/orders` (src/App.tsx:7) : 2 appels dont 1 écriture, 4 fichiers atteints\n"
            "\n## Coût et risques (front.cost@1)\n"
            "- Commandes : 1 écran, 120 lignes propres dont 0 très complexe, 0 commit en 12 mois\n"
            "- g3 : 1 écran, 30 lignes propres dont 0 très complexe, 0 commit en 12 mois\n"
            "- g4 : 1 écran, 5 lignes propres dont 0 très complexe, 0 commit en 12 mois\n"
            "- g5 : 1 écran, 8 lignes propres dont 0 très complexe, 0 commit en 12 mois\n"
            "- g6 : 1 écran, 9 lignes propres dont 0 très complexe, 0 commit en 12 mois\n"
            "- fusionner a.ts + b.ts (40 lignes)\n"
            "- supprimer x.ts (12 lignes)\n");
  // The features and actions are still in the view, so this shows that the measured files alone
  // decide whether the block appears.
  v.cost.files.clear();
  EXPECT_EQ(summary_markdown(v).find("Coût"), std::string::npos);
}

TEST(FrontJson, EveryKeyInOrderWithNulls) {
  // The tab must come out escaped as \t, while the accented letter stays as it is. The space
  // serves the compact check at the end.
  FrontView v = view_named("w\tb é");
  SiteOut o;
  o.file = "src/a.ts";
  o.method = "GET";
  v.sites = {o};
  const std::string pretty = to_json(v, JsonLayout::pretty);
  EXPECT_TRUE(pretty.starts_with("{\n  \"unit\": \"unit:shop:web\",\n  \"name\": \"w\\tb é\",\n  \"repo\": \"\",\n"
                                 "  \"kinds\": [],\n  \"screens\": [],\n  \"groups\": [],\n  \"sites\": [\n    {\n"))
      << pretty;
  EXPECT_NE(pretty.find("\"address\": null,\n      \"owner\": null,"), std::string::npos);
  EXPECT_TRUE(pretty.ends_with("  \"files_read\": 0,\n  \"cost\": {\n    \"rule\": \"front.cost@1\",\n"
                               "    \"history\": false,\n    \"hot_total\": 0,\n    \"features\": [],\n"
                               "    \"actions\": [],\n    \"files\": []\n  }\n}"))
      << pretty;
  // The first space or line break in the compact text must be the one inside the name, so the
  // layout itself has put none before it.
  const std::string compact = to_json(v, JsonLayout::compact);
  EXPECT_EQ(compact.find_first_of("\n "), compact.find(" é"));
}

}  // namespace
}  // namespace tiravelon::front
