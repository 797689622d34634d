// Detection of the calls of HTTP sender names in front-end text, and the readers of their
// arguments: by position, by options-object property, and the URL argument of a call.
#include <algorithm>
#include <set>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/clients/strings.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/calls.hpp"
#include "discover/front/patterns.hpp"

namespace tiravelon::front {

namespace {

constexpr std::string_view WILDCARD = "*.";
constexpr std::string_view BEFORE_NAME = R"((?:^|[^\w$.]))";
constexpr std::string_view TYPE_ARGS = R"(\s*(?:<[^()]*>)?\s*\()";

// The escaped name with white space allowed around its dots.
std::string spaced_dots(std::string_view name) {
  std::string escaped = Regex::escape(name);
  std::string out;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == '.') {
      out += R"(\s*\.\s*)";
      ++i;
    } else {
      out += escaped[i];
    }
  }
  return out;
}

std::string call_pattern(std::string_view name, const Callee& kind) {
  std::string p(BEFORE_NAME);
  if (std::holds_alternative<Callee::Client>(kind.value)) {
    if (name.starts_with(WILDCARD)) {
      p += R"((?:[\w$]+\s*\.\s*)*)" + Regex::escape(name.substr(WILDCARD.size())) +
           R"(\s*\.\s*(get|post|put|delete|patch))";
    } else {
      p += spaced_dots(name) + R"(\s*\.\s*(get|post|put|delete|del|patch|head|request))";
    }
  } else {
    p += spaced_dots(name);
  }
  return p + std::string(TYPE_ARGS);
}

// Offset of the first identifier character (Unicode letter or digit, '_', '$') of `text`.
size_t first_identifier_char(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t at = pos;
    if (text[pos] == '_' || text[pos] == '$') return at;
    if (unicode::is_alphanumeric(unicode::decode(text, pos))) return at;
  }
  return text.size();
}

}  // namespace

std::vector<Call> calls_in(std::string_view text, const CalleeList& callees) {
  std::vector<Call> out;
  std::set<size_t> taken;
  for (const auto& [name, kind] : callees) {
    size_t dot = name.rfind('.');
    std::string_view last = dot == std::string::npos ? std::string_view(name) : std::string_view(name).substr(dot + 1);
    if (text.find(last) == std::string_view::npos) continue;
    auto re = cached_regex(call_pattern(name, kind));
    if (!re) continue;
    const bool wildcard = name.starts_with(WILDCARD);
    const bool client = std::holds_alternative<Callee::Client>(kind.value);
    for (const Match& m : re->find_all(text)) {
      std::string_view matched = m.text();
      size_t offset = m.start();
      if (wildcard) {
        offset += first_identifier_char(matched);
      } else {
        size_t first = matched.find(name.front());
        offset += first == std::string_view::npos ? 0 : first;
      }
      if (taken.contains(offset)) continue;
      size_t open = m.end();
      std::string_view before = unicode::trim_end(text.substr(0, offset));
      if (before.ends_with("function")) continue;
      size_t close = open + clients::call_len(text.substr(open));
      if (close < text.size()) {
        std::string_view after = unicode::trim_start(text.substr(close + 1));
        if (after.starts_with('{')) continue;
        if (after.starts_with(':') && !before.ends_with('?')) continue;
      }
      taken.insert(offset);
      Call call;
      call.kind = kind;
      call.offset = offset;
      call.open = open;
      if (client) {
        call.method = std::string(m.group(1));
        std::string_view base = wildcard ? std::string_view(name).substr(WILDCARD.size()) : std::string_view(name);
        call.callee = std::string(base) + "." + *call.method;
      } else {
        call.callee = name;
      }
      out.push_back(std::move(call));
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const Call& a, const Call& b) { return a.offset < b.offset; });
  return out;
}

std::optional<Piece> arg_at(std::string_view text, size_t open, size_t index) {
  if (open > text.size()) return std::nullopt;
  size_t end = open + clients::call_len(text.substr(open));
  size_t a = open;
  for (size_t k = 0; a < end; ++k) {
    size_t piece_end = a + clients::top_level_end(text.substr(a, end - a));
    if (k == index) {
      std::string_view piece = unicode::trim(text.substr(a, piece_end - a));
      if (piece.empty()) return std::nullopt;
      return Piece{std::string(piece), a};
    }
    a = piece_end + 1;
  }
  return std::nullopt;
}

std::optional<Piece> select(std::string_view text, size_t open, const Selector& selector) {
  auto arg = arg_at(text, open, selector.index);
  if (!selector.key || !arg) return arg;
  std::string object = arg->first;
  if (!object.starts_with('{')) {
    if (auto value = object_value(text, object)) object = std::move(*value);
  }
  auto value = object_key(object, *selector.key);
  if (!value) return std::nullopt;
  return Piece{std::move(*value), arg->second};
}

std::optional<Piece> call_url(std::string_view text, const Call& call) {
  if (const Wrapper* w = call.kind.wrapper()) return select(text, call.open, w->url);
  auto arg = arg_at(text, call.open, 0);
  if (!arg) return std::nullopt;
  if (!arg->first.starts_with('{')) return arg;
  auto url = object_key(arg->first, "url");
  if (!url) return std::nullopt;
  return Piece{std::move(*url), arg->second};
}

bool mentions(std::string_view text, std::string_view name) {
  // An empty name (from a stray comma in a parameter list) is no identifier and names nothing.
  if (name.empty() || text.find(name) == std::string_view::npos) return false;
  auto re = cached_regex(std::string(BEFORE_NAME) + Regex::escape(name) + R"((?:[^\w$]|$))");
  return re && re->is_match(text);
}

std::optional<std::string> object_value(std::string_view text, std::string_view argument) {
  auto m = pattern(Pattern::helper).match_at(argument);
  if (!m) return std::nullopt;
  const bool call = m->has(2);
  if (!call && m->end() != argument.size()) return std::nullopt;
  auto definition = local_definition(text, m->group(1));
  if (!definition) return std::nullopt;
  size_t eq = definition->find('=');
  if (eq == std::string::npos) return std::nullopt;
  std::string_view r = unicode::trim(std::string_view(*definition).substr(eq + 1));
  if (call) {
    size_t arrow = r.find("=>");
    if (arrow == std::string_view::npos) return std::nullopt;
    r = unicode::trim(r.substr(arrow + 2));
  }
  if (r.starts_with('(')) r = unicode::trim(r.substr(1));
  if (r.empty() || !r.starts_with('{')) return std::nullopt;
  // The object from its brace to the brace that closes it (all of the rest when none does).
  auto braced = [](std::string_view s) { return s.substr(0, std::min(endpoints::matching_brace(s.substr(1)) + 2, s.size())); };
  std::string_view object = braced(r);
  if (!call) return std::string(object);
  size_t ret = object.find("return");
  if (ret == std::string_view::npos) return std::string(object);
  std::string_view returned = unicode::trim_start(object.substr(ret + 6));
  if (!returned.starts_with('{')) return std::nullopt;
  return std::string(braced(returned));
}

}  // namespace tiravelon::front
