// Java and Kotlin annotation heads: bracket pairs found once per text, runs of annotations and
// modifiers walked once whatever number of annotations stands before them, the attributes of a
// mapping annotation, and the string constants its paths may name, read once per text.
#include "discover/endpoints/annotations.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/clients/strings.hpp"
#include "discover/endpoints/families.hpp"

namespace tiravelon::endpoints {

namespace {

constexpr size_t NPOS = std::string_view::npos;

// Longer than any annotation's arguments: a list this long is not read, so that nested or
// repeated heads that never close cost no more than a few times their size.
constexpr size_t MAX_ARGUMENTS = 4096;

// Longer than any route: a path that constants join past this is not read, so that a constant
// named again and again costs no more than the text that names it.
constexpr size_t MAX_PATH = 4096;

bool is_open(char c) { return c == '(' || c == '[' || c == '{'; }
bool is_close(char c) { return c == ')' || c == ']' || c == '}'; }

// The words that may stand between a type's annotations and its `class` or `interface`, in Java
// and in Kotlin.
constexpr std::array<std::string_view, 14> MODIFIERS{"public", "protected", "private", "internal", "abstract",
                                                     "final",  "open",      "static",  "sealed",   "strictfp",
                                                     "data",   "inner",     "value",   "annotation"};

// The constants of Spring's RequestMethod.
constexpr std::array<std::string_view, 8> VERBS{"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS", "TRACE"};

// The inside of an array written {…} in Java or […] in Kotlin; `v` itself when it is none.
std::string_view array_items(std::string_view v) {
  if (v.size() >= 2 && ((v.front() == '{' && v.back() == '}') || (v.front() == '[' && v.back() == ']'))) {
    return unicode::trim(v.substr(1, v.size() - 2));
  }
  return v;
}

// The first place at or after `p` that is not white space, or the size of `t`.
size_t skip_spaces(std::string_view t, size_t p) {
  while (p < t.size() && is_space(t[p])) ++p;
  return p;
}

}  // namespace

Brackets::Brackets(std::string_view text) {
  std::vector<size_t> open;
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const char c = text[i];
    if (c == '"' || c == '\'' || c == '`') {
      i = std::min(n, skip_string(text, i + 1, c));
      continue;
    }
    if (is_open(c)) {
      open.push_back(by_open_.size());
      by_open_.push_back(Pair{i, NPOS});
    } else if (is_close(c) && !open.empty()) {
      by_open_[open.back()].close = i;
      by_close_.push_back(by_open_[open.back()]);
      open.pop_back();
    }
    ++i;
  }
}

size_t Brackets::close_of(size_t open) const {
  auto it = std::lower_bound(by_open_.begin(), by_open_.end(), open,
                             [](const Pair& p, size_t at) { return p.open < at; });
  return it != by_open_.end() && it->open == open ? it->close : NPOS;
}

size_t Brackets::open_of(size_t close) const {
  auto it = std::lower_bound(by_close_.begin(), by_close_.end(), close,
                             [](const Pair& p, size_t at) { return p.close < at; });
  return it != by_close_.end() && it->close == close ? it->open : NPOS;
}

Annotations::Annotations(std::string_view text) : text_(text), brackets_(text) {}

std::optional<std::string_view> Annotations::arguments(size_t name_end) const {
  const size_t p = skip_spaces(text_, name_end);
  if (p >= text_.size() || text_[p] != '(') return std::nullopt;
  const size_t close = brackets_.close_of(p);
  return close == NPOS ? text_.substr(p + 1) : text_.substr(p + 1, close - p - 1);
}

size_t Annotations::end(size_t name_end) const {
  const std::optional<std::string_view> args = arguments(name_end);
  if (!args) return name_end;
  return std::min(text_.size(), static_cast<size_t>(args->data() - text_.data()) + args->size() + 1);
}

bool Annotations::word_at(size_t at, std::string_view word) const {
  if (at > text_.size() || text_.substr(at, word.size()) != word) return false;
  const size_t after = at + word.size();
  return (after == text_.size() || !is_name_byte(text_[after])) && (at == 0 || !is_name_byte(text_[at - 1]));
}

