#pragma once
// Which source files declare what one C# name occurrence denotes, approximating the compiler's
// search with text alone: enclosing namespaces from the innermost out, the using directives that
// apply at the occurrence, the global namespace, file-level and project-wide usings, aliases,
// qualified names, attribute names and extension methods. Only scanned declarations are found.

#include <cstddef>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "discover/code/csharp_summary.hpp"

namespace tiravelon::csharp {

/// Hash of a (namespace, name) key.
struct PairHash {
  size_t operator()(const std::pair<std::string_view, std::string_view>& p) const {
    size_t a = std::hash<std::string_view>()(p.first);
    size_t b = std::hash<std::string_view>()(p.second);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

/// (namespace, type name) -> entry indexes of the files declaring that type, in member order.
using TypeIndex =
    std::unordered_map<std::pair<std::string_view, std::string_view>, std::vector<size_t>, PairHash>;
/// Extension method name -> (namespace, entry index) of each declaration.
using ExtensionIndex =
    std::unordered_map<std::string_view, std::vector<std::pair<std::string_view, size_t>>>;
/// Every declared namespace name and each of its dotted prefixes.
using KnownNamespaces = std::set<std::string_view, std::less<>>;

/// One namespace level of the search: namespace names, the empty one standing for the global
/// namespace.
using Level = std::vector<std::string_view>;

/// The search context of one file; everything is borrowed.
struct Lookup {
  const Summary& summary;
  const TypeIndex& type_index;
  const ExtensionIndex& extension_index;
  const KnownNamespaces& known_namespaces;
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
};

/// `target` split at its last '.' into (namespace, name); the namespace is empty without a '.'.
std::pair<std::string_view, std::string_view> split_last_dot(std::string_view target);

}  // namespace tiravelon::csharp
