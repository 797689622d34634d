/*
 * Resolves C# references to entries of a type index by following namespaces and using directives.
 * `declare_namespaces` enters a file's namespaces into the tree and gives a node for each;
 * declarations have to come before lookups, since `NamespaceTree::find` creates nothing. For a
 * position in the file, `Lookup::levels` lists the namespaces in scope from nearest to farthest,
 * and `Lookup::find` searches the index along them, after trying aliases.
 */
#include "discover/code/csharp_lookup.hpp"

#include <algorithm>
#include <set>

namespace tiravelon::csharp {

NamespaceTree::NamespaceTree() : parents_{ROOT, ROOT}, segments_{"", ""}, known_{false, false} {
  children_.emplace(std::pair{ROOT, std::string_view()}, GLOBAL);
}

NamespaceTree::Id NamespaceTree::child(Id parent, std::string_view segment) const {
  auto it = children_.find({parent, segment});
  return it == children_.end() ? NONE : it->second;
}

// Walks the dotted name, making the nodes that are missing. On a new tree "A.B" makes A with id 2
// and B with id 3; "A.C" then reuses 2 and adds 4. A namespace outside any other hangs from ROOT,
// whether `outer` is NONE or GLOBAL.
NamespaceTree::Id NamespaceTree::declare(Id outer, std::string_view own) {
  Id at = outer == NONE || outer == GLOBAL ? ROOT : outer;
  while (true) {
    size_t dot = own.find('.');
    std::string_view segment = own.substr(0, dot);
    // The new id is the size of `parents_` before the push, so the three vectors must grow
    // together.
    auto [it, fresh] = children_.try_emplace({at, segment}, static_cast<Id>(parents_.size()));
    if (fresh) {
      parents_.push_back(at);
      segments_.push_back(segment);
      known_.push_back(true);
    }
    at = it->second;
    // New nodes are already marked; this matters for GLOBAL, which an empty name reaches and which
    // starts unknown.
    known_[at] = true;
    if (dot == std::string_view::npos) return at;
    own.remove_prefix(dot + 1);
  }
}

// One missing segment makes the whole answer NONE. An empty name looked up from the top gives
// GLOBAL, as in `declare`.
NamespaceTree::Id NamespaceTree::find(Id outer, std::string_view dotted) const {
  Id at = outer == NONE || outer == GLOBAL ? ROOT : outer;
  while (at != NONE) {
    size_t dot = dotted.find('.');
    at = child(at, dotted.substr(0, dot));
    if (dot == std::string_view::npos) break;
    dotted.remove_prefix(dot + 1);
  }
  return at;
}

std::string NamespaceTree::name(Id id) const {
  std::vector<std::string_view> parts;
  for (; id != ROOT; id = parents_[id]) parts.push_back(segments_[id]);
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it != parts.rbegin()) out += '.';
    out += *it;
  }
  return out;
}

// The result runs parallel to `summary.namespaces`, so an entry's position, such as a parent
// index, also finds its node.
std::vector<NamespaceTree::Id> declare_namespaces(NamespaceTree& tree, const Summary& summary) {
  std::vector<NamespaceTree::Id> nodes;
  nodes.reserve(summary.namespaces.size());
  for (const NamespaceEntry& n : summary.namespaces) {
    // An entry's enclosing one comes before it.
    NamespaceTree::Id outer = n.parent < 0 ? NamespaceTree::NONE : nodes[static_cast<size_t>(n.parent)];
    nodes.push_back(tree.declare(outer, n.name));
  }
  return nodes;
}