// After the annotation whose '@' is at `p`, its qualified name and its arguments; NPOS when no
// annotation starts there (`@interface` declares an annotation type, it annotates nothing).
size_t Annotations::annotation_at(size_t p) const {
  const size_t n = text_.size();
  auto word_end = [&](size_t q) {
    while (q < n && is_name_byte(text_[q])) ++q;
    return q;
  };
  if (p >= n || text_[p] != '@' || p + 1 >= n || !is_name_byte(text_[p + 1])) return NPOS;
  size_t e = word_end(p + 1);
  bool qualified = false;
  while (true) {
    const size_t dot = skip_spaces(text_, e);
    if (dot >= n || text_[dot] != '.') break;
    const size_t next = skip_spaces(text_, dot + 1);
    if (next >= n || !is_name_byte(text_[next])) break;
    e = word_end(next);
    qualified = true;
  }
  if (!qualified && text_.substr(p + 1, e - p - 1) == "interface") return NPOS;
  return end(e);
}

// After the modifier word at `p`; NPOS when none starts there.
size_t Annotations::modifier_at(size_t p) const {
  size_t e = p;
  while (e < text_.size() && is_name_byte(text_[e])) ++e;
  const std::string_view word = text_.substr(p, e - p);
  if (word == "non" && e < text_.size() && text_[e] == '-' && word_at(e + 1, "sealed")) return e + 7;
  if (e == p || std::find(MODIFIERS.begin(), MODIFIERS.end(), word) == MODIFIERS.end()) return NPOS;
  return e;
}

size_t Annotations::after_head(size_t from) {
  // Annotations that follow one another share the end of their run: each token start records it
  // once walked, so the run is walked once whichever of its annotations asks first.
  walked_.clear();
  size_t p = skip_spaces(text_, from);
  size_t result = p;
  while (true) {
    if (auto known = heads_.find(p); known != heads_.end()) {
      result = known->second;
      break;
    }
    walked_.push_back(p);
    size_t next = annotation_at(p);
    if (next == NPOS) next = modifier_at(p);
    if (next == NPOS) {
      result = p;
      break;
    }
    p = skip_spaces(text_, next);
  }
  for (size_t q : walked_) heads_.emplace(q, result);
  return result;
}

size_t Annotations::start_before(size_t at, size_t floor) const {
  auto skip_space_back = [&](size_t p) {
    while (p > floor && is_space(text_[p - 1])) --p;
    return p;
  };
  size_t start = at;
  while (true) {
    size_t p = skip_space_back(start);
    if (p > floor && text_[p - 1] == ')') {
      const size_t open = brackets_.open_of(p - 1);
      if (open == NPOS || open < floor) return start;
      p = skip_space_back(open);
    }
    const size_t name_end = p;
    while (p > floor && (is_name_byte(text_[p - 1]) || text_[p - 1] == '.')) --p;
    if (p == name_end || p <= floor || text_[p - 1] != '@') return start;
    start = p - 1;
  }
}

size_t Annotations::head_start(size_t at, size_t floor) const {
  size_t start = at;
  while (true) {
    size_t p = start;
    while (p > floor && is_space(text_[p - 1])) --p;
    size_t b = p;
    while (b > floor && is_name_byte(text_[b - 1])) --b;
    if (b < p && (b == floor || (text_[b - 1] != '.' && text_[b - 1] != '@')) && modifier_at(b) == p) {
      start = b;
      continue;
    }
    const size_t annotations = start_before(start, floor);
    if (annotations == start) return start;
    start = annotations;
  }
}

size_t Annotations::after_close(size_t open) const {
  const size_t close = brackets_.close_of(open);
  return close == NPOS ? text_.size() : close + 1;
}

std::optional<std::vector<Attribute>> attributes(std::string_view args) {
  if (args.size() > MAX_ARGUMENTS) return std::nullopt;
  std::vector<Attribute> out;
  while (true) {
    const size_t end = clients::top_level_end(args);
    std::string_view piece = unicode::trim(args.substr(0, end));
    if (!piece.empty()) {
      Attribute a{{}, piece};
      if (size_t eq = piece.find('='); eq != NPOS) {
        std::string_view key = unicode::trim(piece.substr(0, eq));
        bool name = !key.empty() && std::all_of(key.begin(), key.end(), is_name_byte);
        if (name) a = Attribute{key, unicode::trim(piece.substr(eq + 1))};
      }
      out.push_back(a);
    }
    if (end >= args.size()) return out;
    args.remove_prefix(end + 1);
  }
}

