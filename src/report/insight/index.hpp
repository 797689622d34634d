#pragma once
// The read-only index over one map's nodes that every report names nodes through: node by id,
// the unit a node belongs to, display names, whether a unit is test code, and which evidence a
// report cites when it shows one line for a relation. It borrows the map and must not outlive it.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/graph.hpp"

namespace tiravelon::insight {

/// Index over the nodes of one map. All maps compare their keys byte-wise.
struct Ix {
  /// Every node by id; of two nodes with one id, the later in the list.
  std::map<std::string_view, const Node*> by_id;
  /// File id to its unit id, for files whose parent is a unit.
  std::map<std::string_view, std::string_view> unit_of_file;
  /// Unit id to its file nodes, in map order (a repeated file stays repeated).
  std::map<std::string_view, std::vector<const Node*>> files_of_unit;
  /// Base name to the number of unit nodes that have it.
  std::map<std::string, uint64_t, std::less<>> base_counts;

  /// Builds the index from the map's node list (in map order).
  explicit Ix(std::span<const Node> nodes);

  /// The node with id `id`, or null.
  const Node* node(std::string_view id) const;
  /// The short name of a node, without disambiguation; for an id that is no node, the part after
  /// its second ':' (the whole id when it has fewer than two).
  std::string base_name(std::string_view id) const;
  /// The name shown to people: the base name, qualified by the repository, or by the unit's path
  /// within its repository, when several units share it.
  std::string name(std::string_view id) const;
  /// The unit a unit, file or endpoint belongs to; a view of the map's text.
  std::optional<std::string_view> unit_of(std::string_view id) const;
  /// Whether a unit is test or load-test code: by its display name, or by its files.
  bool is_test(std::string_view id) const;

  // A relation shown with one line of evidence is proved by production code where it can be: a
  // test that mocks a repository makes the same link as the service that calls it, and sends the
  // reader to the wrong file. Links from test code stay in the map; they are only cited last.

  /// Whether an evidence line lies in test, example or fixture material, by its path.
  static bool in_test_code(const Evidence& evidence);
  /// The line to cite of `evidence`: the first outside test code, else the first; null when empty.
  static const Evidence* cited(std::span<const Evidence> evidence);
  /// Whether `candidate` should stand for a relation in place of `kept`: only `candidate` has a
  /// line outside test code.
  static bool cites_better(std::span<const Evidence> candidate, std::span<const Evidence> kept);
  /// Stores `link` under `key` in `kept` (a map to the one link that stands for each key), or
  /// puts it in place of the stored link when `cites_better`. Returns whether `key` was new.
  template <class Map, class Key>
  static bool keep(Map& kept, Key&& key, const Edge* link) {
    auto [at, fresh] = kept.try_emplace(std::forward<Key>(key), link);
    if (!fresh && cites_better(link->evidence, at->second->evidence)) at->second = link;
    return fresh;
  }

 private:
  std::vector<const Node*> units_;  // the unit nodes of `by_id`, in id order
  // `by_id` hashed, and the unit of every node that has one: ids share long prefixes, which makes
  // every comparison of an ordered search long, and a report looks up both ends of every link.
  std::unordered_map<std::string_view, const Node*> node_lookup_;
  std::unordered_map<std::string_view, std::string_view> unit_lookup_;
  // The display name of every unit of `units_`, decided once: whether a base name needs the
  // repository or the path depends on every other unit, and reports name units many times over.
  std::unordered_map<std::string_view, std::string> unit_names_;
};

}  // namespace tiravelon::insight
