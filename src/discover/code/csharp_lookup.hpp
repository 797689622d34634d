#pragma once
// Which source files declare what one C# name occurrence denotes, approximating the compiler's
// search with text alone: enclosing namespaces from the innermost out, the using directives that
// apply at the occurrence, the global namespace, file-level and project-wide usings, aliases,
// qualified names, attribute names and extension methods. Only scanned declarations are found.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "discover/code/csharp_summary.hpp"

namespace tiravelon::csharp {

/// Every namespace name declared in the files of one search, with each of its dotted prefixes:
/// a tree of '.'-separated segments in which each name is one node. Names are compared, cut to
/// their prefixes and extended through their nodes, never spelt out, so that declarations nested
/// however deep cost no more than their text.
class NamespaceTree {
 public:
  using Id = uint32_t;
  /// No such name.
  static constexpr Id NONE = UINT32_MAX;
  /// The global namespace, whose name is empty.
  static constexpr Id GLOBAL = 1;

  NamespaceTree();

  /// Declares the namespace named `own` inside the namespace `outer` (NONE for none; its name
  /// then stands alone, as it does inside a namespace whose name is empty); returns its node.
  /// The segments of `own` must outlive the tree.
  Id declare(Id outer, std::string_view own);
  /// The node of the name `dotted` inside the namespace `outer` (NONE: the name alone); NONE when
  /// that name is not in the tree.
  Id find(Id outer, std::string_view dotted) const;
  /// Whether `id` is a declared name or a prefix of one.
  bool known(Id id) const { return id != NONE && known_[id]; }
  /// The name one segment shorter than `id`'s; NONE when `id`'s name has a single segment.
  Id prefix(Id id) const { return parents_[id] == ROOT ? NONE : parents_[id]; }
  /// The name of `id`, spelt out.
  std::string name(Id id) const;

 private:
  static constexpr Id ROOT = 0;  // above the first segments; the global namespace is its "" child

  struct ChildHash {
    size_t operator()(const std::pair<Id, std::string_view>& k) const {
      return std::hash<std::string_view>()(k.second) * 31 + k.first;
    }
  };
  Id child(Id parent, std::string_view segment) const;

  std::unordered_map<std::pair<Id, std::string_view>, Id, ChildHash> children_;
  std::vector<Id> parents_;
  std::vector<std::string_view> segments_;
  std::vector<bool> known_;
};

/// Hash of a (namespace, name) key.
struct PairHash {
  size_t operator()(const std::pair<NamespaceTree::Id, std::string_view>& p) const {
    size_t a = p.first;
    size_t b = std::hash<std::string_view>()(p.second);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

/// (namespace, type name) -> entry indexes of the files declaring that type, in member order.
using TypeIndex = std::unordered_map<std::pair<NamespaceTree::Id, std::string_view>, std::vector<size_t>, PairHash>;
/// Extension method name -> (namespace, entry index) of each declaration.
using ExtensionIndex = std::unordered_map<std::string_view, std::vector<std::pair<NamespaceTree::Id, size_t>>>;

/// One namespace level of the search: namespaces, NONE for a name that no file declares.
using Level = std::vector<NamespaceTree::Id>;

/// The search context of one file; everything is borrowed.
struct Lookup {
  const Summary& summary;
  std::span<const NamespaceTree::Id> nodes;  ///< the node of each namespace entry of `summary`
  const NamespaceTree& namespaces;
  const TypeIndex& type_index;
  const ExtensionIndex& extension_index;
  std::span<const UsingKind> globals;  ///< the project's global usings

  /// The namespaces searched for a simple name at byte `offset`, innermost level first: each
  /// prefix of the innermost enclosing namespace with the usings scoped to a declaration of that
  /// name, then the global namespace, then the file-level and global usings (always present).
  std::vector<Level> levels(uint32_t offset) const;

  /// Entry indexes of the files declaring what `ref` denotes; may repeat an index; empty when
  /// nothing is found.
  std::vector<size_t> find(const Ref& ref) const;

 private:
  const UsingKind* alias_named(std::string_view name) const;
  NamespaceTree::Id named(std::string_view dotted) const { return namespaces.find(NamespaceTree::NONE, dotted); }
};

/// `target` split at its last '.' into (namespace, name); the namespace is empty without a '.'.
std::pair<std::string_view, std::string_view> split_last_dot(std::string_view target);

/// The node of each namespace entry of `summary`, declared in `tree`.
std::vector<NamespaceTree::Id> declare_namespaces(NamespaceTree& tree, const Summary& summary);

}  // namespace tiravelon::csharp
