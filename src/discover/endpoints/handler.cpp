// The handler of a route: the named method a map call passes after its route, found by its
// declaration in the same file, or the lambda written in the call itself.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <fmt/format.h>

#include "core/unicode.hpp"
#include "discover/endpoints/families.hpp"
#include "discover/endpoints/patterns.hpp"

namespace tiravelon::endpoints {

namespace {

/// Declaration patterns a thread keeps before it starts afresh.
constexpr size_t MAX_CACHED = 512;

// Lines come from the caller's index of the whole text when it has one, so that the many
// routes of one file do not each count lines from the start.
uint64_t line_at(std::string_view text, size_t pos, const LineIndex* lines) {
  if (lines) return lines->line(pos);
  return 1 + static_cast<uint64_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

Attrs handler_data(std::string_view name, uint64_t line, uint64_t end_line, std::string_view body) {
  std::set<std::string> types;
  for (const Match& m : pattern(Pat::TYPE_NAME).find_all(body)) types.emplace(m.text());
  return Attrs{
      {"handler", std::string(name)},
      {"handler_end_line", end_line},
      {"handler_line", line},
      {"handler_types", nlohmann::json(std::vector<std::string>(types.begin(), types.end()))},
  };
}

// The pattern of a method declaration named `name`: modifiers at the start of a line, then the
// name and its '('. The same name always gives the same pattern, so each thread compiles it once.
const std::optional<Regex>& declaration(std::string_view name) {
  thread_local std::map<std::string, std::optional<Regex>, std::less<>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  if (cache.size() >= MAX_CACHED) cache.clear();
  std::string text = fmt::format(
      R"re((?m)^\s*(?:(?:public|private|internal|protected|static|async|override|virtual)\s+)+[^\n;=(]*\b{}\s*\()re",
      Regex::escape(name));
  return cache.emplace(std::string(name), Regex::try_new(text)).first->second;
}

Attrs named_scope(std::string_view text, std::string_view name, const LineIndex* lines) {
  const std::optional<Regex>& decl = declaration(name);
  if (!decl) return {};
  auto m = decl->find(text);
  if (!m) return {};
  size_t open = text.find_first_of("{;", m->end());
  // A member without a body (abstract, expression-bodied) has no scope to show.
  if (open == std::string_view::npos || text[open] == ';') return {};
  std::string_view rest = text.substr(open + 1);
  size_t close = matching_brace(rest);
  if (close == rest.size()) return {};
  close += open + 1;
  return handler_data(name, line_at(text, m->start(), lines), line_at(text, close, lines),
                      text.substr(m->end(), close - m->end()));
}

}  // namespace

Attrs lambda_scope(std::string_view text, size_t offset, const LineIndex* lines) {
  if (offset == 0) return {};
  size_t open = text.rfind('(', offset - 1);
  if (open == std::string_view::npos) return {};
  // The route literal must be the call's first argument, and the '(' must open a call.
  std::string_view between = unicode::trim(text.substr(open + 1, offset - open - 1));
  if (between != "\"" && between != "@\"") return {};
  std::string_view callee = unicode::trim_end(text.substr(0, open));
  if (callee.empty()) return {};
  size_t last = callee.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(callee[last]) & 0xC0) == 0x80) --last;
  if (!unicode::is_alphanumeric(unicode::decode(callee, last))) return {};

  size_t depth = 0;
  bool quoted = false;
  size_t close = std::string_view::npos;
  for (size_t i = open; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"' && (i == 0 || text[i - 1] != '\\')) {
      quoted = !quoted;
    } else if (!quoted && c == '(') {
      ++depth;
    } else if (!quoted && c == ')' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos || close <= offset) return {};
  std::string_view call = text.substr(offset, close - offset);
  if (call.find("=>") == std::string_view::npos) return {};
  return handler_data("(lambda)", line_at(text, offset, lines), line_at(text, close, lines), call);
}

Attrs handler_scope(std::string_view text, size_t offset, const LineIndex* lines) {
  if (offset > text.size()) return {};
  size_t p = offset == 0 ? 0 : offset - 1;
  if (p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) return {};
  if (auto m = pattern(Pat::CS_MAP_HANDLER).match_at(text.substr(p))) return named_scope(text, m->group(1), lines);
  return lambda_scope(text, offset, lines);
}

}  // namespace tiravelon::endpoints
