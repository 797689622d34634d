#pragma once
// Helpers of the C# tests: a file's summary from its text, and one-line descriptions of its
// entries so that tables of cases stay readable.

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "discover/code/csharp_summary.hpp"
#include "discover/code/output.hpp"
#include "discover/code/specs.hpp"
#include "../parsed.hpp"

namespace tiravelon::csharp::testing {

/// The summary of the C# text `text`.
inline Summary summary_of(std::string_view text) {
  code::ParserPool pool;
  auto tree = tiravelon::testing::parsed(pool.parser(code::Lang::csharp), text);
  if (!tree) return {};
  return summarize(tree->root(), text);
}

inline std::string at(std::string_view text, uint32_t offset) {
  auto [line, column] = LineIndex(text).chars(offset);
  return fmt::format("{}:{}", line, column);
}

/// The full dotted name of namespace entry `ns` of `s` (-1: the global namespace).
inline std::string full_name(const Summary& s, int32_t ns) {
  if (ns < 0) return "";
  const NamespaceEntry& n = s.namespaces[static_cast<size_t>(ns)];
  std::string outer = full_name(s, n.parent);
  return outer.empty() ? n.name : outer + "." + n.name;
}

inline std::vector<std::string> namespaces(const Summary& s, std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.namespaces.size(); ++i) {
    const NamespaceEntry& n = s.namespaces[i];
    out.push_back(fmt::format("{} {}-{}", full_name(s, static_cast<int32_t>(i)), at(text, n.start),
                              n.end == text.size() ? std::string("eof") : at(text, n.end)));
  }
  return out;
}

inline std::string describe(const UsingKind& k) {
  switch (k.tag) {
    case UsingKind::Tag::namespace_:
      return k.target;
    case UsingKind::Tag::alias:
      return k.alias + "=" + k.target;
    case UsingKind::Tag::static_:
      return "static " + k.target;
  }
  return "";
}

inline std::vector<std::string> usings(const Summary& s) {
  std::vector<std::string> out;
  for (const Using& u : s.usings) {
    out.push_back(fmt::format("{}{}{}", u.global ? "global " : "", describe(u.kind),
                              u.scope ? fmt::format(" in {}", *u.scope) : std::string()));
  }
  return out;
}

/// The full names of declared types or methods of `s`.
inline std::vector<std::string> pairs(const Summary& s, const std::vector<Declared>& list) {
  std::vector<std::string> out;
  for (const auto& [ns, name] : list) {
    std::string outer = full_name(s, ns);
    out.push_back(outer.empty() ? name : outer + "." + name);
  }
  return out;
}

/// "qualifier|name" for a qualified reference; "*" after the name of a receiver, "@" before an
/// attribute name, "." before a member name.
inline std::string describe(const Ref& r) {
  std::string mark = r.kind == RefKind::attribute ? "@" : r.kind == RefKind::member ? "." : "";
  return fmt::format("{}{}{}{}", r.qualifier.empty() ? "" : r.qualifier + "|", mark, r.name,
                     r.receiver ? "*" : "");
}

inline std::vector<std::string> refs(const Summary& s) {
  std::vector<std::string> out;
  for (const Ref& r : s.refs) out.push_back(describe(r));
  return out;
}

}  // namespace tiravelon::csharp::testing
