// What a front-end module imports and exports, read from its text with patterns: enough to follow
// a name from one module to the module that defines it, without a syntax tree.
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/calls.hpp"
#include "discover/front/front.hpp"
#include "discover/front/patterns.hpp"
#include "discover/front/starts.hpp"

namespace tiravelon::front {

namespace {

// 1-based line of byte offsets asked for in increasing order (any order works, just slower).
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  uint32_t at(size_t offset) {
    if (offset < pos_) {
      pos_ = 0;
      line_ = 1;
    }
    for (; pos_ < offset; ++pos_) {
      if (text_[pos_] == '\n') ++line_;
    }
    return line_;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  uint32_t line_ = 1;
};

// A list entry `a as b` as (a, b), or (a, a) without " as ".
std::pair<std::string_view, std::string_view> renamed(std::string_view piece) {
  size_t as = piece.find(" as ");
  if (as == std::string_view::npos) return {piece, piece};
  return {unicode::trim(piece.substr(0, as)), unicode::trim(piece.substr(as + 4))};
}

}  // namespace

ImportBindings import_bindings(std::string_view text) {
  if (text.find("import") == std::string_view::npos) return {};  // both patterns need the word
  return blanked_import_bindings(endpoints::blank_comments(text, endpoints::Family::javascript));
}

ImportBindings blanked_import_bindings(std::string_view t) {
  ImportBindings out;
  if (t.find("import") == std::string_view::npos) return out;
  Lines lines(t);
  for (const Match& m : pattern(Pattern::import).find_all(t)) {
    uint32_t line = lines.at(m.span(3).first);
    if (m.has(1)) {
      std::string_view name = unicode::trim(m.group(1));
      while (name.ends_with(',')) name.remove_suffix(1);
      name = unicode::trim(name);
      if (!name.empty() && name != "type") out[std::string(name)] = {line, "default"};
    }
    if (!m.has(2)) continue;
    std::string_view list = m.group(2);
    if (list.starts_with('*')) {
      std::string_view name = unicode::trim(strip_prefixes(unicode::trim(list.substr(1)), "as"));
      out[std::string(name)] = {line, "*"};
      continue;
    }
    while (!list.empty() && (list.front() == '{' || list.front() == '}')) list.remove_prefix(1);
    while (!list.empty() && (list.back() == '{' || list.back() == '}')) list.remove_suffix(1);
    for (std::string_view piece : split(list, ',')) {
      piece = unicode::trim(strip_prefixes(unicode::trim(piece), "type "));
      if (piece.empty()) continue;
      auto [imported, local] = renamed(piece);
      out[std::string(local)] = {line, std::string(imported)};
    }
  }
  for (const Match& m : find_all_at_starts(pattern(Pattern::lazy), t, Starts::Kind::lazy)) {
    out[std::string(m.group(1))] = {lines.at(m.span(2).first), "default"};
  }
  return out;
}

Exports exports(std::string_view text) {
  Exports out;
  for (const Match& m : pattern(Pattern::export_decl).find_all(text)) out[std::string(m.group(1))] = m.group(1);
  // A CommonJS assignment overrides an `export default`, and an export list overrides both.
  for (Pattern p : {Pattern::export_default, Pattern::module_exports}) {
    for (const Match& m : pattern(p).find_all(text)) out["default"] = m.group(1);
  }
  for (const Match& m : pattern(Pattern::export_list).find_all(text)) {
    for (std::string_view piece : split(m.group(1), ',')) {
      piece = unicode::trim(piece);
      if (piece.empty()) continue;
      auto [local, exported] = renamed(piece);
      out[std::string(exported)] = local;
    }
  }
  return out;
}

bool id_like(std::string_view name) { return pattern(Pattern::id).is_match(name); }

}  // namespace tiravelon::front
