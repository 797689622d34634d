// Detection of HTTP calls in front-end text, reading their arguments, and the callee lists that
// say which names send requests in a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discover/front/calls.hpp"

namespace tiravelon::front {
namespace {

const Callee FETCH{Callee::Fetch{}};
const Callee CLIENT{Callee::Client{}};

Callee wrapper(size_t index = 0) { return Callee{Wrapper{Selector{std::nullopt, index}, std::nullopt, Verb{}}}; }

// "callee@offset" of every call found.
std::vector<std::string> found(std::string_view text, const CalleeList& callees) {
  std::vector<std::string> out;
  for (const Call& c : calls_in(text, callees)) out.push_back(c.callee + "@" + std::to_string(c.offset));
  return out;
}

TEST(CallsIn, ShapesOfCalls) {
  const std::tuple<const char*, CalleeList, std::vector<std::string>> cases[] = {
      {"this.http.get(url)", {{"this.http", CLIENT}}, {"this.http.get@0"}},
      {"this.http.get(url)", {{"http", CLIENT}}, {}},  // a member of something else
      {"x = axios . post ( '/x' ); axios.options('/y')", {{"axios", CLIENT}}, {"axios.post@4"}},
      {"this . http . delete(u)", {{"this.http", CLIENT}}, {"this.http.delete@0"}},
      // The longer wrapper name takes the position before the client name can.
      {"api.get('/x')", {{"api.get", wrapper()}, {"api", CLIENT}}, {"api.get@0"}},
      // Wildcard client names match at the start of any receiver chain, with fewer methods.
      {"this.api.get('/x'); ctx.services.api.post(u); api.head('/h')", {{"*.api", CLIENT}},
       {"api.get@0", "api.post@20"}},
      // Definitions are no calls; a call in the first branch of a conditional is one.
      {"function fetchUsers(id) { }", {{"fetchUsers", wrapper()}}, {}},
      {"  fetchUsers(id) { }", {{"fetchUsers", wrapper()}}, {}},
      {"  fetchUsers(id): Promise<User>;", {{"fetchUsers", wrapper()}}, {}},
      {"ok ? fetchUsers(id) : null", {{"fetchUsers", wrapper()}}, {"fetchUsers@5"}},
      {"getUser<User>(id)", {{"getUser", wrapper()}}, {"getUser@0"}},
      {"await fetch('/a', { x: (", {{"fetch", FETCH}}, {"fetch@6"}},  // never closed
      {"$fetch('/a'); myfetch('/b'); fetch2('/c')", {{"$fetch", FETCH}, {"fetch", FETCH}}, {"$fetch@0"}},
      // The character before a name may take several bytes; a letter there joins the name.
      {"x=\u00a0fetch('/a'); éfetch('/b')", {{"fetch", FETCH}}, {"fetch@4"}},
  };
  for (const auto& [text, callees, want] : cases) EXPECT_EQ(found(text, callees), want) << text;
}

TEST(CallsIn, ClientCallsCarryTheirMethodWord) {
  auto calls = calls_in("x.y(); http.request({ url })", {{"http", CLIENT}});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "request");
  EXPECT_EQ(calls[0].callee, "http.request");
  EXPECT_EQ(calls[0].open, std::string_view("x.y(); http.request(").size());
}

TEST(Arguments, ByPositionKeyAndUrl) {
  std::string_view text = "f(a, {b: 1, c: 2}, c)";
  EXPECT_EQ(arg_at(text, 2, 1), (Piece{"{b: 1, c: 2}", 4}));
  EXPECT_EQ(arg_at(text, 2, 3), std::nullopt);
  EXPECT_EQ(arg_at("f()", 2, 0), std::nullopt);
  // An argument longer than the window is not read; a list never closed is read within it.
  std::string longer = "f(" + std::string(ARGUMENT_WINDOW + 1, 'a') + ", b)";
  EXPECT_EQ(arg_at(longer, 2, 0), std::nullopt);
  std::string unclosed = "f(a, " + std::string(2 * ARGUMENT_WINDOW, ' ') + "b";
  EXPECT_EQ(arg_at(unclosed, 2, 0), (Piece{"a", 2}));
  EXPECT_EQ(arg_at(unclosed, 2, 1), std::nullopt);
  EXPECT_EQ(select(text, 2, Selector{"c", 1}), (Piece{"2", 4}));
  // A key of an object that a local constant holds.
  std::string_view named = "const opts = { url: '/o' };\nload(opts)";
  EXPECT_EQ(select(named, named.find("opts)"), Selector{"url", 0}), (Piece{"'/o'", named.find("opts)")}));

  auto url = [](std::string_view text, const CalleeList& callees) {
    auto calls = calls_in(text, callees);
    return calls.empty() ? std::nullopt : call_url(text, calls[0]);
  };
  EXPECT_EQ(url("http.request({ method: 'POST', url: '/x' })", {{"http", CLIENT}}), (Piece{"'/x'", 13}));
  EXPECT_EQ(url("fetch({ method: 'POST' })", {{"fetch", FETCH}}), std::nullopt);
  EXPECT_EQ(url("load(a, '/w')", {{"load", wrapper(1)}}), (Piece{"'/w'", 7}));
}

TEST(Arguments, ThroughAMemoAsReadAlone) {
  // Thousands of calls never closed, brackets inside literals of every kind and after escapes,
  // lists that run on past the window and arguments longer than it: every argument read through
  // a memo of the text is the one read without it.
  const std::string_view pieces[] = {"f(a, 'x(y', b", "g(\"z(\\\"w\", (c", "h(`t(${u}(`, d;", "k({e: 1}, 'q\\'(' ",
                                     "m([n, o]) p(", "r(s), t(v, w)"};
  std::string text;
  while (text.size() < 2 * ARGUMENT_WINDOW + 100) {
    for (std::string_view p : pieces) (text += p) += '\n';
  }
  std::vector<std::optional<Piece>> alone;
  size_t read = 0, unread = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '(') continue;
    for (size_t index = 0; index < 3; ++index) {
      alone.push_back(arg_at(text, i + 1, index));
      (alone.back() ? read : unread) += 1;
    }
  }
  EXPECT_GT(read, 0u);
  EXPECT_GT(unread, 0u);
  TextMemo memo(text);
  size_t k = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '(') continue;
    for (size_t index = 0; index < 3; ++index, ++k) EXPECT_EQ(arg_at(text, i + 1, index), alone[k]) << i << " " << index;
  }
}

