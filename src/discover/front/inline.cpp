// Constant inlining: a URL expression such as this.baseUrl + '/users', API.users, `${BASE}/items`
// or userUrl(id) is rewritten with the values its names have in the same file or in the files it
// imports, so that the evaluation of the expression sees literals instead of names.
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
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

// Phase 1: fields read through `this`, replaced by their initialisers.
void inline_fields(std::string& out, std::string_view expression, const FileInfo& info) {
  std::set<std::string> names;
  for (const Match& m : pattern(Pattern::this_field).find_all(expression)) names.emplace(m.group(1));
  for (const std::string& name : names) {
    std::string escaped = Regex::escape(name);
    auto m = first_match(R"((?m)^[ \t]+(?:(?:private|public|protected|readonly|static)\s+)*)" + escaped +
                             R"(\s*(?::[^=\n]+)?=\s*([^;\n]+?)\s*;?\s*$)",
                         info.text);
    if (!m) continue;
    std::string_view value = m->group(1);
    if (value.find("this.") != std::string_view::npos || value.find("=>") != std::string_view::npos ||
        value.starts_with('(') || value.starts_with('[') || value.starts_with('{')) {
      continue;
    }
    auto use = cached_regex(R"(\bthis\s*\.\s*)" + escaped + R"(\b)");
    if (use) out = replace_matches(*use, out, [&](const Match&) { return std::string(value); });
  }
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

// What a name declared in a file inlines to at one depth: the same wherever the expression and
// the bodies inlined into it use that name, so it is worked out once per expression. Without this,
// every use of a helper (uses are tried one by one, repeats included) inlined its body again, and
// the helpers that body calls again at each level below: a file of a few KB calling its own
// helpers took minutes.
struct Definition {
  bool found = false;  ///< a constant definition whose value `const_definition` reads
  std::vector<std::string> params;
  std::string body;  ///< with the parameters' placeholders made unknown
  size_t value_start = 0;
  std::optional<std::optional<std::string>> value;  ///< the evaluated body, once asked for
};
/// By (file, declared name, depth).
using Definitions = std::map<std::tuple<size_t, std::string, uint8_t>, Definition>;

std::string inline_with(size_t file, std::string_view expression, const Infos& infos, const Resolve& resolve,
                        uint8_t depth, Definitions& known);

Definition& definition_of(Definitions& known, size_t file, const std::string& declared, std::string_view source,
                          uint8_t depth) {
  auto [it, fresh] = known.try_emplace({file, declared, depth});
  Definition& d = it->second;
  if (!fresh) return d;
  auto m = first_match(R"((?m)(?:^|[^\w$.])(?:export\s+)?(?:const|let|var)\s+)" + Regex::escape(declared) +
                           R"(\s*(?::[^=\n]+)?=\s*)",
                       source);
  if (!m) return d;
  d.value_start = m->end();
  auto found = const_definition(source, d.value_start);
  if (!found) return d;
  d.found = true;
  d.params = std::move(found->first);
  d.body = std::move(found->second);
  for (const std::string& p : d.params) {
    if (auto placeholder = cached_regex(R"(\$\{\s*)" + Regex::escape(p) + R"(\s*\})")) {
      d.body = replace_matches(*placeholder, d.body, [](const Match&) { return std::string(clients::PLACEHOLDER); });
    }
  }
  return d;
}

// Phase 3: constants of imported files and helper functions of this file and imported ones.
void inline_definitions(std::string& out, size_t file, const FileInfo& info, const Infos& infos,
                        const Resolve& resolve, uint8_t depth, Definitions& known) {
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
      Definition& d = definition_of(known, scope.file, declared, source, depth);
      if (!d.found) continue;
      // Plain constants of the expression's own file are left to the evaluation, which looks
      // names up in the file itself.
      if (scope.file == file && d.params.empty()) continue;
      if (!d.value) {
        std::string inlined = inline_with(scope.file, d.body, infos, resolve, depth + 1, known);
        d.value = clients::evaluate(inlined, source, d.value_start, endpoints::Family::javascript, 0);
      }
      const std::optional<std::string>& v = *d.value;
      if (!v || v->find_first_of("$'`") != std::string::npos) continue;
      replace_uses(out, used, *v, !d.params.empty());
    }
  }
}

std::string inline_with(size_t file, std::string_view expression, const Infos& infos, const Resolve& resolve,
                        uint8_t depth, Definitions& known) {
  const FileInfo* info = info_at(infos, file);
  if (!info || depth > MAX_DEPTH) return std::string(expression);
  std::string out(expression);
  inline_fields(out, expression, *info);
  inline_members(out, file, *info, infos, resolve);
  inline_definitions(out, file, *info, infos, resolve, depth, known);
  return out;
}

}  // namespace

std::string inline_constants(size_t file, std::string_view expression, const Infos& infos, const Resolve& resolve,
                             uint8_t depth) {
  Definitions known;
  return inline_with(file, expression, infos, resolve, depth, known);
}

std::optional<std::pair<std::vector<std::string>, std::string>> const_definition(std::string_view text,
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
  return std::pair(std::move(params), std::string(unicode::trim(rest.substr(0, clients::top_level_end(rest)))));
}

}  // namespace tiravelon::front
