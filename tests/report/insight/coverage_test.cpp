// Call coverage per repository.
#include <gtest/gtest.h>

#include "builder.hpp"
#include "report/insight/insights.hpp"

namespace tiravelon::insight {
namespace {

using testing::ev;
using testing::Map;

// Checks how calls are tallied for each repository, from two sources: the citations of links made
// by known call rules, and the unresolved entries of the graph. Entries exist for repository nodes
// alone, and both sources are assigned by the repository their evidence cites. The first test
// mixes several repositories and near misses into one graph; the second has no repository at all.
Unresolved unresolved(std::string kind, std::string detail, Evidence e) {
  return Unresolved{std::move(kind), std::move(detail), std::move(e)};
}

TEST(Coverage, CountsLinkedAndUnresolvedCallsPerRepository) {
  Map m;
  m.repo("web").repo("api").repo("idle").node(NodeType::repo, "repo:repo:web", "web");
  m.link(EdgeType::calls, "a", "b", {ev("x.ts", 1, "web"), ev("y.ts", 2, "repo:web"), ev("z.ts", 3, "gone")},
         "http.route-match@1")
      .link(EdgeType::calls, "a", "b", {ev("g.ts", 1, "api")}, "grpc.client-stub@1")
      .link(EdgeType::calls, "a", "b", {ev("w.cs", 1, "api")}, "wcf.client-proxy@1")
      .link(EdgeType::calls, "a", "b", {ev("f.java", 1, "api")}, "spring.feign-client@1")
      .link(EdgeType::calls, "a", "b", {ev("1", 1, "api"), ev("2", 1, "api"), ev("route", 1, "api")},
            "spring.gateway-route@1")
      .link(EdgeType::calls, "a", "b", {ev("route", 1, "api")}, "spring.gateway-route@1")
      .link(EdgeType::calls, "a", "b", {ev("other.ts", 1, "api")}, "http.route-Match@1")
      .link(EdgeType::calls, "a", "b", {ev("none.ts", 1, "api")});
  m.g.unresolved = {
      unresolved("client-call", "GET /x : aucune route ne correspond", ev("c.ts", 5, "web")),
      unresolved("client-call", "GET /self : appel vers sa propre unité", ev("c.ts", 6, "web")),
      unresolved("client-call", "GET /own : call to its own unit", ev("c.ts", 7, "web")),
      unresolved("client-call", "GET /bare", ev("c.ts", 8, "web")),
      unresolved("client-call", "GET /a : b : c", ev("c.ts", 9, "web")),
      unresolved("client-call", "GET /lost : x", ev("c.ts", 9, "nowhere")),
      unresolved("uncovered-code", "fichier trop grand", ev("big.ts", 1, "idle")),
      unresolved("Client-call", "GET /z : x", ev("c.ts", 9, "web")),
  };
  const std::vector<RepoCoverage> cov = coverage(m.g);
  // Four repository nodes give three entries, sorted by name: "repo:web" and "repo:repo:web" are
  // both web.
  ASSERT_EQ(cov.size(), 3u);
  EXPECT_EQ(cov[0].repo, "api");
  EXPECT_EQ(cov[0].detected, 5u);
  // The gRPC, WCF and Feign links bring one each. The two gateway links bring two more, though
  // they hold four citations; a rule in other capitals or none at all brings nothing.
  EXPECT_EQ(cov[0].linked, 5u);

  // Text without " : " becomes the reason for uncovered code, whereas for a client call, as with
  // GET /bare below, it becomes the request.
  EXPECT_EQ(cov[1], (RepoCoverage{.repo = "idle",
                                  .uncovered = {{"", "fichier trop grand", ev("big.ts", 1, "idle")}}}));

  const RepoCoverage& web = cov[2];
  EXPECT_EQ(web.repo, "web");
  EXPECT_EQ(web.linked, 2u);
  // Two linked calls and five unresolved ones. The entry citing "nowhere" and the one of kind
  // "Client-call" are left out.
  EXPECT_EQ(web.detected, 7u);
  // Calls to the unit itself are recognised in both French and English, and remain among the
  // unlinked ones.
  EXPECT_EQ(web.own, 2u);
  EXPECT_EQ(web.detected - web.linked, web.unlinked.size());
  ASSERT_EQ(web.unlinked.size(), 5u);
  EXPECT_EQ(web.unlinked[0], (Unlinked{"GET /x", "aucune route ne correspond", ev("c.ts", 5, "web")}));
  EXPECT_EQ(web.unlinked[3].request, "GET /bare");
  EXPECT_EQ(web.unlinked[3].reason, "");
  EXPECT_EQ(web.unlinked[4].request, "GET /a");
  // The detail is split at its first separator, so later ones stay in the reason.
  EXPECT_EQ(web.unlinked[4].reason, "b : c");
}

TEST(Coverage, NoRepositoriesNoEntries) {
  Map m;
  m.g.unresolved = {unresolved("client-call", "GET /x : y", ev("c.ts"))};
  EXPECT_TRUE(coverage(m.g).empty());
}

}  // namespace
}  // namespace tiravelon::insight
