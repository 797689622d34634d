// Fixed loopback addresses, DLLs referenced by path, dead code and untested units.
#include <gtest/gtest.h>

#include "builder.hpp"
#include "report/insight/risks.hpp"

namespace tiravelon::insight {
namespace {

using testing::ev;
using testing::LangScope;
using testing::Map;
using testing::texts;

// Adds one call from web to api per value and writes `via` on the edge just appended. The values
// are JSON so that a test can also pass an array or a number.
Map with_vias(std::vector<nlohmann::json> vias) {
  Map m;
  m.unit("web").unit("api");
  for (const nlohmann::json& via : vias) {
    m.link(EdgeType::calls, "unit:r:web", "unit:r:api", {ev("web/Web.config", 9)});
    m.g.edges.back().attrs["via"] = via;
  }
  return m;
}

std::vector<Risk> fixed(const Map& m) {
  const Ix ix(m.g.nodes);
  std::vector<Risk> risks;
  fixed_addresses(m.g, ix, risks);
  return risks;
}

TEST(FixedAddresses, LoopbackAfterTheSchemeOnly) {
  const Map m = with_vias({"http://127.0.0.1:5001/api/", "https://localhost", "localhost:80", "HTTP://LOCALHOST/",
                           "http://0.0.0.0:80", "http://[::1]:80", nlohmann::json::array({"http://localhost"}), 5});
  const std::vector<Risk> risks = fixed(m);
  ASSERT_EQ(risks.size(), 1u);
  EXPECT_EQ(risks[0].title, "2 adresses de service figées sur localhost");
  EXPECT_EQ(risks[0].subjects, (std::vector<std::string>{"unit:r:web", "unit:r:web"}));
  EXPECT_EQ(texts(risks[0].facts),
            (std::vector<std::string>{"web → http://127.0.0.1:5001/api/", "web → https://localhost"}));
  EXPECT_EQ(risks[0].facts[0].evidence, std::vector<Evidence>{ev("web/Web.config", 9)});
  EXPECT_EQ(risks[0].kind, "adresse-figee");
  // Without a match no risk is added, rather than one with a count of zero.
  EXPECT_TRUE(fixed(with_vias({"http://api:8080"})).empty());

  const Map one = with_vias({"http://localhost:5080/"});
  EXPECT_EQ(fixed(one)[0].title, "1 adresse de service figée sur localhost");
  LangScope en(Lang::en);
  EXPECT_EQ(fixed(one)[0].title, "1 service address hard-coded to localhost");
  EXPECT_EQ(fixed(m)[0].title, "2 service addresses hard-coded to localhost");
}

// Three of the five links count: an imports link is passed over, and so is "pkg:Assembly:Vendor",
// because the prefix is matched with its case. Facts follow the order of the links, while the
// subjects are sorted and name each unit once.
TEST(LibraryReferences, DependsOnAnAssemblyByPath) {
  Map m;
  m.unit("a").unit("b");
  m.link(EdgeType::depends_on, "unit:r:b", "pkg:assembly:Legacy.Core", {ev("b/b.csproj", 4)})
      .link(EdgeType::depends_on, "unit:r:a", "pkg:assembly:Vendor")
      .link(EdgeType::depends_on, "unit:r:a", "pkg:assembly:Other")
      .link(EdgeType::imports, "unit:r:a", "pkg:assembly:Vendor")
      .link(EdgeType::depends_on, "unit:r:a", "pkg:Assembly:Vendor");
  // Edge indexes follow the link calls above: 1 is Vendor, 2 is Other. A string `hint_path`
  // replaces the package id in the fact; an array is ignored and the id is shown.
  m.g.edges[1].attrs["hint_path"] = "..\\lib\\Vendor.dll";
  m.g.edges[2].attrs["hint_path"] = nlohmann::json::array();
  const Ix ix(m.g.nodes);
  std::vector<Risk> risks;
  library_references(m.g, ix, risks);
  ASSERT_EQ(risks.size(), 1u);
  EXPECT_EQ(risks[0].title, "3 références à une DLL sans paquet NuGet ni projet source dans la cible");
  EXPECT_EQ(risks[0].subjects, (std::vector<std::string>{"unit:r:a", "unit:r:b"}));
  EXPECT_EQ(texts(risks[0].facts), (std::vector<std::string>{"b → pkg:assembly:Legacy.Core", "a → ..\\lib\\Vendor.dll",
                                                             "a → pkg:assembly:Other"}));
  EXPECT_EQ(risks[0].facts[0].evidence, std::vector<Evidence>{ev("b/b.csproj", 4)});
}

Card sized(std::string name, uint64_t lines, uint64_t dead, bool tested, std::string role = "Service ou API web") {
  Card c;
  c.unit = "unit:r:" + name;
  c.name = std::move(name);
  c.lines = lines;
  c.dead_files = dead;
  c.tested = tested;
  c.role = std::move(role);
  return c;
}

// A unit is reported as untested above 200 lines: a with 201 is in, b with 200 is out. c is left
// out because it is tested, and d because its role is "Tests".
TEST(DeadCodeAndUntested, CountedOverTheCards) {
  const std::vector<Card> cards = {sized("a", 201, 1, false), sized("b", 200, 0, false), sized("c", 5000, 2, true),
                                   sized("d", 900, 0, false, "Tests"), sized("e", 300, 0, false)};
  Map m;
  // The files flagged `orphan` agree with the cards' counts, 1 for a and 2 for c; the facts take
  // their names and hashes from here. main.py lacks the flag and is not listed.
  m.file("a", "a/main.py", {{"hash", "h0"}})
      .file("a", "a/old.py", {{"orphan", true}, {"hash", "h1"}})
      .file("c", "c/x.ts", {{"orphan", true}, {"hash", "h2"}})
      .file("c", "c/y.ts", {{"orphan", true}});
  const Ix ix(m.g.nodes);
  std::vector<Risk> risks;
  dead_code(cards, ix, risks);
  untested(cards, risks);
  ASSERT_EQ(risks.size(), 2u);
  EXPECT_EQ(risks[0].title, "3 fichiers que rien ne cite, dans 2 unités");
  EXPECT_EQ(risks[0].subjects, (std::vector<std::string>{"unit:r:a", "unit:r:c"}));
  // Each file is named and cited; one without a content hash is named only.
  EXPECT_EQ(texts(risks[0].facts), (std::vector<std::string>{"a : a/old.py", "c : c/x.ts", "c : c/y.ts"}));
  EXPECT_EQ(risks[0].facts[0].evidence, (std::vector<Evidence>{{"repo:r", std::nullopt, "a/old.py", 1, 1, "h1"}}));
  EXPECT_EQ(risks[0].facts[1].evidence, (std::vector<Evidence>{{"repo:r", std::nullopt, "c/x.ts", 1, 1, "h2"}}));
  EXPECT_TRUE(risks[0].facts[2].evidence.empty());
  EXPECT_EQ(risks[0].kind, "code-mort");
  EXPECT_EQ(risks[1].title, "2 unités sans test repéré");
  EXPECT_EQ(risks[1].subjects, (std::vector<std::string>{"unit:r:a", "unit:r:e"}));
  EXPECT_EQ(texts(risks[1].facts), (std::vector<std::string>{"a (201 lignes)", "e (300 lignes)"}));
  EXPECT_EQ(risks[1].kind, "sans-test");

  // The index still holds the orphan files, but without a card there is no unit to report them
  // for.
  risks.clear();
  dead_code({}, ix, risks);
  untested(std::vector<Card>{sized("b", 200, 0, false)}, risks);
  EXPECT_TRUE(risks.empty());
}

}  // namespace
}  // namespace tiravelon::insight
