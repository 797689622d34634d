// The four tools: the tool table, the name check before any scan, each tool's answers and errors
// on a scanned fixture (against the reports it relays), and the search's order and limits.
#include <gtest/gtest.h>

#include "../../support.hpp"
#include "report/insight/insights.hpp"
#include "report/explain/explain.hpp"
#include "surface/mcp/mcp.hpp"
#include "core/text.hpp"
#include "discover/scan.hpp"

namespace tiravelon::mcp {
namespace {

namespace fs = std::filesystem;

// Reads the first content item alone; expect_result is what checks that there is just one.
std::string text_of(const Json& result) { return result["content"][0]["text"]; }

// Comparing with a complete text_result checks the text and the error flag together. A tool's
// failure is thus an ordinary result with the flag set, and its message is the text.
void expect_result(const Json& got, const std::string& text, bool is_error, const std::string& what) {
  EXPECT_EQ(got, text_result(text, is_error)) << what;
  EXPECT_EQ(got["content"].size(), 1u);
}

TEST(McpTools, TheTableListsFourToolsWithTheirSchemas) {
  const Json list = tools();
  ASSERT_EQ(list.size(), 4u);
  std::vector<std::string> names;
  for (const Json& t : list) names.push_back(t["name"]);
  // The order is part of the check, and the indexes below depend on it: 0 is `comprendre`, 1
  // `carte`, 2 `impact` and 3 `chercher`.
  EXPECT_EQ(names, (std::vector<std::string>{"comprendre", "carte", "impact", "chercher"}));
  // One entry is compared in full as compact text. The last argument of dump turns off ASCII
  // escaping, so accented letters appear as themselves.
  EXPECT_EQ(list[2].dump(-1, ' ', false),
            R"({"annotations":{"destructiveHint":false,"idempotentHint":true,"openWorldHint":false,"readOnlyHint":true},)"
            R"("description":"Ce qui est touché si l'on modifie une unité, une base de données ou une interface )"
            R"((route, opération) : dépendants directs puis indirects, niveau par niveau, chacun avec sa preuve.",)"
            R"("inputSchema":{"additionalProperties":false,"properties":{"cible":{"description":"Nom ou identifiant )"
            R"(de l'unité, de la base ou de l'interface.","type":"string"}},"required":["cible"],"type":"object"},)"
            R"("name":"impact","title":"Impact d'un changement"})");
  // The first two tools work without an argument and then answer for the whole target, so their
  // schemas require nothing.
  EXPECT_FALSE(list[0]["inputSchema"].contains("required"));
  EXPECT_FALSE(list[1]["inputSchema"].contains("required"));
  EXPECT_EQ(list[3]["inputSchema"]["required"], Json::array({"texte"}));
}

TEST(McpTools, ANameThatIsNoToolScansNothing) {
  // The target does not exist: a scan would answer its failure instead.
  const fs::path nowhere = "/nonexistent/tiravelon";
  // Names are matched exactly, so a capital letter or a trailing space makes a name unknown.
  // Params that are no object, or a name that is no string, are handled the same way.
  for (std::string params : {R"({})", R"({"name":"Carte"})", R"({"name":5})", "null", "[]", R"({"name":"carte "})"}) {
    Json p = Json::parse(params);
    // Mirrors what the message must contain: the name as sent when it is a string, and nothing
    // after the colon otherwise.
    std::string name = p.is_object() && p.contains("name") && p["name"].is_string() ? p["name"] : "";
    expect_result(call(p, nowhere), "outil inconnu : " + name, true, params);
  }
  // The counterpart to the loop: a known name does reach the scan and reports the missing folder,
  // which shows that the answers above came before any scan.
  Json failed = call(Json::parse(R"({"name":"carte"})"), nowhere);
  EXPECT_TRUE(failed["isError"].get<bool>());
  EXPECT_TRUE(text_of(failed).starts_with("lecture de /nonexistent/tiravelon impossible : dossier introuvable"))
      << text_of(failed);
}