TEST(FrontMentions, WholeIdentifiersNotMembers) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"/users/${id}", "id", true}, {"id.toString()", "id", true}, {"user.id", "id", false},
      {"idx", "id", false},         {"opts.url", "opts", true},    {"config.opts", "opts", false},
      {"anything", "", false},  // an empty parameter name names nothing
      // Inside literals the name is text; placeholders of templates are code.
      {"'/api/cart'", "cart", false}, {"\"/cart\" + x", "cart", false}, {"`/x/${cart}`", "cart", true},
      {"'it\\'s ' + cart", "cart", true}, {"`a${`b${cart}`}`", "cart", true}, {"`a${ {b: 1}.b }cart`", "cart", false},
  };
  for (auto [text, name, want] : cases) EXPECT_EQ(mentions(text, name), want) << text << " " << name;
}

TEST(FrontMentions, ThroughAMemoAsReadAlone) {
  // Literals of every kind, escapes, placeholders in templates nested in placeholders, a "${"
  // cut by the end of a slice, characters of several bytes and a template never closed: every slice of the text read through
  // a memo is blanked, and mentions each name, as the slice read alone.
  const std::string_view pieces[] = {"f(cart, 'cart\\'s', \"x\\\"cart\")", "`/a/${cart}/${ `b${id}` }`\\",
                                     "id + `$`+ cart, '\\", "`a${ {b: 1}.b }cart`; x.cart", "$cart, cart$ `${",
                                     "id}` '", "\u00a0cart \u00e9cart", "`never ${id} closed"};
  std::string text;
  for (std::string_view p : pieces) (text += p) += '\n';
  const std::string_view names[] = {"cart", "id", "b", "$cart", "+ cart", "cart "};
  std::vector<bool> alone;
  for (size_t from = 0; from <= text.size(); ++from) {
    for (size_t to = from; to <= text.size(); ++to) {
      for (std::string_view name : names) alone.push_back(mentions(std::string_view(text).substr(from, to - from), name));
    }
  }
  TextMemo memo(text);
  size_t k = 0, wrong_code = 0, wrong_mentions = 0, cut_placeholders = 0;
  for (size_t from = 0; from <= text.size(); ++from) {
    for (size_t to = from; to <= text.size(); ++to) {
      std::string_view slice = std::string_view(text).substr(from, to - from);
      auto kept = memo.code(from, to - from);
      ASSERT_TRUE(kept);
      cut_placeholders += kept->blank_after;
      std::string code = std::string(kept->bytes) + (kept->blank_after ? " " : "");
      if (code != code_only(slice) && wrong_code++ == 0) ADD_FAILURE() << "code of [" << slice << "]: [" << code << "]";
      for (std::string_view name : names) {
        if (mentions(slice, name) != alone[k++] && wrong_mentions++ == 0) {
          ADD_FAILURE() << "[" << slice << "] mentions " << name;
        }
      }
    }
  }
  EXPECT_GT(cut_placeholders, 0u);
  EXPECT_EQ(wrong_code, 0u);
  EXPECT_EQ(wrong_mentions, 0u);
}

