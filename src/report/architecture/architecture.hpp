#pragma once
// Architecture measures over the units of a map: the unit graph of the system's own units (calls
// and static dependencies between them, kind and size of each), its strongly connected
// components, and the smells found on it: call cycles, unstable dependencies, hubs, oversized
// units and layer violations. Smell texts are French and never translated. Everything borrows
// from the map and the cards it was built from and lives for one build of the reading guide.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/insight/index.hpp"
#include "report/insight/insights.hpp"
#include "core/graph.hpp"

namespace tiravelon::architecture {

/// Unit id to the units it reaches, each with the link that stands for the pair (`Ix::keep`:
/// the first one, unless only a later one is proved outside test code), all in id order.
using Relation = std::map<std::string_view, std::map<std::string_view, const Edge*>>;

/// The published catalogue of architecture smells that describes unstable dependencies, hubs and
/// oversized components: the literature reference of those smells.
inline constexpr std::string_view SMELL_CATALOGUE = "https://doi.org/10.1109/TechDebt.2019.00027";

/// The display name of a unit id.
using NameOf = std::function<std::string(std::string_view)>;

/// The system's units and the links between them.
struct Units {
  std::set<std::string_view> units;                    ///< unit nodes but hosts, aggregates and tests
  Relation links;                                      ///< calls and static dependencies together
  Relation calls;                                      ///< "calls" links
  Relation deps;                                       ///< "depends_on" and "imports" links
  std::map<std::string_view, std::string_view> kinds;  ///< card kind of every unit with a card
  std::map<std::string_view, uint64_t> lines;          ///< card size of every unit with a card
  Relation dependents;  ///< `deps` reversed: the units that depend statically on each unit

  /// The view of `map` through its index and cards.
  static Units make(const Graph& map, const insight::Ix& ix, std::span<const insight::Card> cards);
  /// The number of distinct units that depend statically on `unit`.
  uint64_t in_degree(std::string_view unit) const;
  /// The number of distinct units `unit` depends on statically.
  uint64_t out_degree(std::string_view unit) const;
};

/// One finding of an architecture measure, before it becomes a risk.
struct Smell {
  std::string title;                                       ///< French, filled in
  std::vector<std::string> units;                          ///< the units concerned, in the measure's order
  std::vector<std::pair<std::string, const Edge*>> facts;  ///< statements, each backed by a link or none
  std::string_view kind;                                   ///< risk kind of the measure
  std::string_view explanation;                            ///< French explanation
  std::optional<std::string_view> source;                  ///< literature reference
};

/// A directed graph over ids given by their position in `ids` (ascending), with the ids that
/// start a search.
struct Digraph {
  std::vector<std::string_view> ids;        ///< every id, ascending, once
  std::vector<std::vector<uint32_t>> succ;  ///< successors of each id, ascending
  std::vector<uint32_t> roots;              ///< the ids a search starts from, ascending
};

/// The graph of a relation (id to an ordered set, or to an ordered map keyed by id): its keys
/// are the roots.
template <class Rel>
Digraph digraph(const Rel& relation) {
  Digraph g;
  for (const auto& [from, to] : relation) {
    g.ids.push_back(from);
    for (const auto& item : to) {
      if constexpr (requires { item.first; }) {
        g.ids.push_back(item.first);
      } else {
        g.ids.push_back(item);
      }
    }
  }
  std::sort(g.ids.begin(), g.ids.end());
  g.ids.erase(std::unique(g.ids.begin(), g.ids.end()), g.ids.end());
  auto at = [&](std::string_view id) {
    return static_cast<uint32_t>(std::lower_bound(g.ids.begin(), g.ids.end(), id) - g.ids.begin());
  };
  g.succ.resize(g.ids.size());
  for (const auto& [from, to] : relation) {
    const uint32_t v = at(from);
    g.roots.push_back(v);
    for (const auto& item : to) {
      if constexpr (requires { item.first; }) {
        g.succ[v].push_back(at(item.first));
      } else {
        g.succ[v].push_back(at(item));
      }
    }
  }
  return g;
}

/// Every strongly connected component of `g`, one-unit ones included, in the order Tarjan's
/// search closes them (from each unvisited root in turn, successors in ascending order), which
/// puts a component after every component it reaches. Members in the order they leave the
/// stack. Iterative: the depth of the graph costs no call stack.
std::vector<std::vector<uint32_t>> strong_components(const Digraph& g);

namespace components {
/// The strongly connected components of two or more units of `relation`, each in ascending order,
/// sorted by their first member.
std::vector<std::vector<std::string_view>> find(const Relation& relation);
}  // namespace components

/// One smell per component of synchronous calls, in component order.
std::vector<Smell> call_cycles(const Units& units, const NameOf& name);
/// Units others depend on that lean, for more than 30 % of their dependencies, on less stable ones.
std::vector<Smell> unstable_dependencies(const Units& units, const NameOf& name);
/// Libraries that depend statically on a deployable unit only they depend on.
std::vector<Smell> layering(const Units& units, const NameOf& name);

/// The median of `values`: 0 when empty, the mean of the two middle values for an even count.
double median(std::vector<uint64_t> values);
/// Units with many dependents and many dependencies, both above the system's medians and balanced.
std::vector<Smell> hub_like(const Units& units, const NameOf& name);
/// Units of at least 5,000 lines, extreme by the interquartile rule and 15 % of the code or more.
std::vector<Smell> god_components(const Units& units, const NameOf& name);

}  // namespace tiravelon::architecture