// Each tool on a fixture scanned from outside this checkout, so that no enclosing Git repository
// lends it a commit; the expected texts come from the reports each tool relays.
class McpToolCalls : public ::testing::Test {
 protected:
  // Runs once for the suite, so the cases share one copy of the fixture and one map and must not
  // change them. dir_ has to be set first, because target() reads it.
  static void SetUpTestSuite() {
    dir_ = new cli::testing::ScratchDir;
    fs::copy(fs::path(TIRAVELON_FIXTURES) / "dotnet-services", target(), fs::copy_options::recursive);
    auto scanned = discover::discover(target());
    ASSERT_TRUE(scanned.has_value());
    // The graph is moved to the heap because the scan result ends with this function while the
    // cases still need the map.
    map_ = new Graph(std::move(scanned->graph));
  }
  static void TearDownTestSuite() {
    delete map_;
    delete dir_;
  }
  static fs::path target() { return dir_->path / "dotnet-services"; }
  // Empty arguments leave the member out of the params altogether, which is a different request
  // from one with "{}".
  static Json run(std::string_view name, std::string arguments) {
    Json params = {{"name", name}};
    if (!arguments.empty()) params["arguments"] = Json::parse(arguments);
    // The tool is given the folder and not map_, so its answer and the expected text are made
    // separately and must still agree.
    return call(params, target());
  }
  static inline cli::testing::ScratchDir* dir_ = nullptr;
  static inline Graph* map_ = nullptr;
};

TEST_F(McpToolCalls, CarteRelaysTheMapOrOneUnit) {
  const std::string whole = *explain::explain(*map_, std::nullopt);
  // Absent, of the wrong type or blank: none of these names a unit, and each falls back to the
  // whole map instead of an error.
  for (std::string args : {"", R"({})", "[]", R"("orders")", R"({"unite":"  "})", R"({"unite":7})"}) {
    expect_result(run("carte", args), whole, false, args);
  }
  // Blanks around the name are dropped before the lookup.
  expect_result(run("carte", R"({"unite":" orders-api "})"), *explain::explain(*map_, "orders-api"), false, "unit");
  expect_result(run("carte", R"({"unite":"nulle-part"})"), "aucune unité ne correspond à « nulle-part »", true, "none");
}

TEST_F(McpToolCalls, ComprendreRelaysTheGuideOrOneCard) {
  const insight::Insights guide = insight::insights(*map_, insight::today());
  ASSERT_FALSE(guide.cards.empty());
  const insight::Card& card = guide.cards.back();
  expect_result(run("comprendre", ""), *insight::markdown(guide), false, "whole");
  // The expected text is built from the unit's id, so the tool must find that same unit from its
  // name, whatever the case of the letters.
  expect_result(run("comprendre", R"({"unite":")" + ascii_upper(card.name) + R"("})"),
                *insight::markdown(guide, card.unit), false, "name in other case");
  expect_result(run("comprendre", R"({"unite":")" + card.unit + R"("})"), *insight::markdown(guide, card.unit), false,
                "id");
  // The message repeats the name without its blanks and points to the tool that lists the exact
  // names.
  expect_result(run("comprendre", R"({"unite":" nulle-part "})"),
                "unité introuvable : nulle-part (l'outil `chercher` donne les noms exacts)", true, "none");
}