std::optional<std::string_view> attribute(const std::vector<Attribute>& attrs, std::string_view key) {
  for (const Attribute& a : attrs) {
    if (a.key == key || (a.key.empty() && key == "value")) return a.value;
  }
  return std::nullopt;
}

std::optional<std::string_view> literal_value(std::string_view v) {
  v = unicode::trim(v);
  if (std::string_view items = array_items(v); items.size() != v.size()) {
    v = unicode::trim(items.substr(0, clients::top_level_end(items)));
  }
  if (v.size() >= 2 && v.front() == '"' && v.find('"', 1) == v.size() - 1) return v.substr(1, v.size() - 2);
  return std::nullopt;
}

namespace {

// The verbs that the `method` attribute of a request mapping names, each once.
std::vector<std::string> method_verbs(std::string_view method) {
  std::vector<std::string> out;
  std::string_view items = array_items(unicode::trim(method));
  while (!items.empty()) {
    const size_t end = clients::top_level_end(items);
    std::string_view item = unicode::trim(items.substr(0, end));
    // RequestMethod.GET, a qualified name, or GET alone after a static import.
    if (size_t dot = item.rfind('.'); dot != NPOS) item = unicode::trim(item.substr(dot + 1));
    const bool verb = std::find(VERBS.begin(), VERBS.end(), item) != VERBS.end();
    if (verb && std::find(out.begin(), out.end(), item) == out.end()) out.emplace_back(item);
    if (end >= items.size()) break;
    items.remove_prefix(end + 1);
  }
  return out;
}

// Whether `v` is a name alone: a constant, never a literal or an expression.
bool is_name(std::string_view v) {
  return !v.empty() && !(v.front() >= '0' && v.front() <= '9') && std::all_of(v.begin(), v.end(), is_name_byte);
}

// The end of the name that starts at `p`.
size_t name_stop(std::string_view t, size_t p) {
  while (p < t.size() && is_name_byte(t[p])) ++p;
  return p;
}

// The body of the plain double-quoted literal at `p` (no escape, on one line) and the place after
// it; nothing when none starts there.
std::optional<std::pair<std::string_view, size_t>> plain_literal(std::string_view t, size_t p) {
  if (p >= t.size() || t[p] != '"') return std::nullopt;
  const size_t close = t.find_first_of("\"\\\n", p + 1);
  if (close == NPOS || t[close] != '"') return std::nullopt;
  return std::pair(t.substr(p + 1, close - p - 1), close + 1);
}

// The words that may stand before `String` in a Java constant's declaration.
constexpr std::array<std::string_view, 5> FIELD_MODIFIERS{"public", "protected", "private", "static", "final"};

// Every constant of `t` given a literal: `static final String NAME = "…";` in Java (its modifiers
// in any order), `const val NAME = "…"` (with or without `: String`) in Kotlin. Each declaration
// is read from its type or `const` word, forward to the end of its literal, which no other
// declaration's literal overlaps, and back over its modifiers to the word before them.
std::unordered_map<std::string_view, std::optional<std::string_view>> string_constants(std::string_view t) {
  std::unordered_map<std::string_view, std::optional<std::string_view>> out;
  auto give = [&](std::string_view name, std::string_view value) {
    auto [it, fresh] = out.emplace(name, value);
    if (!fresh && it->second != value) it->second = std::nullopt;
  };
  auto word_starts = [&](size_t p, std::string_view word) {
    return t.substr(p, word.size()) == word && (p == 0 || !is_name_byte(t[p - 1])) &&
           (p + word.size() == t.size() || !is_name_byte(t[p + word.size()]));
  };
  // NAME, then '=' and a literal: the name, the literal's body and the place after it.
  auto named_literal = [&](size_t p, bool kotlin) -> std::optional<std::tuple<std::string_view, std::string_view, size_t>> {
    p = skip_spaces(t, p);
    const size_t e = name_stop(t, p);
    if (e == p) return std::nullopt;
    const std::string_view name = t.substr(p, e - p);
    p = skip_spaces(t, e);
    if (kotlin && p < t.size() && t[p] == ':') {
      p = skip_spaces(t, p + 1);
      if (!word_starts(p, "String")) return std::nullopt;
      p = skip_spaces(t, p + 6);
    }
    if (p >= t.size() || t[p] != '=') return std::nullopt;
    auto literal = plain_literal(t, skip_spaces(t, p + 1));
    if (!literal) return std::nullopt;
    return std::tuple(name, literal->first, literal->second);
  };

  for (size_t p = t.find("String"); p != NPOS; p = t.find("String", p + 1)) {
    if (!word_starts(p, "String")) continue;
    auto declared = named_literal(p + 6, false);
    if (!declared) continue;
    const auto [name, value, after] = *declared;
    if (const size_t semicolon = skip_spaces(t, after); semicolon >= t.size() || t[semicolon] != ';') continue;
    bool is_static = false, is_final = false;
    for (size_t q = p;;) {
      while (q > 0 && is_space(t[q - 1])) --q;
      size_t b = q;
      while (b > 0 && is_name_byte(t[b - 1])) --b;
      const std::string_view word = t.substr(b, q - b);
      if (std::find(FIELD_MODIFIERS.begin(), FIELD_MODIFIERS.end(), word) == FIELD_MODIFIERS.end()) break;
      is_static = is_static || word == "static";
      is_final = is_final || word == "final";
      q = b;
    }
    if (is_static && is_final) give(name, value);
  }
  for (size_t p = t.find("const"); p != NPOS; p = t.find("const", p + 1)) {
    if (!word_starts(p, "const")) continue;
    const size_t val = skip_spaces(t, p + 5);
    if (val == p + 5 || !word_starts(val, "val")) continue;
    auto declared = named_literal(val + 3, true);
    if (!declared) continue;
    const auto [name, value, after] = *declared;
    // The literal is the whole value: a line, a ';' or a '}' ends it.
    size_t next = after;
    while (next < t.size() && (t[next] == ' ' || t[next] == '\t')) ++next;
    if (next < t.size() && t[next] != '\n' && t[next] != '\r' && t[next] != ';' && t[next] != '}') continue;
    give(name, value);
  }
  return out;
}

}  // namespace

