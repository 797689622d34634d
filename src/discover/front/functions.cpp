// The function definitions of a front-end source with their parameters, defaults and body
// spans: named functions, functions held in constants, methods, object members and class-field
// arrow functions.
#include <algorithm>
#include <array>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/clients/strings.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/calls.hpp"
#include "discover/front/patterns.hpp"
#include "discover/front/starts.hpp"

namespace tiravelon::front {

namespace {

using Param = std::pair<std::string, std::optional<std::string>>;

bool is_skipped_member(std::string_view name) {
  static constexpr std::string_view WORDS[] = {"if", "for", "while", "catch", "switch", "return", "function"};
  return std::find(std::begin(WORDS), std::end(WORDS), name) != std::end(WORDS);
}

// (left side, default) of a parameter entry split at its first '='.
std::pair<std::string_view, std::optional<std::string>> split_default(std::string_view entry) {
  size_t eq = entry.substr(0, clients::top_level_end(entry)).find('=');
  if (eq == std::string_view::npos) return {unicode::trim(entry), std::nullopt};
  return {unicode::trim(entry.substr(0, eq)), std::string(unicode::trim(entry.substr(eq + 1)))};
}

// The left side of an entry up to its first ':', trimmed, without leading "...".
std::string_view parameter_key(std::string_view left) {
  return strip_prefixes(unicode::trim(left.substr(0, left.find(':'))), "...");
}

// Calls `each` with every top-level entry of `text` (split at ',' and ';'), trimmed.
template <class Each>
void entries(std::string_view text, Each each) {
  while (true) {
    text = unicode::trim_start(text);
    if (text.empty()) return;
    size_t end = clients::top_level_end(text);
    each(unicode::trim(text.substr(0, end)));
    if (end >= text.size()) return;
    text = text.substr(end + 1);
  }
}

}  // namespace

std::vector<std::vector<Param>> params_with_defaults(std::string_view params_text) {
  std::vector<std::vector<Param>> out;
  entries(unicode::trim(params_text), [&](std::string_view entry) {
    if (entry.starts_with('{')) {
      std::string_view inner = entry.substr(1);
      inner = inner.substr(0, endpoints::matching_brace(inner));
      std::vector<Param> group;
      entries(inner, [&](std::string_view piece) {
        if (piece.empty()) return;
        auto [left, def] = split_default(piece);
        std::string_view key = parameter_key(left);
        if (!key.empty()) group.emplace_back("{" + std::string(key), std::move(def));
      });
      out.push_back(std::move(group));
      return;
    }
    auto [left, def] = split_default(entry);
    std::string_view name = parameter_key(left);
    while (name.ends_with('?')) name.remove_suffix(1);
    out.push_back({Param(std::string(name), std::move(def))});
  });
  return out;
}

namespace {

// The forms of a definition, in the order an alternation of them would try them.
enum class Form : size_t { declaration, constant, member, field };
constexpr std::array<Pattern, 4> FORMS = {Pattern::fn_declaration, Pattern::fn_constant, Pattern::fn_member,
                                          Pattern::fn_field};

// Every match of the alternation of the forms, left to right and without overlap, with its form.
// Each form is searched on its own and the leftmost match wins (the earlier form on a tie), which
// is what the alternation finds, while each search keeps the start optimisations of its pattern.
// All but the declaration form are tried only where a byte scan finds they may start: searched
// everywhere, they cost more than the rest of the file's facts.
std::vector<std::pair<Form, Match>> definitions(std::string_view text) {
  std::vector<std::pair<Form, Match>> out;
  std::array<std::optional<Match>, FORMS.size()> next;
  std::array<bool, FORMS.size()> exhausted{};
  Starts constants(Starts::Kind::constant, text);
  Starts members(Starts::Kind::member, text);
  Starts fields(Starts::Kind::field_arrow, text);
  auto find = [&](size_t k, size_t from) {
    if (FORMS[k] == Pattern::fn_constant) return find_at_starts(pattern(FORMS[k]), text, from, constants);
    if (FORMS[k] == Pattern::fn_member) return find_at_starts(pattern(FORMS[k]), text, from, members);
    if (FORMS[k] == Pattern::fn_field) return find_at_starts(pattern(FORMS[k]), text, from, fields);
    return pattern(FORMS[k]).find(text, from);
  };
  size_t pos = 0;
  while (true) {
    std::optional<size_t> best;
    for (size_t k = 0; k < FORMS.size(); ++k) {
      if (!exhausted[k] && (!next[k] || next[k]->start() < pos)) {
        next[k] = find(k, pos);
        exhausted[k] = !next[k];
      }
      if (next[k] && (!best || next[k]->start() < next[*best]->start())) best = k;
    }
    if (!best) return out;
    pos = next[*best]->end();  // no form matches the empty text
    out.emplace_back(static_cast<Form>(*best), std::move(*next[*best]));
    next[*best].reset();
  }
}

}  // namespace

std::vector<FnDef> functions(std::string_view text, const std::vector<Decl>& decls) {
  return functions(text, decls, Braces(text));
}

// The most bytes of a parameter list or an expression body read from its start; a longer one is
// measured through the memo of the text, and so is every one after it.
constexpr size_t READ_WINDOW = 4096;

std::vector<FnDef> functions(std::string_view text, const std::vector<Decl>& decls, const Braces& braces) {
  std::vector<FnDef> out;
  // A parameter list is short: read from its start, it closes where the memo of the whole
  // text's brackets would close it, without that memo's pass over every byte of the text. Once
  // a list runs past the window, the text may be one of thousands of heads that never close, so
  // the memo (one made here when none holds the text) answers for the rest.
  std::optional<TextMemo> own_memo;
  bool lists_through_memo = false, bodies_through_memo = false;
  // `measure(window)` is the length within the window's first bytes, which is the window's
  // length when the end lies beyond it.
  auto read = [&](size_t p, bool& through_memo, auto measure, auto memo_end) {
    if (!through_memo) {
      size_t window = std::min(READ_WINDOW, text.size() - p);
      size_t length = measure(text.substr(p, window));
      if (length < window) return p + length;
      through_memo = true;
      if (!TextMemo::holding(text)) own_memo.emplace(text);
    }
    return memo_end(text, p);
  };
  auto list_end = [&](size_t p) { return read(p, lists_through_memo, clients::call_len, call_end); };
  auto body_end = [&](size_t q) {
    return read(q, bodies_through_memo, clients::top_level_end,
                [](std::string_view t, size_t p) { return expression_end(t, p); });
  };
  for (const auto& [form, m] : definitions(text)) {
    FnDef fn;
    std::optional<std::string_view> single;  // a lone parameter written without parentheses
    bool member = false;
    if (form == Form::field) {
      fn.name = "this." + std::string(m.group(1));
    } else if (form == Form::declaration || form == Form::constant) {
      fn.name = m.group(1);
      if (m.has(2)) single = m.group(2);
    } else {
      if (is_skipped_member(m.group(1))) continue;
      fn.name = m.group(1);
      member = true;
      if (m.has(2)) single = m.group(2);
    }

    std::string_view params_text;
    size_t r = m.end();
    if (single) {
      params_text = *single;
    } else {
      // A list that runs to the end of the text without closing is no parameter list: the head
      // of a truncated or broken file, which would otherwise keep all the rest as its parameters.
      size_t p = m.end();
      size_t close = list_end(p);
      if (close >= text.size()) continue;
      params_text = text.substr(p, close - p);
      r = close + 1;
    }

    size_t q = r;
    while (q < text.size()) {
      size_t at = q;
      char32_t c = unicode::decode(text, at);
      if (!unicode::is_white_space(c) && c != ':' && c != '=' && c != '>') break;
      q = at;
    }
    if (unicode::trim_start(text.substr(r)).starts_with(':') && (q >= text.size() || text[q] != '{')) {
      size_t brace = text.find('{', q);
      if (brace != std::string_view::npos) q = brace;
    }
    if (q < text.size() && text[q] == '{') {
      fn.body_start = q + 1;
      fn.body_end = braces.close(q);
    } else {
      fn.body_start = q;
      fn.body_end = body_end(q);
    }

    if (member) {
      size_t at = m.span(1).first;
      const Decl* best = nullptr;
      for (const Decl& d : decls) {
        if (d.start <= at && at < d.end && (!best || d.end - d.start < best->end - best->start)) best = &d;
      }
      if (best && best->name.size() > fn.name.size() && best->name.ends_with(fn.name) &&
          best->name[best->name.size() - fn.name.size() - 1] == '.') {
        fn.name = best->name;
      }
    }

    fn.defaults = params_with_defaults(params_text);
    for (const auto& group : fn.defaults) {
      std::vector<std::string> names;
      for (const auto& [name, def] : group) names.push_back(name);
      fn.params.push_back(std::move(names));
    }
    out.push_back(std::move(fn));
  }
  return out;
}

}  // namespace tiravelon::front