// The names of a callee list, in order.
std::vector<std::string> names(const CalleeList& list) {
  std::vector<std::string> out;
  for (const auto& [name, kind] : list) out.push_back(name);
  return out;
}

TEST(Callees, FetchClientsOwnAndImportedWrappers) {
  FileInfo plain;
  EXPECT_EQ(names(callees_of(0, plain, {}, {}, {}, nullptr)), (std::vector<std::string>{"$fetch", "fetch"}));

  Wrapper w{Selector{std::nullopt, 0}, std::nullopt, Verb{}};
  Wrappers own{{{0, "getItem"}, w}, {{0, "api.list"}, w}, {{0, "this.load"}, w}, {{0, "ApiService.users.get"}, w},
               {{1, "elsewhere"}, w}};
  // Members of an object or class get a this.-alias, unless already one or nested deeper.
  EXPECT_EQ(names(callees_of(0, plain, {"http"}, own, {}, nullptr)),
            (std::vector<std::string>{"ApiService.users.get", "this.list", "this.load", "api.list", "getItem", "$fetch",
                                      "fetch", "http"}));

  Infos infos(3);
  infos[1] = FileInfo{};
  infos[1]->exports = {{"getItem", "getItem"}, {"api", "api"}, {"plain", "plain"}};
  infos[2] = FileInfo{};
  infos[2]->exports = {{"default", "api"}};
  Wrappers imported{{{1, "getItem"}, w}, {{1, "api.get"}, w}, {{2, "api.get"}, w}};
  FileInfo importer;
  importer.imports = {{"fetchItem", {1, "getItem"}}, {"client", {2, "default"}}, {"svc", {3, "*"}},
                      {"nope", {4, "getItem"}},     {"plain", {5, "plain"}}};
  Resolve resolve = [](size_t, uint32_t line) -> std::optional<size_t> {
    if (line == 4) return std::nullopt;
    return line == 2 ? 2 : 1;
  };
  // A renamed named import, a default-exported object's method, and a namespace import, which
  // names the object rather than its method; an exported name that is no wrapper, or an import
  // that does not resolve, adds nothing.
  EXPECT_EQ(names(callees_of(0, importer, {}, imported, infos, resolve)),
            (std::vector<std::string>{"svc.getItem", "client.get", "fetchItem", "svc.api", "$fetch", "fetch"}));
}

}  // namespace
}  // namespace tiravelon::front
