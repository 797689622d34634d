// Evaluation of URL expressions and reduction of URLs to path templates, on source text alone.
#include "discover/clients/strings.hpp"

#include <unordered_map>
#include <vector>

#include "core/credentials.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/class_fields.hpp"
#include "discover/clients/extents.hpp"
#include "discover/clients/patterns.hpp"

namespace tiravelon::clients {

namespace {

constexpr unsigned MAX_DEPTH = 5;
// Names whose values repeat other names many times over would make the evaluation of one
// expression grow without end: it stops, giving nothing, past this many steps or this long a text.
constexpr size_t MAX_STEPS = 4096;
constexpr size_t MAX_TEXT = 64 * 1024;

// What is left to spend on the evaluation of one outside expression.
struct Budget {
  size_t steps = MAX_STEPS;
};

std::optional<std::string> evaluate_with(std::string_view expression, std::string_view source, size_t before,
                                         endpoints::Family language, unsigned depth, Budget& budget);

// Whether every character of `text` is a Unicode letter or digit, or one of `extra`.
bool all_word(std::string_view text, std::string_view extra) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (extra.find(text[pos]) != std::string_view::npos) {
      ++pos;
      continue;
    }
    if (!unicode::is_alphanumeric(unicode::decode(text, pos))) return false;
  }
  return true;
}

// The pieces of `text` between the '+' signs that stand outside quotes and brackets.
std::vector<std::string_view> concatenation(std::string_view text) {
  std::vector<std::string_view> pieces;
  char quote = 0;
  long depth = 0;  // may go below zero, and then no '+' splits
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (is_quote(c)) {
      quote = c;
    } else if (is_open(c)) {
      ++depth;
    } else if (is_close(c)) {
      --depth;
    } else if (c == '+' && depth == 0) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// The value of `name` in `source`, evaluated one level deeper; nothing when unknown. A field read
// through `this` whose class sets it again holds its first value only until then.
std::optional<std::string> lookup(std::string_view name, bool through_this, std::string_view source, size_t before,
                                  endpoints::Family language, unsigned depth, Budget& budget) {
  if (name.empty()) return std::nullopt;
  if (through_this && language == endpoints::Family::javascript && field_set_again(name, source, before)) {
    return std::nullopt;
  }
  auto value = assignment(name, source, before);
  if (!value) return std::nullopt;
  return evaluate_with(*value, source, before, language, depth + 1, budget);
}

// `body` with every `marker`...'}' hole replaced by the value of the name inside it, or "{}".
std::optional<std::string> interpolate(std::string_view body, std::string_view marker, std::string_view source,
                                       size_t before, endpoints::Family language, unsigned depth, Budget& budget) {
  std::string out;
  std::string_view rest = body;
  while (true) {
    size_t at = rest.find(marker);
    if (at == std::string_view::npos) {
      out += rest;
      break;
    }
    out += rest.substr(0, at);
    std::string_view after = rest.substr(at + marker.size());
    size_t close = after.find('}');
    if (close == std::string_view::npos) break;  // an unclosed hole drops the rest
    std::string_view inner = after.substr(0, close);
    inner = unicode::trim(inner.substr(0, inner.find_first_of(":,")));  // C# format and alignment
    std::optional<std::string> value;
    if (all_word(inner, "._")) {
      std::string_view name = strip_prefixes(inner, "this.");
      value = lookup(name, name.size() < inner.size(), source, before, language, depth, budget);
    }
    out += value ? *value : std::string(PLACEHOLDER);
    if (out.size() > MAX_TEXT) return std::nullopt;
    rest = after.substr(close + 1);
  }
  return out;
}

}  // namespace

std::optional<std::string_view> literal(std::string_view text, char prefix, std::string_view quotes) {
  if (text.size() < 3 || text[0] != prefix) return std::nullopt;
  char quote = text[1];
  if (quotes.find(quote) == std::string_view::npos || text.back() != quote) return std::nullopt;
  return text.substr(2, text.size() - 3);
}

// Every assignment of one text: each run of name characters ('.' included) that `=` or `:=` and a
// value follow, keyed by the part of the run after its last '.', since a name found at the end
// of a run ends with that part.
struct AssignmentScope::Index {
  struct Entry {
    size_t run_start, run_end;      ///< the run of name characters
    size_t value_start, value_end;  ///< the value as the name pattern's group 1 takes it
  };
  std::vector<Entry> entries;
  std::unordered_map<std::string_view, std::vector<size_t>> by_last_part;

  explicit Index(std::string_view source) {
    for (const Match& m : pattern(Pattern::assigned_name).find_all(source)) {
      auto [vs, ve] = m.span(1);
      entries.push_back(Entry{m.start(), m.end(), vs, ve});
      std::string_view run = m.text();
      size_t dot = run.rfind('.');
      by_last_part[dot == std::string_view::npos ? run : run.substr(dot + 1)].push_back(entries.size() - 1);
    }
  }
};

