// The named declarations of a front-end source and where each one's text lies, found with line
// patterns and brace counting: enough to tell which function or object holds a position, to find
// the text that defines a name and the value a local name holds.
#include <algorithm>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/clients/strings.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/calls.hpp"
#include "discover/front/front.hpp"
#include "discover/front/patterns.hpp"
#include "discover/front/starts.hpp"

namespace tiravelon::front {

namespace {

// The function-valued members of the object whose braces are at `open` and `close`.
void members(std::string_view text, std::string_view owner, size_t open, size_t close, std::vector<Decl>& out) {
  size_t from = std::min(open + 1, close);
  std::string_view slice = text.substr(from, close - from);
  auto matches = pattern(Pattern::prop).find_all(slice);
  for (size_t k = 0; k < matches.size(); ++k) {
    size_t start = from + matches[k].start();
    size_t end = k + 1 < matches.size() ? from + matches[k + 1].start() : close;
    out.push_back({std::string(owner) + "." + std::string(matches[k].group(1)), start, end});
  }
}

bool is_control_word(std::string_view name) {
  static constexpr std::string_view WORDS[] = {"if", "for", "while", "catch", "switch", "return", "constructor"};
  return std::find(std::begin(WORDS), std::end(WORDS), name) != std::end(WORDS);
}

// Removes every kept name that owns another kept name (n when some other name begins with n.).
std::vector<std::string> prune_owners(std::vector<std::string> names) {
  std::vector<std::string> out;
  for (const std::string& n : names) {
    bool owner = std::any_of(names.begin(), names.end(), [&](const std::string& other) {
      return other != n && other.size() > n.size() && other.starts_with(n) && other[n.size()] == '.';
    });
    if (!owner) out.push_back(n);
  }
  return out;
}

// The pattern text of a variable declaration of `name`, with `tail` after its `=`.
std::string declaration_pattern(std::string_view name, std::string_view tail) {
  return R"(\b(?:const|let|var)\s+)" + Regex::escape(name) + R"(\s*(?::[^=\n]+)?=)" + std::string(tail);
}

std::shared_ptr<const Regex> declaration_of(std::string_view name, std::string_view tail) {
  return cached_regex(declaration_pattern(name, tail));
}

}  // namespace

std::vector<Decl> declarations(std::string_view text) { return declarations(text, Braces(text)); }

std::vector<Decl> declarations(std::string_view text, const Braces& braces) {
  std::vector<Decl> out;
  for (const Match& m : find_all_at_starts(pattern(Pattern::field_obj), text, Starts::Kind::field_object)) {
    size_t open = m.end() - 1;
    size_t close = braces.close(open);
    out.push_back({std::string(m.group(1)), m.start(), close});
    members(text, m.group(1), open, close, out);
  }
  if (auto m = pattern(Pattern::default_obj).find(text)) {
    size_t open = m->end() - 1;
    members(text, "default", open, braces.close(open), out);
  }
  auto tops = pattern(Pattern::top).find_all(text);
  for (size_t k = 0; k < tops.size(); ++k) {
    const Match& m = tops[k];
    std::string name(m.group(m.has(1) ? 1 : 2));
    size_t start = m.start();
    size_t end = k + 1 < tops.size() ? tops[k + 1].start() : text.size();
    std::string_view span = text.substr(start, end - start);
    out.push_back({name, start, end});

    std::string_view first_line = span.substr(0, span.find('\n'));
    if (first_line.ends_with('\r')) first_line.remove_suffix(1);
    if (first_line.find("class ") != std::string_view::npos) {
      std::vector<std::pair<std::string_view, size_t>> methods;
      for (const Match& method : find_all_at_starts(pattern(Pattern::method), span, Starts::Kind::method)) {
        if (!is_control_word(method.group(1))) methods.emplace_back(method.group(1), start + method.start());
      }
      for (size_t j = 0; j < methods.size(); ++j) {
        size_t method_end = j + 1 < methods.size() ? methods[j + 1].second : end;
        out.push_back({name + "." + std::string(methods[j].first), methods[j].second, method_end});
      }
    }

    size_t eq = span.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view after = unicode::trim_start(span.substr(eq + 1));
    if (!after.starts_with('{')) continue;
    size_t open = static_cast<size_t>(after.data() - text.data());
    members(text, name, open, braces.close(open), out);
  }
  return out;
}

std::vector<std::string> declarations_citing(std::string_view text, std::string_view name) {
  const std::string t = endpoints::blank_comments(text, endpoints::Family::javascript);
  std::vector<Decl> decls = declarations(t);
  size_t dot = name.rfind('.');
  std::string_view last = dot == std::string_view::npos ? name : name.substr(dot + 1);
  if (t.find(last) == std::string::npos) return {};
  std::string escaped = Regex::escape(name);
  auto citation = name.find('.') != std::string_view::npos
                      ? cached_regex(R"((?:^|[^\w$]))" + escaped + R"((?:[^\w$]|$))")
                      : cached_regex(R"((?:^|[^\w$.]))" + escaped + R"((?:\s*[^\s\w$.]|\s*$))");
  if (!citation) return {};
  std::vector<const Decl*> own;
  for (const Decl& d : decls) {
    if (d.name == name) own.push_back(&d);
  }
  std::vector<std::string> kept;
  for (const Decl& d : decls) {
    if (d.name == name) continue;
    if (name.size() > d.name.size() && name.starts_with(d.name) && name[d.name.size()] == '.') continue;
    bool inside = std::any_of(own.begin(), own.end(), [&](const Decl* o) { return o->start <= d.start && o->end >= d.end; });
    if (inside) continue;
    if (citation->is_match(std::string_view(t).substr(d.start, d.end - d.start))) kept.push_back(d.name);
  }
  return prune_owners(std::move(kept));
}

std::vector<std::string> declarations_matching(std::string_view text, const Regex& pattern) {
  const std::string t = endpoints::blank_comments(text, endpoints::Family::javascript);
  std::vector<std::string> kept;
  for (const Decl& d : declarations(t)) {
    if (pattern.is_match(std::string_view(t).substr(d.start, d.end - d.start))) kept.push_back(d.name);
  }
  return prune_owners(std::move(kept));
}

namespace {

std::optional<std::string> define(std::string_view text, std::string_view name) {
  const std::string blanked = endpoints::blank_comments(text, endpoints::Family::javascript);
  std::string_view t = blanked;
  for (const Decl& d : declarations(t)) {
    if (d.name == name) return std::string(t.substr(d.start, d.end - d.start));
  }
  auto re = declaration_of(name, "");
  if (!re) return std::nullopt;
  auto m = re->find(t);
  if (!m) return std::nullopt;
  size_t end = m->end() + clients::top_level_end(t.substr(m->end()));
  return std::string(t.substr(m->start(), end - m->start()));
}

}  // namespace

std::optional<std::string> local_definition(std::string_view text, std::string_view name) {
  if (TextMemo* memo = TextMemo::of(text)) return memo->definition(name, define);
  return define(text, name);
}

std::string local_value(std::string_view expr, std::string_view text, size_t pos) {
  std::string_view e = unicode::trim(expr);
  while (e.size() >= 2 && e.front() == '(' && e.back() == ')' && clients::call_len(e.substr(1)) + 2 == e.size()) {
    e = unicode::trim(e.substr(1, e.size() - 2));
  }
  if (!identifier_chars(e)) return std::string(e);
  auto last = last_match_before(declaration_pattern(e, R"(\s*([^;\n]+))"), text, pos);
  if (!last) return std::string(e);
  return std::string(unicode::trim(last->group(1)));
}

std::optional<std::string> object_key(std::string_view object_text, std::string_view key) {
  std::string_view t = unicode::trim(object_text);
  if (t.size() < 2 || t.front() != '{' || t.back() != '}') return std::nullopt;
  std::string_view rest = t.substr(1, t.size() - 2);
  while (true) {
    if (unicode::trim(rest).empty()) return std::nullopt;
    size_t end = clients::top_level_end(rest);
    std::string_view entry = unicode::trim(rest.substr(0, end));
    if (size_t colon = entry.find(':'); colon != std::string_view::npos) {
      std::string_view left = unicode::trim(entry.substr(0, colon));
      while (!left.empty() && (left.front() == '"' || left.front() == '\'')) left.remove_prefix(1);
      while (!left.empty() && (left.back() == '"' || left.back() == '\'')) left.remove_suffix(1);
      if (left == key) return std::string(unicode::trim(entry.substr(colon + 1)));
    } else if (entry == key) {
      return std::string(key);
    }
    if (end >= rest.size()) return std::nullopt;
    rest = rest.substr(end + 1);
  }
}

}  // namespace tiravelon::front
