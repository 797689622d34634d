#pragma once
// What import resolution hands back to the scan: resolved imports with their rule ids and
// positions, and per-file maps (package names, languages, smells, flows).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discover/code/lang.hpp"
#include "discover/smells/smell.hpp"

namespace tiravelon::flows {
struct Found;  // the flow record of one file, defined by the flow detection
}

namespace tiravelon::code {

/// One resolved import; plain copyable data.
struct Import {
  std::optional<size_t> evidence_file;  ///< the file citing the evidence; none: the importer
  size_t from = 0;                      ///< importing file index
  size_t to = 0;                        ///< imported file index, never `from`
  std::optional<std::string_view> rule; ///< static rule id; none for a plain relative import
  uint32_t line = 0;                    ///< 1-based
  uint32_t column = 0;                  ///< 1-based, in characters
  friend bool operator==(const Import&, const Import&) = default;
};

/// The result of one `extract_with` call, owned by the caller.
struct Output {
  /// Resolved imports, in the order the phases appended them.
  std::vector<Import> imports;
  /// Per importing file: the packages or modules it imports that name no file of the target
  /// (and, for JavaScript, every npm package it names).
  std::map<size_t, std::set<std::string>> externals;
  /// The language of every file of the language list, parsed or found in the cache.
  std::map<size_t, Lang> langs;
  /// (repository index, name) of JavaScript-family specifiers that resolved to no file.
  std::set<std::pair<uint64_t, std::string>> imported_names;
  /// Per file, its non-empty smell list.
  std::map<size_t, std::vector<smells::Smell>> smells;
  /// Per file, its cross-service flows.
  std::map<size_t, std::shared_ptr<const flows::Found>> flows;
  /// The files whose parse ran past its work budget and so gave no facts, ascending.
  std::vector<size_t> over_budget;
};

}  // namespace tiravelon::code