// "A.B.C" gives "A.B" and "C"; a name without a dot gives an empty first part. Both are views into
// `target`.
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
      // The innermost block is the one that starts last; on equal starts the later entry wins, as
      // enclosing entries come first.
      if (spaces[i].start >= spaces[inner].start) inner = i;
    }
    for (NamespaceTree::Id prefix = nodes[inner]; prefix != NamespaceTree::NONE; prefix = namespaces.prefix(prefix)) {
      Level level{prefix};
      for (const Using& u : summary.usings) {
        if (u.kind.tag != UsingKind::Tag::namespace_ || u.global || !u.scope) continue;
        // A file may open one namespace in two blocks that share a node, so the block itself must
        // contain the offset for its usings to count.
        if (std::find(containing.begin(), containing.end(), *u.scope) == containing.end()) continue;
        if (nodes[*u.scope] == prefix) level.push_back(named(u.kind.target));
      }
      out.push_back(std::move(level));
    }
  }
  // The global namespace is a level of its own before the file-wide usings, so a type declared
  // there hides one they import.
  out.push_back(Level{NamespaceTree::GLOBAL});
  Level file;
  for (const Using& u : summary.usings) {
    if (u.kind.tag == UsingKind::Tag::namespace_ && (u.global || !u.scope)) file.push_back(named(u.kind.target));
  }
  for (const UsingKind& g : globals) {
    if (g.tag == UsingKind::Tag::namespace_) file.push_back(named(g.target));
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
  using Id = NamespaceTree::Id;
  std::vector<std::string> names;
  // `[Foo]` may mean `FooAttribute` or `Foo`, and the longer name is tried first.
  if (ref.kind == RefKind::attribute) names.push_back(ref.name + "Attribute");
  names.push_back(ref.name);

  auto types_of = [&](Id ns, std::string_view name) -> const std::vector<size_t>* {
    if (ns == NamespaceTree::NONE) return nullptr;
    auto it = type_index.find({ns, name});
    return it == type_index.end() ? nullptr : &it->second;
  };

  // A member access can only reach another file through an extension method in scope.
  if (ref.kind == RefKind::member) {
    auto it = extension_index.find(ref.name);
    if (it == extension_index.end()) return {};
    // Distance does not matter here: extension methods from every level in scope are returned
    // together.
    std::set<Id> scope;
    for (const Level& level : levels(ref.offset)) scope.insert(level.begin(), level.end());
    std::vector<size_t> out;
    for (const auto& [ns, entry] : it->second) {
      if (scope.contains(ns)) out.push_back(entry);
    }
    return out;
  }

  if (ref.qualifier.empty()) {
    // An alias settles the search even when its target is not in the index; the levels are not
    // tried after it.
    if (const UsingKind* alias = alias_named(ref.name)) {
      auto [ns, name] = split_last_dot(alias->target);
      const std::vector<size_t>* hits = types_of(named(ns), name);
      return hits ? *hits : std::vector<size_t>();
    }
    for (const Level& level : levels(ref.offset)) {
      std::vector<size_t> hits;
      for (Id ns : level) {
        for (const std::string& name : names) {
          if (const std::vector<size_t>* h = types_of(ns, name)) hits.insert(hits.end(), h->begin(), h->end());
        }
      }
      // The nearest level with a hit hides those further out, but the hits of all its namespaces
      // are returned together.
      if (!hits.empty()) return hits;
    }
    return {};
  }

  std::string qualifier = ref.qualifier;
  size_t dot = qualifier.find('.');
  std::string_view head = std::string_view(qualifier).substr(0, dot);
  if (const UsingKind* alias = alias_named(head)) {
    // With an alias J for "A.B", the qualifier "J.C" becomes "A.B.C". `head` is a view into the
    // old text and must not be used after this.
    qualifier = alias->target + qualifier.substr(head.size());
  }
  // The qualifier as a whole name, then inside each namespace searched.
  std::vector<Id> candidates{named(qualifier)};
  for (const Level& level : levels(ref.offset)) {
    for (Id ns : level) {
      // NONE and GLOBAL are left out because `NamespaceTree::find` starts both at ROOT, which
      // would not search inside any namespace.
      if (ns != NamespaceTree::NONE && ns != NamespaceTree::GLOBAL) candidates.push_back(namespaces.find(ns, qualifier));
    }
  }
  for (Id ns : candidates) {
    if (!namespaces.known(ns)) continue;
    for (const std::string& name : names) {
      // The first candidate holding either name ends the search: inside A, the qualifier "B.C" is
      // tried as "B.C" before "A.B.C".
      if (const std::vector<size_t>* h = types_of(ns, name)) return *h;
    }
  }
  return {};
}

}  // namespace tiravelon::csharp