namespace {

thread_local AssignmentScope* current_scope = nullptr;

constexpr size_t SEARCHES_BEFORE_INDEX = 4;

bool is_ascii_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the index can answer for `name`: names of ASCII word characters and dots, as every
// name of an evaluation is; any other name is searched with its own pattern.
bool indexable(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!is_ascii_word(c) && c != '.') return false;
  }
  return true;
}

// The assignments of `name`, as (name start, value) pairs in text order without overlap, exactly
// as the name pattern "\b<name>\s*(?::=|=)\s*([^=;\n][^;\n]*)" finds them in `source`.
std::vector<std::pair<size_t, std::string_view>> indexed(const AssignmentScope::Index& index,
                                                         std::string_view source, std::string_view name) {
  std::vector<std::pair<size_t, std::string_view>> out;
  size_t dot = name.rfind('.');
  auto it = index.by_last_part.find(dot == std::string_view::npos ? name : name.substr(dot + 1));
  if (it == index.by_last_part.end()) return out;
  size_t last_end = 0;
  for (size_t i : it->second) {
    const auto& e = index.entries[i];
    if (e.run_end - e.run_start < name.size()) continue;
    size_t start = e.run_end - name.size();
    if (source.substr(start, name.size()) != name) continue;
    // A word boundary before the name: the character before it is a word character (inside the
    // run and not a '.') exactly when the name starts with a '.'.
    bool word_before = start > e.run_start && source[start - 1] != '.';
    if (word_before == is_ascii_word(name.front())) continue;
    if (start < last_end) continue;  // inside the value of the previous assignment of the name
    out.emplace_back(start, source.substr(e.value_start, e.value_end - e.value_start));
    last_end = e.value_end;
  }
  return out;
}

std::vector<std::pair<size_t, std::string_view>> searched(std::string_view source, std::string_view name) {
  std::vector<std::pair<size_t, std::string_view>> out;
  auto re = Regex::cached(R"(\b)" + Regex::escape(name) + R"(\s*(?::=|=)\s*([^=;\n][^;\n]*))");
  if (!re) return out;
  for (const Match& m : re->find_all(source)) out.emplace_back(m.start(), m.group(1));
  return out;
}

}  // namespace

AssignmentScope::AssignmentScope(std::string_view source) : source_(source), outer_(current_scope) {
  current_scope = this;
}

bool field_set_again(std::string_view name, std::string_view source, size_t before) {
  auto read = [&](const discover::ClassFields& classes) {
    auto field = classes.read(classes.class_at(before), std::string(name));
    return field && field->set_again;
  };
  AssignmentScope* scope = current_scope;
  if (scope && scope->source_.data() == source.data() && scope->source_.size() == source.size()) {
    if (!scope->classes_) scope->classes_ = std::make_unique<discover::ClassFields>(source);
    return read(*scope->classes_);
  }
  // Read for this lookup alone, as the search of an assignment outside a scope reads the text.
  return read(discover::ClassFields(source));
}

AssignmentScope::~AssignmentScope() { current_scope = outer_; }

std::optional<std::string_view> assignment(std::string_view name, std::string_view source, size_t before) {
  std::vector<std::pair<size_t, std::string_view>> matches;
  AssignmentScope* scope = current_scope;
  bool in_scope = scope && scope->source_.data() == source.data() && scope->source_.size() == source.size() &&
                  indexable(name);
  // A few lookups cost less searched one by one than the index, which reads every position of
  // the text; beyond them the index pays.
  if (in_scope && !scope->index_ && ++scope->lookups_ > SEARCHES_BEFORE_INDEX) {
    scope->index_ = std::make_unique<AssignmentScope::Index>(source);
  }
  if (in_scope && scope->index_) {
    matches = indexed(*scope->index_, source, name);
  } else {
    matches = searched(source, name);
  }
  const std::pair<size_t, std::string_view>* chosen = nullptr;
  for (const auto& m : matches) {
    if (m.first < before) chosen = &m;
  }
  if (!chosen && matches.size() == 1) chosen = &matches.front();
  if (!chosen) return std::nullopt;
  std::string_view value = unicode::trim(chosen->second);
  return unicode::trim(value.substr(0, top_level_end(value)));
}

std::optional<std::string> evaluate(std::string_view expression, std::string_view source, size_t before,
                                    endpoints::Family language, unsigned depth) {
  Budget budget;
  return evaluate_with(expression, source, before, language, depth, budget);
}