std::optional<std::string_view> Annotations::constant(std::string_view name) {
  if (!constants_) constants_ = string_constants(text_);
  auto it = constants_->find(name);
  return it == constants_->end() ? std::nullopt : it->second;
}

std::optional<std::string> Annotations::path_text(std::string_view expression) {
  std::string out;
  while (true) {
    // The next '+' outside quotes ends a piece.
    size_t end = 0;
    while (end < expression.size() && expression[end] != '+') {
      const char c = expression[end];
      end = (c == '"' || c == '\'') ? std::min(expression.size(), skip_string(expression, end + 1, c)) : end + 1;
    }
    const std::string_view piece = unicode::trim(expression.substr(0, end));
    std::optional<std::string_view> value;
    if (auto literal = plain_literal(piece, 0); literal && literal->second == piece.size()) {
      value = literal->first;
    } else if (is_name(piece)) {
      value = constant(piece);
    }
    if (!value || out.size() + value->size() > MAX_PATH) return std::nullopt;
    out += *value;
    if (end >= expression.size()) return out;
    expression.remove_prefix(end + 1);
  }
}

Mapping Annotations::mapping(std::string_view kind, size_t name_end) {
  Mapping out;
  const std::optional<std::string_view> args = arguments(name_end);
  const auto attrs = args ? attributes(*args) : std::optional(std::vector<Attribute>{});
  if (kind != "Request") out.verbs.push_back(ascii_upper(kind));
  if (!attrs) return out;
  if (kind == "Request") {
    if (auto method = attribute(*attrs, "method")) out.verbs = method_verbs(*method);
  }
  std::optional<std::string_view> value = attribute(*attrs, "value");
  if (!value) value = attribute(*attrs, "path");
  if (!value) {
    out.paths.emplace(1);
    return out;
  }
  const std::string_view v = unicode::trim(*value);
  std::string_view items = array_items(v);
  if (items.size() == v.size()) {
    if (auto path = path_text(v)) out.paths.emplace(1, std::move(*path));
    return out;
  }
  // An empty array maps no path of its own, as no attribute does.
  std::vector<std::string> paths;
  if (items.empty()) paths.emplace_back();
  while (!items.empty()) {
    const size_t end = clients::top_level_end(items);
    if (auto path = path_text(items.substr(0, end))) paths.push_back(std::move(*path));
    if (end >= items.size()) break;
    items.remove_prefix(end + 1);
  }
  if (!paths.empty()) out.paths = std::move(paths);
  return out;
}

}  // namespace tiravelon::endpoints
