#pragma once
// The map explained in Markdown for a reader who has never seen the code: the whole map (its
// repositories and units, the runtime links between them, exposed and called interfaces, code
// shared between units, probable dead code and what stayed unresolved), or the page of one unit.
// Every listed link cites its proof and says how it was obtained. The texts are French in every
// interface language and never go through the translation table; the same map always gives the
// same bytes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/insight/index.hpp"
#include "core/error.hpp"
#include "core/graph.hpp"

namespace tiravelon::explain {

/// The lookups every part of the report shares, over one map it borrows.
struct Index {
  const Graph& graph;
  /// Nodes by id, files by unit and the unit of each file (files whose parent is a unit id).
  insight::Ix nodes;

  explicit Index(const Graph& graph);

  /// The display name of a node id: a unit's short name (the last segment of its path when its
  /// name holds a '/', else the part of its name after the last ':'), another node's name, or,
  /// for an id that names no node, the part after its second ':'.
  std::string name(std::string_view id) const;
  /// The languages of a unit's files with their weights (lines, at least 1 per file): code
  /// languages first, each group by weight descending, ties in name order.
  std::vector<std::pair<std::string, uint64_t>> languages(std::string_view unit) const;
  /// Import links between files of two different units, by (importing unit, imported unit).
  std::map<std::pair<std::string_view, std::string_view>, std::vector<const Edge*>> code_links() const;
  /// The number of file nodes of a unit.
  uint64_t file_count(std::string_view unit) const;
};

/// How a link was obtained: " — lu tel quel", or " — règle `{rule}`, confiance {confidence}"
/// when it carries both a rule and a confidence.
std::string how(const Edge& edge);

/// The French verb that stands between two element names for a link type ("appelle").
std::string_view link_verb(EdgeType type);

/// Appends the section of exposed interfaces (of one unit, or of the whole map) to `out`.
void exposed(const Index& index, std::optional<std::string_view> unit, std::string& out);
/// Appends the section of interfaces called on other units to `out`.
void routes_called(const Index& index, std::optional<std::string_view> unit, std::string& out);
/// Appends the section of files nothing cites and of declared dependencies nothing imports.
void dead_code(const Index& index, std::optional<std::string_view> unit, std::string& out);

/// The Markdown summary of the whole map, or with `unit` the page of the one unit whose id, name
/// or path is `unit`, or whose id ends with ':' and `unit`. A query that names no unit, or several,
/// is an error: "aucune unité ne correspond à « {} »" or "plusieurs unités correspondent à « {} » : {ids}".
Result<std::string> explain(const Graph& graph, std::optional<std::string_view> unit);

}  // namespace tiravelon::explain
