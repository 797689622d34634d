// Constant inlining: a URL expression such as this.baseUrl + '/users', API.users, `${BASE}/items`
// or userUrl(id) is rewritten with the values its names have in the same file or in the files it
// imports, so that the evaluation of the expression sees literals instead of names.
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/class_fields.hpp"
#include "discover/clients/strings.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/calls.hpp"
#include "discover/front/patterns.hpp"

namespace tiravelon::front {

namespace {

constexpr uint8_t MAX_DEPTH = 3;

const FileInfo* info_at(const Infos& infos, size_t file) {
  return file < infos.size() && infos[file] ? &*infos[file] : nullptr;
}

std::optional<size_t> resolved(const Resolve& resolve, size_t file, uint32_t line) {
  return resolve ? resolve(file, line) : std::nullopt;
}

// Phase 2: string members of objects imported by name or by default.
void inline_members(std::string& out, size_t file, const FileInfo& info, const Infos& infos, const Resolve& resolve) {
  for (const auto& [local, binding] : info.imports) {
    const auto& [line, imported] = binding;
    if (imported == "*" || out.find(local) == std::string::npos) continue;
    auto target = resolved(resolve, file, line);
    const FileInfo* source = target ? info_at(infos, *target) : nullptr;
    if (!source) continue;
    std::string escaped = Regex::escape(local);
    auto use = cached_regex(R"((?:^|[^\w$.]))" + escaped + R"(\s*\.\s*([A-Za-z_$][\w$]*))");
    if (!use) continue;
    std::set<std::string> members;
    for (const Match& m : use->find_all(out)) members.emplace(m.group(1));
    for (const std::string& member : members) {
      std::string member_escaped = Regex::escape(member);
      auto definition = cached_regex(R"((?:^|[^\w$.]))" + member_escaped +
                                     R"re(\s*:\s*(?:'([^'\n]*)'|"([^"\n]*)"|`([^`$\n]*)`))re");
      if (!definition) continue;
      auto m = definition->find(source->text);
      if (!m) continue;
      std::string value(m->group(m->has(1) ? 1 : m->has(2) ? 2 : 3));
      auto access = cached_regex(R"((^|[^\w$.]))" + escaped + R"(\s*\.\s*)" + member_escaped + R"(\b)");
      if (!access) continue;
      out = replace_matches(*access, out, [&](const Match& a) { return std::string(a.group(1)) + "'" + value + "'"; });
    }
  }
}

// `out` with every use of `used` replaced by the quoted value `v`; a helper's use covers its
// argument list, and a use alone in a template placeholder dissolves into the template's text.
void replace_uses(std::string& out, std::string_view used, std::string_view v, bool helper) {
  auto re = cached_regex(R"((?:^|[^\w$.]))" + Regex::escape(used) + R"((?:[^\w$]|$))");
  if (!re) return;
  std::string next;
  size_t last = 0;
  for (const Match& m : re->find_all(out)) {
    size_t s = m.start() + m.text().find(used);
    if (s < last) continue;
    size_t e = s + used.size();
    if (helper) {
      size_t p = out.size() - unicode::trim_start(std::string_view(out).substr(e)).size();
      if (p >= out.size() || out[p] != '(') continue;
      e = std::min(p + 1 + clients::call_len(std::string_view(out).substr(p + 1)) + 1, out.size());
    }
    std::string_view before = unicode::trim_end(std::string_view(out).substr(0, s));
    std::string_view after = unicode::trim_start(std::string_view(out).substr(e));
    if (before.ends_with("${") && before.size() - 2 >= last && after.starts_with('}')) {
      next.append(out, last, before.size() - 2 - last);
      next += v;
      last = out.size() - after.size() + 1;
    } else {
      next.append(out, last, s - last);
      next += "'";
      next += v;
      next += "'";
      last = e;
    }
  }
  next.append(out, last);
  out = std::move(next);
}

std::string inline_with(size_t file, std::string_view expression, std::optional<size_t> at, const Infos& infos,
                        const Resolve& resolve, uint8_t depth, InlineMemo::Definitions& known);

}  // namespace

// What a name declared in a file inlines to: found once, and its value once per depth, wherever
// the expressions and the bodies inlined into them use that name. Without this, every use of a
// helper (uses are tried one by one, repeats included) inlined its body again, and the helpers
// that body calls again at each level below: a file of a few KB calling its own helpers took
// minutes. Kept for a whole file's calls, the lookup of each name, which may read the file to its
// end, is made once rather than once per call.
struct InlineMemo::Definitions {
  struct Definition {
    bool found = false;  ///< a constant definition whose value `const_definition` reads
    std::vector<std::string> params;
    size_t body_start = 0, body_end = 0;  ///< the body, trimmed, in the defining file's text
    size_t value_start = 0;
    /// By depth, once asked for: the evaluated body when it can be inlined (no quote or '$'
    /// left in it), else nothing.
    std::array<std::optional<std::optional<std::string>>, MAX_DEPTH + 1> values;
  };
  /// By (file, declared name).
  std::map<std::pair<size_t, std::string>, Definition, std::less<>> by_name;
  /// By file, once asked for.
  std::map<size_t, discover::ClassFields> classes;
};

namespace {

using Definition = InlineMemo::Definitions::Definition;

// The parameter names of the arrow function or value that starts at byte `start` of `text`, and
// where its expression body lies there, trimmed; nothing for block bodies and object literals.
std::optional<std::tuple<std::vector<std::string>, size_t, size_t>> const_span(std::string_view text,
                                                                                size_t start) {
  if (start > text.size()) return std::nullopt;
  std::vector<std::string> params;
  size_t body_start = start;
  if (auto m = pattern(Pattern::arrow).find(text.substr(start))) {  // anchored by its '^'
    std::string_view list = m->has(1) ? m->group(1) : m->group(2);
    for (std::string_view piece : split(list, ',')) {
      piece = unicode::trim(piece.substr(0, piece.find_first_of("=:")));
      if (!piece.empty()) params.emplace_back(piece);
    }
    body_start = start + m->end();
  }
  std::string_view rest = text.substr(body_start);
  if (rest.starts_with('{')) return std::nullopt;
  // Through the memo of the file when one holds it: a body that runs to the end of a broken file
  // is then read once for all the names defined in it.
  std::string_view body = rest.substr(0, expression_end(text, body_start) - body_start);
  std::string_view trimmed = unicode::trim(body);
  size_t from = body_start + static_cast<size_t>(trimmed.data() - body.data());
  return std::tuple(std::move(params), from, from + trimmed.size());
}

Definition& definition_of(InlineMemo::Definitions& known, size_t file, const std::string& declared,
                          std::string_view source) {
  auto [it, fresh] = known.by_name.try_emplace({file, declared});
  Definition& d = it->second;
  if (!fresh) return d;
  auto m = first_match(R"((?m)(?:^|[^\w$.])(?:export\s+)?(?:const|let|var)\s+)" + Regex::escape(declared) +
                           R"(\s*(?::[^=\n]+)?=\s*)",
                       source);
  if (!m) return d;
  d.value_start = m->end();
  auto found = const_span(source, d.value_start);
  if (!found) return d;
  d.found = true;
  std::tie(d.params, d.body_start, d.body_end) = std::move(*found);
  return d;
}

// The body of `d`, written in `source`, with the parameters' placeholders made unknown.
std::string body_of(const Definition& d, std::string_view source) {
  std::string body(source.substr(d.body_start, d.body_end - d.body_start));
  for (const std::string& p : d.params) {
    if (auto placeholder = cached_regex(R"(\$\{\s*)" + Regex::escape(p) + R"(\s*\})")) {
      body = replace_matches(*placeholder, body, [](const Match&) { return std::string(clients::PLACEHOLDER); });
    }
  }
  return body;
}

// Phase 1: fields read through `this`, replaced by their first values: the field of the class
// whose code holds the expression (at `at`) when it declares one, else the first of the file (a
// field the class inherits). A field that its class, or the class of the expression, gives a
// value again (in its constructor, once the settings arrive, …) holds one known only at run
// time: its uses are parenthesised, which no evaluation takes for a name to look up, so that a
// URL that starts with it stays unknown rather than taking the first value for the address.
void inline_fields(std::string& out, std::string_view expression, size_t file, std::optional<size_t> at,
                   const FileInfo& info, InlineMemo::Definitions& known) {
  std::set<std::string> names;
  for (const Match& m : pattern(Pattern::this_field).find_all(expression)) names.emplace(m.group(1));
  if (names.empty()) return;
  const discover::ClassFields& classes = known.classes.try_emplace(file, info.text).first->second;
  const size_t here = at ? classes.class_at(*at) : discover::ClassFields::OUTSIDE;
  for (const std::string& name : names) {
    const std::optional<discover::ClassFields::Field> field = classes.read(here, name);
    if (!field) continue;
    auto use = cached_regex(R"(\bthis\s*\.\s*)" + Regex::escape(name) + R"(\b)");
    if (!use) continue;
    if (field->set_again) {
      out = replace_matches(*use, out, [](const Match& u) { return "(" + std::string(u.text()) + ")"; });
      continue;
    }
    std::string_view value = field->first;
    if (value.find("this.") != std::string_view::npos || value.find("=>") != std::string_view::npos ||
        value.starts_with('(') || value.starts_with('[') || value.starts_with('{')) {
      continue;
    }
    out = replace_matches(*use, out, [&](const Match&) { return std::string(value); });
  }
}

// Phase 3: constants of imported files and helper functions of this file and imported ones.
void inline_definitions(std::string& out, size_t file, const FileInfo& info, const Infos& infos,
                        const Resolve& resolve, uint8_t depth, InlineMemo::Definitions& known) {
  struct Scope {
    std::string local, imported;
    size_t file;
  };
  std::vector<Scope> scopes;
  for (const auto& [local, binding] : info.imports) {
    const auto& [line, imported] = binding;
    if (imported == "*" || imported == "default") continue;
    if (auto target = resolved(resolve, file, line)) scopes.push_back({local, imported, *target});
  }
  scopes.push_back({"", "", file});

  for (const Scope& scope : scopes) {
    const FileInfo* holder = info_at(infos, scope.file);
    if (!holder) continue;
    std::string_view source = holder->text;
    std::vector<std::pair<std::string, std::string>> names;  // (as used here, as declared there)
    if (!scope.local.empty()) {
      names.emplace_back(scope.local, scope.imported);
    } else {
      for (const Match& m : pattern(Pattern::called).find_all(out)) names.emplace_back(m.group(1), m.group(1));
    }
    for (const auto& [used, declared] : names) {
      if (out.find(used) == std::string::npos) continue;
      Definition& d = definition_of(known, scope.file, declared, source);
      if (!d.found) continue;
      // Plain constants of the expression's own file are left to the evaluation, which looks
      // names up in the file itself.
      if (scope.file == file && d.params.empty()) continue;
      auto& value = d.values[depth];
      if (!value) {
        std::string inlined =
            inline_with(scope.file, body_of(d, source), d.body_start, infos, resolve, depth + 1, known);
        auto v = clients::evaluate(inlined, source, d.value_start, endpoints::Family::javascript, 0);
        if (v && v->find_first_of("$'`") != std::string::npos) v.reset();
        value = std::move(v);
      }
      if (!*value) continue;
      replace_uses(out, used, **value, !d.params.empty());
    }
  }
}

std::string inline_with(size_t file, std::string_view expression, std::optional<size_t> at, const Infos& infos,
                        const Resolve& resolve, uint8_t depth, InlineMemo::Definitions& known) {
  const FileInfo* info = info_at(infos, file);
  if (!info || depth > MAX_DEPTH) return std::string(expression);
  std::string out(expression);
  inline_fields(out, expression, file, at, *info, known);
  inline_members(out, file, *info, infos, resolve);
  inline_definitions(out, file, *info, infos, resolve, depth, known);
  return out;
}

}  // namespace

std::string inline_constants(size_t file, std::string_view expression, const Infos& infos, const Resolve& resolve,
                             uint8_t depth, std::optional<size_t> at) {
  if (InlineMemo* memo = InlineMemo::of(infos, resolve)) {
    return inline_with(file, expression, at, infos, resolve, depth, *memo->definitions_);
  }
  InlineMemo::Definitions known;
  return inline_with(file, expression, at, infos, resolve, depth, known);
}

std::optional<std::pair<std::vector<std::string>, std::string>> const_definition(std::string_view text,
                                                                                 size_t start) {
  auto found = const_span(text, start);
  if (!found) return std::nullopt;
  auto& [params, from, to] = *found;
  return std::pair(std::move(params), std::string(text.substr(from, to - from)));
}

namespace {

thread_local InlineMemo* innermost_inline_memo = nullptr;

}  // namespace

InlineMemo::InlineMemo(const Infos& infos, const Resolve& resolve)
    : infos_(&infos), resolve_(&resolve), outer_(innermost_inline_memo), definitions_(std::make_unique<Definitions>()) {
  innermost_inline_memo = this;
}

InlineMemo::~InlineMemo() { innermost_inline_memo = outer_; }

InlineMemo* InlineMemo::of(const Infos& infos, const Resolve& resolve) {
  for (InlineMemo* m = innermost_inline_memo; m; m = m->outer_) {
    if (m->infos_ == &infos && m->resolve_ == &resolve) return m;
  }
  return nullptr;
}

}  // namespace tiravelon::front