TEST_F(McpToolCalls, ImpactAndChercherNeedTheirArgument) {
  // Unlike `carte`, this tool has no whole to fall back on, so a blank value or a value under
  // another key counts as missing.
  for (std::string args : {"", "[]", R"({"cible":"   "})", R"({"texte":"x"})"}) {
    expect_result(run("impact", args), "argument `cible` manquant", true, args);
  }
  for (std::string args : {"", R"("x")", R"({"texte":" \t"})", R"({"texte":["x"]})"}) {
    expect_result(run("chercher", args), "argument `texte` manquant", true, args);
  }
  const std::string unit = insight::insights(*map_, insight::today()).cards.front().unit;
  expect_result(run("impact", R"({"cible":")" + unit + R"("})"), *insight::impact(*map_, unit), false, "unit");
  auto nothing = insight::impact(*map_, "nulle-part");
  ASSERT_FALSE(nothing.has_value());
  expect_result(run("impact", R"({"cible":"nulle-part"})"), nothing.error().message(), true, "nothing");
  // Only the blanks are removed: the expected text is searched with "ORDERS" in capitals, since
  // the heading repeats the text as it was typed.
  expect_result(run("chercher", R"({"texte":" ORDERS "})"), search(*map_, "ORDERS"), false, "search");
  // Finding nothing is an ordinary answer here, whereas `impact` reports an unknown name as an
  // error.
  expect_result(run("chercher", R"({"texte":"zzqqzz"})"), "Aucun élément ne contient « zzqqzz ».", false, "none");
}

Node node(std::string id, NodeType type, std::string name = "x") {
  Node n;
  n.id = std::move(id);
  n.type = type;
  n.name = std::move(name);
  return n;
}

TEST(McpSearch, RanksByTypeThenIdAndListsAtMostForty) {
  Graph map;
  // The nodes are listed out of order on purpose of the ranking check, and the two files contain
  // the text in neither name nor id, so 7 of the 9 match.
  map.nodes = {node("topic:b", NodeType::topic, "Orders"),   node("file:r:b.cs", NodeType::file, "b.cs"),
               node("repo:orders", NodeType::repo, "shop"),  node("pkg:orders", NodeType::package, "p"),
               node("resource:db", NodeType::resource, "ORDERS"), node("endpoint:e", NodeType::endpoint, "GET /orders"),
               node("unit:z", NodeType::unit, "orders"),     node("unit:a", NodeType::unit, "Orders.Api"),
               node("file:r:a.cs", NodeType::file, "a.cs")};
  // A match may come from the name or from the id: "shop" and "p" are listed only for their ids.
  // Types come in a fixed order, units first and topics last, and within a type the id decides, so
  // `unit:a` precedes `unit:z`.
  EXPECT_EQ(search(map, "ORDERS"),
            "7 élément(s) contiennent « ORDERS » :\n\n"
            "- unit **Orders.Api** — `unit:a`\n"
            "- unit **orders** — `unit:z`\n"
            "- endpoint **GET /orders** — `endpoint:e`\n"
            "- resource **ORDERS** — `resource:db`\n"
            "- repo **shop** — `repo:orders`\n"
            "- package **p** — `pkg:orders`\n"
            "- topic **Orders** — `topic:b`\n");

  // The two counts lie on either side of the limit. At 40 everything is listed; at 41 the heading
  // gives the full count and says that only the first 40 follow.
  for (size_t count : {40u, 41u}) {
    Graph many;
    // Two-digit padding makes the order of the ids as text equal to their numeric order, so the
    // entry left out at 41 is `unit:u40`.
    for (size_t i = 0; i < count; ++i) many.nodes.push_back(node(fmt::format("unit:u{:02}", i), NodeType::unit, "u"));
    const std::string text = search(many, "u");
    const std::string head = count == 40 ? "40 élément(s) contiennent « u » :\n\n"
                                         : "41 élément(s) contiennent « u » (40 premiers) :\n\n";
    EXPECT_TRUE(text.starts_with(head)) << text.substr(0, 80);
    // 42 line feeds are the heading, the blank line and 40 entries, for both counts. The last
    // entry is therefore `unit:u39` each time.
    EXPECT_EQ(std::ranges::count(text, '\n'), 42);
    EXPECT_TRUE(text.ends_with("`unit:u39`\n"));
  }
}

}  // namespace
}  // namespace tiravelon::mcp
