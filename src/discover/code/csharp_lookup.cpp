#include "discover/code/csharp_lookup.hpp"

#include <algorithm>
#include <optional>

namespace tiravelon::csharp {

std::pair<std::string_view, std::string_view> split_last_dot(std::string_view target) {
  size_t dot = target.rfind('.');
  if (dot == std::string_view::npos) return {std::string_view(), target};
  return {target.substr(0, dot), target.substr(dot + 1)};
}

std::vector<Level> Lookup::levels(uint32_t offset) const {
  const auto& spaces = summary.namespaces;
  std::vector<uint32_t> containing;
  for (uint32_t i = 0; i < spaces.size(); ++i) {
    if (spaces[i].start <= offset && offset < spaces[i].end) containing.push_back(i);
  }

  std::vector<Level> out;
  if (!containing.empty()) {
    uint32_t inner = containing.front();
    for (uint32_t i : containing) {
      if (spaces[i].start >= spaces[inner].start) inner = i;
    }
    std::string_view prefix = spaces[inner].name;
    while (true) {
      Level level{prefix};
      for (const Using& u : summary.usings) {
        if (u.kind.tag != UsingKind::Tag::namespace_ || u.global || !u.scope) continue;
        if (std::find(containing.begin(), containing.end(), *u.scope) == containing.end()) continue;
        if (spaces[*u.scope].name == prefix) level.push_back(u.kind.target);
      }
      out.push_back(std::move(level));
      size_t dot = prefix.rfind('.');
      if (dot == std::string_view::npos) break;
      prefix = prefix.substr(0, dot);
    }
  }
  out.push_back(Level{std::string_view()});
  Level file;
  for (const Using& u : summary.usings) {
    if (u.kind.tag == UsingKind::Tag::namespace_ && (u.global || !u.scope)) file.push_back(u.kind.target);
  }
  for (const UsingKind& g : globals) {
    if (g.tag == UsingKind::Tag::namespace_) file.push_back(g.target);
  }
  out.push_back(std::move(file));
  return out;
}

const UsingKind* Lookup::alias_named(std::string_view name) const {
  for (const Using& u : summary.usings) {
    if (u.kind.tag == UsingKind::Tag::alias && u.kind.alias == name) return &u.kind;
  }
  for (const UsingKind& g : globals) {
    if (g.tag == UsingKind::Tag::alias && g.alias == name) return &g;
  }
  return nullptr;
}

std::vector<size_t> Lookup::find(const Ref& ref) const {
  std::vector<std::string> names;
  if (ref.kind == RefKind::attribute) names.push_back(ref.name + "Attribute");
  names.push_back(ref.name);

  auto types_of = [&](std::string_view ns, std::string_view name) -> const std::vector<size_t>* {
    auto it = type_index.find({ns, name});
    return it == type_index.end() ? nullptr : &it->second;
  };

  // A member access can only reach another file through an extension method in scope.
  if (ref.kind == RefKind::member) {
    auto it = extension_index.find(ref.name);
    if (it == extension_index.end()) return {};
    std::set<std::string_view> scope;
    for (const Level& level : levels(ref.offset)) scope.insert(level.begin(), level.end());
    std::vector<size_t> out;
    for (const auto& [ns, entry] : it->second) {
      if (scope.contains(ns)) out.push_back(entry);
    }
    return out;
  }

  if (ref.qualifier.empty()) {
    if (const UsingKind* alias = alias_named(ref.name)) {
      auto [ns, name] = split_last_dot(alias->target);
      const std::vector<size_t>* hits = types_of(ns, name);
      return hits ? *hits : std::vector<size_t>();
    }
    for (const Level& level : levels(ref.offset)) {
      std::vector<size_t> hits;
      for (std::string_view ns : level) {
        for (const std::string& name : names) {
          if (const std::vector<size_t>* h = types_of(ns, name)) hits.insert(hits.end(), h->begin(), h->end());
        }
      }
      if (!hits.empty()) return hits;
    }
    return {};
  }

  std::string qualifier = ref.qualifier;
  size_t dot = qualifier.find('.');
  std::string_view head = std::string_view(qualifier).substr(0, dot);
  if (const UsingKind* alias = alias_named(head)) {
    qualifier = alias->target + qualifier.substr(head.size());
  }
  std::vector<std::string> candidates{qualifier};
  for (const Level& level : levels(ref.offset)) {
    for (std::string_view ns : level) {
      if (!ns.empty()) candidates.push_back(std::string(ns) + "." + qualifier);
    }
  }
  for (const std::string& ns : candidates) {
    if (!known_namespaces.contains(std::string_view(ns))) continue;
    for (const std::string& name : names) {
      if (const std::vector<size_t>* h = types_of(ns, name)) return *h;
    }
  }
  return {};
}

}  // namespace tiravelon::csharp