namespace {

std::optional<std::string> evaluate_with(std::string_view expression, std::string_view source, size_t before,
                                         endpoints::Family language, unsigned depth, Budget& budget) {
  using endpoints::Family;
  std::string_view t = unicode::trim(expression);
  if (t.empty() || depth >= MAX_DEPTH || budget.steps == 0) return std::nullopt;
  --budget.steps;

  auto pieces = concatenation(t);
  if (pieces.size() > 1) {
    std::string joined;
    for (std::string_view piece : pieces) {
      auto value = evaluate_with(piece, source, before, language, depth + 1, budget);
      joined += value ? *value : std::string(PLACEHOLDER);
      if (joined.size() > MAX_TEXT) return std::nullopt;
    }
    // An unknown base (a variable holding the server address) leaves the whole URL unknown.
    if (joined.starts_with(PLACEHOLDER)) return std::nullopt;
    return joined;
  }

  if (language == Family::python) {
    if (auto raw = literal(t, 'r', "\"'")) return std::string(*raw);
  }
  if (language == Family::csharp) {
    auto body = literal(t, '$', "\"");
    if (!body) body = literal(t, '@', "\"");
    if (body) return interpolate(*body, "{", source, before, language, depth, budget);
  }
  if (language == Family::javascript && t.size() >= 2 && t.front() == '`' && t.back() == '`') {
    return interpolate(t.substr(1, t.size() - 2), "${", source, before, language, depth, budget);
  }
  if (language == Family::python) {
    if (auto body = literal(t, 'f', "\"'")) return interpolate(*body, "{", source, before, language, depth, budget);
  }
  if (t.size() >= 2 && is_quote(t.front()) && t.back() == t.front()) return std::string(t.substr(1, t.size() - 2));

  constexpr std::string_view SPRINTF = "fmt.Sprintf(";
  if (t.starts_with(SPRINTF) && t.size() > SPRINTF.size() && t.back() == ')') {
    std::string_view args = t.substr(SPRINTF.size(), t.size() - SPRINTF.size() - 1);
    auto format = evaluate_with(args.substr(0, top_level_end(args)), source, before, language, depth + 1, budget);
    if (!format) return std::nullopt;
    std::string out;
    size_t last = 0;
    for (const Match& m : pattern(Pattern::printf_verb).find_all(*format)) {
      out.append(*format, last, m.start() - last);
      out += PLACEHOLDER;
      last = m.end();
    }
    out.append(*format, last);
    return out;
  }

  std::string_view field = strip_prefixes(t, "this.");
  std::string_view name = strip_prefixes(field, "self.");
  if (!all_word(name, "_")) return std::nullopt;  // a member access, a call or an operator
  return lookup(name, name.size() < t.size() && name == field, source, before, language, depth, budget);
}

}  // namespace

std::optional<std::string> url_path(std::string_view url) {
  // No credential reaches a path, not even from a protocol-relative address, whose host the
  // path keeps.
  const std::string clean = without_credentials(url);
  std::string_view s = std::string_view(clean).substr(0, clean.find_first_of("?#"));
  for (size_t pos = 0; pos < s.size();) {
    size_t at = pos;
    if (unicode::is_white_space(unicode::decode(s, pos))) {
      s = s.substr(0, at);
      break;
    }
  }
  while (!s.empty() && is_quote(s.back())) s.remove_suffix(1);

  // A placeholder glued to the end of the last segment is a query or suffix from a variable; one
  // after a '/' is a path parameter and stays.
  if (s.size() > 2 && s.ends_with(PLACEHOLDER) && s[s.size() - 3] != '/' && !s.ends_with("{}{}") &&
      s.substr(0, s.size() - 2).find('/') != std::string_view::npos) {
    s.remove_suffix(2);
  }

  std::string_view path;
  if (size_t scheme = s.find("://"); scheme != std::string_view::npos) {
    std::string_view rest = s.substr(scheme + 3);
    // A user part, placeholders and all, stands before the host and says nothing of the path.
    if (size_t at = rest.substr(0, rest.find('/')).rfind('@'); at != std::string_view::npos) {
      rest.remove_prefix(at + 1);
    }
    if (size_t slash = rest.find('/'); slash != std::string_view::npos) {
      path = rest.substr(slash);
    } else if (rest.find(PLACEHOLDER) != std::string_view::npos && !rest.starts_with(PLACEHOLDER)) {
      return std::nullopt;  // the path may go on inside the unknown part of the host
    } else {
      path = "/";
    }
  } else {
    if (s.starts_with(PLACEHOLDER)) return std::nullopt;
    path = s;
  }

  std::string joined;
  bool first = true;
  for (std::string_view segment : split(path, '/')) {
    if (!first) joined += '/';
    first = false;
    bool param = !segment.empty() && (segment.front() == ':' || (segment.front() == '{' && segment.back() == '}'));
    joined += param ? PLACEHOLDER : segment;
  }
  std::string_view body = joined;
  while (body.starts_with('/')) body.remove_prefix(1);
  return "/" + std::string(body);
}

}  // namespace tiravelon::clients
