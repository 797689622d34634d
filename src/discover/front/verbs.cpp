// The HTTP verb of a call: from the method word of a client call, the "method" member of an
// options object, a verb literal among the arguments, or the verb a wrapper's caller passes on.
#include <algorithm>
#include <set>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/clients/strings.hpp"
#include "discover/front/calls.hpp"
#include "discover/front/patterns.hpp"

namespace tiravelon::front {

namespace {


std::string in_quotes(std::string_view verb) { return "'" + std::string(verb) + "'"; }

}  // namespace

std::optional<std::string> literal_verb(std::string_view expr) {
  std::string_view e = unicode::trim(expr);
  if (e.empty() || !is_quote(e.front())) return std::nullopt;
  while (!e.empty() && is_quote(e.front())) e.remove_prefix(1);
  while (!e.empty() && is_quote(e.back())) e.remove_suffix(1);
  if (e.empty()) return std::nullopt;
  std::string verb = ascii_upper(e);
  for (std::string_view accepted : {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"}) {
    if (verb == accepted) return verb;
  }
  return std::nullopt;
}

std::string verb_name(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> TABLE[] = {
      {"get", "GET"},     {"fetch", "GET"},    {"query", "GET"}, {"post", "POST"},     {"create", "POST"},
      {"put", "PUT"},     {"update", "PUT"},   {"patch", "PATCH"}, {"delete", "DELETE"}, {"del", "DELETE"},
      {"remove", "DELETE"}, {"head", "HEAD"},
  };
  std::string lower = ascii_lower(name);
  for (auto [word, verb] : TABLE) {
    if (lower == word) return std::string(verb);
  }
  return "?";
}

std::optional<std::string> verb_expr(std::string_view text, const Call& call) {
  if (std::holds_alternative<Callee::Fetch>(call.kind.value)) {
    auto first = arg_at(text, call.open, 0);
    if (first && first->first.size() >= 3 && first->first.starts_with("...")) return std::nullopt;
    auto second = arg_at(text, call.open, 1);
    if (!second) return in_quotes("GET");
    if (second->first.starts_with('{')) return object_key(second->first, "method").value_or(in_quotes("GET"));
    return std::nullopt;
  }
  if (std::holds_alternative<Callee::Client>(call.kind.value)) {
    if (!call.method) return std::nullopt;
    if (*call.method == "request") {
      auto first = arg_at(text, call.open, 0);
      if (!first) return std::nullopt;
      return object_key(first->first, "method");
    }
    return in_quotes(verb_name(*call.method));
  }
  const Wrapper& wrapper = *call.kind.wrapper();
  if (const auto* literal = std::get_if<Verb::Literal>(&wrapper.verb.value)) return in_quotes(literal->verb);
  if (std::holds_alternative<Verb::FromCall>(wrapper.verb.value)) {
    if (auto first = arg_at(text, call.open, 0)) {
      if (auto method = object_key(first->first, "method")) return method;
    }
    size_t dot = call.callee.rfind('.');
    std::string verb = verb_name(dot == std::string::npos ? call.callee : call.callee.substr(dot + 1));
    if (verb == "?") return std::nullopt;
    return in_quotes(verb);
  }
  const auto& forward = std::get<Verb::Forward>(wrapper.verb.value);
  if (auto picked = select(text, call.open, forward.selector)) return picked->first;
  size_t open = std::min(call.open, text.size());
  if (auto verb = unique_verb_literal(text.substr(open, argument_list_end(text, open) - open))) return in_quotes(*verb);
  return forward.default_;
}

std::optional<std::string> unique_verb_literal(std::string_view args_text) {
  std::set<std::string_view> verbs;
  for (const Match& m : pattern(Pattern::quoted_verb).find_all(args_text)) verbs.insert(m.group(1));
  if (verbs.size() != 1) return std::nullopt;
  return std::string(*verbs.begin());
}

std::optional<std::string> verb_forward(std::string_view arg, std::optional<std::string_view> key) {
  std::string_view a = unicode::trim(arg);
  if (pattern(Pattern::ident).is_match(a)) return std::string(a);
  if (!key || !a.starts_with('{') || object_key(a, *key)) return std::nullopt;
  std::vector<std::string_view> names;
  for (const Match& m : pattern(Pattern::spread).find_all(a)) names.push_back(m.group(1));
  if (names.size() != 1) return std::nullopt;
  return std::string(names.front());
}

Verb wrapper_verb(const FnDef& fn, std::string_view body, const Call& call) {
  // 1. The argument of `call` that carries a verb, and the options key it sits under.
  std::optional<Piece> argument;
  std::optional<std::string> key;
  if (std::holds_alternative<Callee::Fetch>(call.kind.value)) {
    argument = arg_at(body, call.open, 1);
    key = "method";
  } else if (const Wrapper* inner = call.kind.wrapper()) {
    if (const auto* f = std::get_if<Verb::Forward>(&inner->verb.value)) {
      argument = arg_at(body, call.open, f->selector.index);
      key = f->selector.key;
    }
  }
  // 2 and 3. A verb passed on from one of the function's own parameters.
  if (argument) {
    if (auto name = verb_forward(argument->first, key)) {
      std::string n = *name;
      if (auto rest = cached_regex(R"(\{[^{}]*\.\.\.\s*)" + Regex::escape(n) + R"(\s*\}\s*=\s*([\w$]+))")) {
        if (auto m = rest->find(body)) n = m->group(1);
      }
      for (size_t g = 0; g < fn.defaults.size(); ++g) {
        const auto& group = fn.defaults[g];
        auto param = std::find_if(group.begin(), group.end(),
                                  [&](const auto& p) { return !p.first.starts_with('{') && p.first == n; });
        if (param == group.end()) continue;
        Verb::Forward forward{Selector{key, g}, std::nullopt};
        if (param->second && literal_verb(*param->second)) {
          forward.default_ = param->second;
        } else if (key) {
          forward.default_ = in_quotes("GET");
        }
        return Verb{forward};
      }
    }
  }
  // 4. The verb the request itself names, or a parameter it names.
  auto v = verb_expr(body, call);
  if (!v) return Verb{Verb::FromCall{}};
  if (auto literal = literal_verb(*v)) return Verb{Verb::Literal{*literal}};
  std::string_view wanted = unicode::trim(*v);
  for (size_t g = 0; g < fn.defaults.size(); ++g) {
    for (const auto& [name, def] : fn.defaults[g]) {
      std::string_view bare = without_braces(name);
      if (bare != wanted) continue;
      std::optional<std::string> selector_key;
      if (name.starts_with('{')) selector_key = std::string(bare);
      return Verb{Verb::Forward{Selector{selector_key, g}, def}};
    }
  }
  return Verb{Verb::FromCall{}};
}

}  // namespace tiravelon::front
