// Claim verification over a hand-built map: citations, terms of the text, relations, numbers and
// changed evidence, the counts and pass rate of the report, and its JSON form.
#include "report/verify/verify.hpp"

#include <gtest/gtest.h>

#include "../insight/builder.hpp"

namespace tiravelon::verify {
namespace {

using insight::testing::Map;

/// Orders exposes GET /orders, which payment calls; both use postgres; orders publishes
/// order-created, which payment consumes; orders depends on left-pad.
struct Fixture {
  Map m;
  brief::Brief pack;

  // Tests cite the links by the ids e1 to e7 given here, and their expected counts come from these
  // seven links, so a link added or moved changes the expected numbers further down.
  Fixture() {
    m.repo("r");
    m.unit("orders", {{"path", "orders"}}).unit("payment").unit("apps/web", {}, "Web App");
    m.file("orders", "orders/OrderService.ts").file("payment", "payment/pay.py");
    m.endpoint("orders", "GET /orders");
    m.node(NodeType::resource, "resource:r:postgres", "postgres", "repo:r", {{"kind", "database"}})
        .node(NodeType::topic, "topic:r:order-created", "order-created", "repo:r")
        .node(NodeType::package, "pkg:npm:left-pad", "left-pad");
    link("e1", EdgeType::exposes, "unit:r:orders", "endpoint:r:orders:GET /orders", "h1");
    link("e2", EdgeType::calls, "file:r:payment/pay.py", "endpoint:r:orders:GET /orders", "h2");
    // A file of orders is the user here, while e6 starts from the payment unit itself; together
    // they make users(postgres) equal 2.
    link("e3", EdgeType::uses, "file:r:orders/OrderService.ts", "resource:r:postgres", "h3");
    link("e4", EdgeType::publishes, "unit:r:orders", "topic:r:order-created", "");
    link("e5", EdgeType::consumes, "file:r:payment/pay.py", "topic:r:order-created", "");
    link("e6", EdgeType::uses, "unit:r:payment", "resource:r:postgres", "");
    link("e7", EdgeType::depends_on, "unit:r:orders", "pkg:npm:left-pad", "");
    // Agrees with the three units declared above; the number test expects units to be 3.
    pack.units = 3;
    pack.journeys.push_back(brief::Journey{.id = "journey:1"});
    pack.domains.push_back(brief::Domain{.id = "domain:order"});
  }

  void link(std::string id, EdgeType type, std::string from, std::string to, std::string hash) {
    std::vector<Evidence> evidence;
    // An empty hash argument attaches no evidence record at all, rather than a record with an
    // empty hash.
    if (!hash.empty()) evidence.push_back(Evidence{"repo:r", std::nullopt, "x.ts", 1, 1, hash});
    m.link(type, std::move(from), std::move(to), std::move(evidence));
    // Replaces the id of the newest edge, which relies on m.link appending at the end of the list.
    m.g.edges.back().id = std::move(id);
  }

