// HTTP verbs of front-end calls: literals, verb expressions per callee kind, and the verbs that
// wrappers settle when they are found.
#include <gtest/gtest.h>

#include <string>

#include "discover/front/calls.hpp"

namespace tiravelon::front {
namespace {

const Callee FETCH{Callee::Fetch{}};
const Callee CLIENT{Callee::Client{}};

Callee wrapper_with(Verb verb) { return Callee{Wrapper{Selector{std::nullopt, 0}, std::nullopt, std::move(verb)}}; }

TEST(LiteralVerb, QuotedVerbsOnly) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"'post'", "POST"},   {" \"DELETE\" ", "DELETE"}, {"`head`", "HEAD"}, {"'OPTIONS'", std::nullopt},
      {"GET", std::nullopt}, {"`/x/${GET}`", std::nullopt}, {"''", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(literal_verb(expr), want) << expr;
}

TEST(VerbExpr, ByCalleeKind) {
  const std::tuple<const char*, Callee, std::optional<std::string>> cases[] = {
      {"fetch(url)", FETCH, "'GET'"},
      {"fetch(url, { headers })", FETCH, "'GET'"},
      {"fetch(url, { method: 'post' })", FETCH, "'post'"},
      {"fetch(url, options)", FETCH, std::nullopt},
      {"fetch(...args)", FETCH, std::nullopt},
      {"http.delete(u)", CLIENT, "'DELETE'"},
      {"http.del(u)", CLIENT, "'DELETE'"},
      {"http.request({ method: 'PATCH', url })", CLIENT, "'PATCH'"},
      {"http.request({ url })", CLIENT, std::nullopt},
      {"api.load(x)", wrapper_with(Verb{Verb::Literal{"PUT"}}), "'PUT'"},
      {"api.update(x)", wrapper_with(Verb{}), "'PUT'"},
      {"api.load(x)", wrapper_with(Verb{}), std::nullopt},
      {"api.load({ method: 'POST' })", wrapper_with(Verb{}), "'POST'"},
      {"send('/x', 'delete')", wrapper_with(Verb{Verb::Forward{Selector{std::nullopt, 1}, "'GET'"}}), "'delete'"},
      {"send('/x', { method: 'PUT' })", wrapper_with(Verb{Verb::Forward{Selector{"method", 1}, "'GET'"}}), "'PUT'"},
      {"send('/x')", wrapper_with(Verb{Verb::Forward{Selector{std::nullopt, 1}, "'GET'"}}), "'GET'"},
      {"send('/x')", wrapper_with(Verb{Verb::Forward{Selector{std::nullopt, 1}, std::nullopt}}), std::nullopt},
      // Without the argument, the one verb literal among the arguments settles it.
      {"send({ m: \"POST\", n: 'POST' })", wrapper_with(Verb{Verb::Forward{Selector{std::nullopt, 1}, std::nullopt}}),
       "'POST'"},
      {"send({ m: 'GET', n: 'POST' })", wrapper_with(Verb{Verb::Forward{Selector{std::nullopt, 1}, "'HEAD'"}}),
       "'HEAD'"},
  };
  for (const auto& [text, kind, want] : cases) {
    std::string_view t = text;
    std::string callee(t.substr(0, t.find('(')));
    Call call{callee, std::nullopt, kind, 0, t.find('(') + 1};
    if (std::holds_alternative<Callee::Client>(kind.value)) call.method = callee.substr(callee.find('.') + 1);
    EXPECT_EQ(verb_expr(text, call), want) << text;
  }
}

TEST(VerbForward, BareNamesAndOneSpread) {
  EXPECT_EQ(verb_forward(" opts ", "method"), "opts");
  EXPECT_EQ(verb_forward("{ ...defaults, ...opts }", "method"), "defaults");  // the second spread's comma was taken
  EXPECT_EQ(verb_forward("{ ...a, body, ...b }", "method"), std::nullopt);
  EXPECT_EQ(verb_forward("{ ...a, method: 'PUT' }", "method"), std::nullopt);
  EXPECT_EQ(verb_forward("{ ...a }", std::nullopt), std::nullopt);
  EXPECT_EQ(unique_verb_literal("'HEAD'"), std::nullopt);
}

// The verb of the wrapper that the first function of `text` is, found with `callees`.
Verb settled(std::string_view text, CalleeList callees = {{"fetch", FETCH}, {"http", CLIENT}}) {
  FileInfo info;
  info.text = text;
  info.decls = declarations(text);
  info.fns = functions(text, info.decls);
  if (info.fns.empty()) return Verb{Verb::Literal{"no function"}};
  auto w = judge(0, info, info.fns[0], callees);
  if (!w) return Verb{Verb::Literal{"no wrapper"}};
  return w->verb;
}

TEST(WrapperVerb, SettledWhenTheWrapperIsFound) {
  const std::pair<const char*, Verb> cases[] = {
      // The shorthand member names a parameter: forwarded from it, with its default.
      {"function save(path, method = 'PUT') { return fetch(path, { method }); }",
       Verb{Verb::Forward{Selector{std::nullopt, 1}, "'PUT'"}}},
      // Options passed on whole: their "method" key, GET without it.
      {"function send(url, opts) { return fetch(url, opts); }", Verb{Verb::Forward{Selector{"method", 1}, "'GET'"}}},
      // A rest object destructured from the options is followed back to them.
      {"function send(url, options) { const { a, ...rest } = options; return fetch(url, rest); }",
       Verb{Verb::Forward{Selector{"method", 1}, "'GET'"}}},
      {"function getItem(path) { return http.get(`/api/${path}`); }", Verb{Verb::Literal{"GET"}}},
      {"function load(path) { return fetch(path, config); }", Verb{Verb::FromCall{}}},
      {"function pick({ path, verb }) { return http.request({ url: path, method: verb }); }",
       Verb{Verb::Forward{Selector{"verb", 0}, std::nullopt}}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(settled(text), want) << text;
}

}  // namespace
}  // namespace tiravelon::front
