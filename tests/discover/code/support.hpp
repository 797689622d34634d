/*
 * Turns parsed facts into short strings that tests can compare with literals. The usual path
 * starts from a source text, which is scanned with a fresh parser pool, and each resulting fact
 * becomes one line in the order the scan gave it. Offsets are looked up in the text passed along,
 * so it must be the same text the facts came from. Smells, flows and C# summaries are shown
 * without their contents, and a test that cares about those has to read the fact itself.
 */
#pragma once
// Helpers of the source-parsing tests: one-line descriptions of facts, so tables of cases stay
// readable.

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "discover/code/output.hpp"
#include "discover/code/specs.hpp"

namespace tiravelon::code::testing {

// Builds a new line index on every call, which is fine for short test texts but costly in a loop
// over a large one. Lines and columns start at 1, so offset 0 gives `1:1`.
inline std::string at(std::string_view text, uint32_t offset) {
  auto [line, column] = LineIndex(text).chars(offset);
  return fmt::format("{}:{}", line, column);
}

/// One line per fact: kind, fields, and the line:column of its offset in `text`.
inline std::string describe(const Spec& spec, std::string_view text) {
  if (const auto* m = std::get_if<Module>(&spec)) return fmt::format("module {} {}", m->text, at(text, m->offset));
  if (const auto* p = std::get_if<PyImport>(&spec)) {
    return fmt::format("py {} [{}] {} {}", p->module, fmt::join(p->names, ","), p->level, at(text, p->offset));
  }
  if (const auto* g = std::get_if<GoPackage>(&spec)) return "gopkg " + g->name;
  if (const auto* j = std::get_if<JavaPackage>(&spec)) return "package " + j->name;
  if (const auto* j = std::get_if<JavaImport>(&spec)) return fmt::format("import {} {}", j->name, at(text, j->offset));
  if (const auto* j = std::get_if<JavaWildcard>(&spec)) return "wildcard " + j->name;
  if (const auto* n = std::get_if<JavaNames>(&spec)) {
    std::vector<std::string> used;
    for (const auto& [name, offset] : n->used) used.push_back(fmt::format("{}@{}", name, at(text, offset)));
    return fmt::format("names used=[{}] top=[{}] local=[{}]", fmt::join(used, ","), fmt::join(n->top, ","),
                       fmt::join(n->local, ","));
  }
  // Shows only the number of smells, so a change in their order, rule or message does not alter
  // the description.
  if (const auto* s = std::get_if<Smells>(&spec)) return fmt::format("smells {}", s->list.size());
  if (std::holds_alternative<Flows>(spec)) return "flows";
  // Reached by whatever none of the tests above matched. A new kind of fact would therefore be
  // described as `csharp` until it gets a branch of its own.
  return "csharp";
}

inline std::vector<std::string> describe(const std::vector<Spec>& specs, std::string_view text) {
  std::vector<std::string> out;
  for (const Spec& s : specs) out.push_back(describe(s, text));
  return out;
}

/// The facts of `text` in `lang`, described.
inline std::vector<std::string> facts(Lang lang, std::string_view text) {
  ParserPool pool;
  return describe(specs_of(pool, text, lang), text);
}

}  // namespace tiravelon::code::testing