  // Takes the claim by value, so a test can change its own copy step by step and judge it again.
  // at(0) throws if verification gave no verdict.
  Verdict judge(Claim c) const {
    Guide g;
    g.claims.push_back(std::move(c));
    return verify(m.g, pack, g).verdicts.at(0);
  }
};

// The default citation exists in the fixture, so a test of terms, relations or numbers sees the
// reasons of its own subject alone.
Claim deduced(std::string text, std::vector<std::string> cites = {"unit:r:orders"}) {
  return Claim{.id = "c", .kind = "deduced", .text = std::move(text), .cites = std::move(cites)};
}

TEST(VerifyClaim, KindAndCitations) {
  const Fixture f;
  // `Nothing` is absent from the map and no fact is cited, yet no reason is given: a question is
  // not checked like a deduced claim.
  EXPECT_EQ(f.judge(Claim{.id = "q", .kind = "unknown", .text = "Who calls `Nothing`?"}),
            (Verdict{"q", "question", {}, {}}));
  // The kind is compared with its letter case. The capital makes it an unrecognised kind, and the
  // missing citation is reported as well, so reasons add up instead of stopping at the first.
  EXPECT_EQ(f.judge(Claim{.id = "u", .kind = "Unknown", .text = "x"}),
            (Verdict{"u", "rejected", {"type « Unknown » inconnu (deduced ou unknown)", "aucun fait cité"}, {}}));
  EXPECT_EQ(f.judge(deduced("plain words only", {})).reasons, std::vector<std::string>{"aucun fait cité"});
  // Links, journeys and domains are citable; a name is not. Only links carry hashes.
  EXPECT_EQ(f.judge(deduced("fine", {"e2", "journey:1", "domain:order", "e4", "e2"})),
            (Verdict{"c", "accepted", {}, {{"e2", "h2"}}}));
  EXPECT_EQ(f.judge(deduced("fine", {"orders", "e9"})).reasons,
            (std::vector<std::string>{"fait cité inexistant : orders", "fait cité inexistant : e9"}));
}

TEST(VerifyClaim, TermsOfTheTextMustOccurInTheMap) {
  const Fixture f;
  // Each row lists the terms reported absent. A capital at the start of a sentence, or after a
  // colon, is no term, while the same word after a comma is. Matching is loose for longer words:
  // Payments and OrderPayment pass though no node bears those names, and `npm:left` passes as part
  // of pkg:npm:left-pad. `rd` occurs inside order but is too short for that. A bare 2.5 is
  // ignored; in backticks it must be found.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"The Payment service calls Orders.", {}},
      {"The Shipping service calls Orders.", {"« Shipping »"}},
      {"It speaks HTTP When asked, with HTTPClient and System.IO from src/app.py to /api/orders.",
       {"« HTTPClient »", "« System.IO »", "« src/app.py »", "« /api/orders »"}},
      // Backticks: a span is a term as written, an empty one passes, an unclosed one drops the rest.
      {"Uses `left-pad` and `` and `OrderService` then `unclosed Zebra", {}},
      {"Many Payments, one OrderPayment, and `npm:left` inside an id.", {}},
      {"A short `rd` is never looked for inside names.", {"« rd »"}},
      {"Version 2.5 of 3 things, but `2.5` is a term.", {"« 2.5 »"}},
      {"Note: Zebra opens a sentence. Note, Zebra does not.", {"« Zebra »"}},
      {"Twice Zebra and Zebra.", {"« Zebra »", "« Zebra »"}},
  };
  for (const auto& [text, absent] : cases) {
    std::vector<std::string> expected;
    for (const std::string& t : absent) expected.push_back("terme absent du code : " + t);
    // Order and repetition count: a term absent twice gives two reasons.
    EXPECT_EQ(f.judge(deduced(text)).reasons, expected) << text;
  }
}

TEST(VerifyClaim, RelationsMustBeLinksOfTheMap) {
  const Fixture f;
  // Two refusals are told apart: an element that does not resolve is unknown, while two known
  // elements without a matching link make the relation nonexistent. Row one holds through e2,
  // which runs from a file of payment to an endpoint of orders, so both ends count for their
  // units. `web` resolves as the end of unit:r:apps/web, hence the second kind of refusal. The
  // verb keeps its letter case, unlike names: PAYMENT passes, Calls does not.
  const std::pair<Relation, std::string> cases[] = {
      {{"unit:r:payment", "calls", "unit:r:orders"}, ""},             // from a file, to an interface of the unit
      {{"payment", "calls", "endpoint:r:orders:GET /orders"}, ""},     // a name resolves
      {{"PAYMENT", "consumes", "topic:r:order-created"}, ""},          // letter case aside
      {{"web", "calls", "unit:r:orders"}, "relation inexistante : web calls unit:r:orders"},  // the end of an id
      {{"file:r:orders/OrderService.ts", "uses", "postgres"}, ""},
      {{"unit:r:payment", "Calls", "unit:r:orders"}, "relation inexistante : unit:r:payment Calls unit:r:orders"},
      {{"unit:r:orders", "uses", "unit:r:payment"}, "relation inexistante : unit:r:orders uses unit:r:payment"},
      // An interface as `to` needs a link to that very interface.
      {{"unit:r:orders", "exposes", "e2"}, "relation inexistante : unit:r:orders exposes e2"},
      {{"OrderService.ts", "uses", "postgres"}, "relation sur un élément inconnu : OrderService.ts uses postgres"},
      {{"unit:r:orders", "depends_on", "left-pad"}, "relation sur un élément inconnu : unit:r:orders depends_on left-pad"},
  };
  for (const auto& [relation, reason] : cases) {
    // A lower-case text with the default citation gives no reason by itself, so the relation alone
    // decides the result.
    Claim c = deduced("x");
    c.relations.push_back(relation);
    EXPECT_EQ(f.judge(c).reasons, reason.empty() ? std::vector<std::string>{} : std::vector<std::string>{reason})
        << relation.from << " " << relation.verb << " " << relation.to;
  }
}

TEST(VerifyClaim, NumbersMustBeExact) {
  const Fixture f;
  // Counts follow the links: users(postgres) is 2 from e3 and e6, and consumes(unit:r:payment) is
  // 1 because e5 starts in a file of that unit. Bare routes and routes with an argument are
  // separate counts, 0 and 1 here, and a space before the parenthesis is allowed. An unknown
  // element is reported before an unknown measure, as lines(nothing) shows. Wrong values are
  // printed in plain decimals, never with an exponent, even for 1e20 and 1.5e-7.
  const std::pair<Number, std::string> cases[] = {
      {{1, "topics"}, ""},
      {{0, "routes"}, ""},
      {{1, "routes (unit:r:orders)"}, ""},
      {{2, "users(postgres)"}, ""},
      {{1, "consumers(topic:r:order-created)"}, ""},
      {{1, "publishes(unit:r:orders)"}, ""},
      {{3, "units"}, ""},
      {{2, "topics(unit:r:orders)"}, "nombre invérifiable : topics(unit:r:orders)"},
      {{1, "lines(unit:r:orders)"}, "nombre invérifiable : lines(unit:r:orders)"},
      {{1, "users(nothing)"}, "nombre sur un élément inconnu : users(nothing)"},
      {{1, "lines(nothing)"}, "nombre sur un élément inconnu : lines(nothing)"},
      {{2.5, "units"}, "nombre faux : units vaut 3, pas 2.5"},
      {{1e20, "consumes(unit:r:payment)"}, "nombre faux : consumes(unit:r:payment) vaut 1, pas 100000000000000000000"},
      {{1.5e-7, "topics"}, "nombre faux : topics vaut 1, pas 0.00000015"},
  };
  for (const auto& [number, reason] : cases) {
    Claim c = deduced("x");
    c.numbers.push_back(number);
    EXPECT_EQ(f.judge(c).reasons, reason.empty() ? std::vector<std::string>{} : std::vector<std::string>{reason})
        << number.of;
  }
}

TEST(VerifyClaim, ChangedEvidenceMakesAClaimStale) {
  const Fixture f;
  Claim c = deduced("x", {"e2", "e3"});
  // Of the four recorded hashes, e1 and e9 are not cited and are ignored, e2 still matches, and e3
  // differs from the current h3, which is enough to make the claim stale.
  c.hashes = {{"e1", "old"}, {"e2", "h2"}, {"e3", "old"}, {"e9", "x"}};
  // The verdict returns the current hashes of the cited links, not the recorded ones.
  EXPECT_EQ(f.judge(c), (Verdict{"c", "stale", {"une preuve citée a changé depuis la dernière vérification"},
                                 {{"e2", "h2"}, {"e3", "h3"}}}));
  // A link it no longer cites, or one without evidence, does not count.
  c.cites = {"e2", "e4"};
  c.hashes = {{"e3", "old"}, {"e4", "old"}};
  EXPECT_EQ(f.judge(c).status, "accepted");
  // Any other reason rejects the claim, and the stale reason is not added.
  c.cites = {"e3", "e9"};
  // The old hash of e3 is still recorded from the step above and e3 is cited again, so the claim
  // would be stale if e9 existed.
  EXPECT_EQ(f.judge(c).reasons, std::vector<std::string>{"fait cité inexistant : e9"});
}

TEST(VerifyReport, CountsAndPassRate) {
  const Fixture f;
  // Builds a guide with the asked number of claims of each outcome: a valid citation, no citation,
  // an outdated hash for e2, or a question. It returns the rate with the display flag.
  auto report = [&](int accepted, int rejected, int stale, int questions) {
    Guide g;
    for (int i = 0; i < accepted; ++i) g.claims.push_back(deduced("ok"));
    for (int i = 0; i < rejected; ++i) g.claims.push_back(deduced("ok", {}));
    for (int i = 0; i < stale; ++i) {
      Claim c = deduced("ok", {"e2"});
      c.hashes = {{"e2", "old"}};
      g.claims.push_back(c);
    }
    for (int i = 0; i < questions; ++i) g.claims.push_back(Claim{.id = "q", .kind = "unknown"});
    const Report r = verify(f.m.g, f.pack, g);
    EXPECT_EQ(r.claims, r.verdicts.size());
    // The casts give both tuples unsigned members, so no signed value is compared with an unsigned
    // count.
    EXPECT_EQ(std::tie(r.accepted, r.rejected, r.stale, r.questions),
              std::make_tuple(uint64_t(accepted), uint64_t(rejected), uint64_t(stale), uint64_t(questions)));
    return std::pair{r.pass_rate, r.displayable};
  };
  // The rate is accepted plus stale over all claims except questions. With nothing to divide by it
  // is 0 and the report is not displayable. 3 of 4 gives 0.75, still refused; 4 of 5 gives 0.8,
  // accepted, and the three questions leave it unchanged. Two stale claims alone give 1.0.
  EXPECT_EQ(report(0, 0, 0, 0), std::pair(0.0, false));
  EXPECT_EQ(report(0, 0, 0, 2), std::pair(0.0, false));
  EXPECT_EQ(report(3, 1, 0, 0), std::pair(0.75, false));
  EXPECT_EQ(report(4, 1, 0, 3), std::pair(0.8, true));
  EXPECT_EQ(report(0, 0, 2, 0), std::pair(1.0, true));
}

TEST(VerifyReport, JsonLeavesOutEmptyReasonsAndHashes) {
  // Filled by hand instead of by verify, so this test depends on the writer alone.
  Report r;
  r.claims = 2;
  r.accepted = 1;
  r.questions = 1;
  r.pass_rate = 1.0;
  r.displayable = true;
  r.verdicts = {{"a", "accepted", {}, {{"e2", "h2"}}}, {"q", "question", {}, {}}};
  // Fixes the exact text: member order, two-space indent, 1.0 with its decimal, and no newline at
  // the end. The question has neither reasons nor hashes, so both keys are missing from its entry.
  EXPECT_EQ(to_json(r),
            "{\n  \"schema\": \"tiravelon/verify@1\",\n  \"claims\": 2,\n  \"accepted\": 1,\n  \"rejected\": 0,\n"
            "  \"stale\": 0,\n  \"questions\": 1,\n  \"pass_rate\": 1.0,\n  \"displayable\": true,\n  \"verdicts\": [\n"
            "    {\n      \"id\": \"a\",\n      \"status\": \"accepted\",\n      \"hashes\": {\n        \"e2\": \"h2\"\n"
            "      }\n    },\n    {\n      \"id\": \"q\",\n      \"status\": \"question\"\n    }\n  ]\n}");
  r.verdicts.clear();
  // Unlike empty reasons, an empty verdict list is still written, as [] on one line.
  EXPECT_NE(to_json(r).find("\"verdicts\": []\n}"), std::string::npos);
}

}  // namespace
}  // namespace tiravelon::verify
