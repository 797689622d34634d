#pragma once
// Smells of the single parse turned into the map's findings: one finding per smell, on the file's
// node, with its message in the scan's language and its position as evidence.

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "discover/smells/smell.hpp"

namespace tiravelon::discover {

/// What a finding needs of one file record; views borrowed for one call.
struct FindingFile {
  std::string_view repo;                   ///< name of the file's repository
  std::optional<std::string_view> commit;  ///< that repository's commit, when known
  std::string_view path;                   ///< repository-relative path
  std::string_view hash;                   ///< content hash
};

/// The French templates of every smell message, in the order English translation tries them.
std::span<const std::string_view> smell_templates();

/// One finding per smell, files in ascending index and each file's smells in order. `files` is
/// indexed by the file indices of `smells`; an index outside it stops the program.
std::vector<Finding> findings(std::span<const FindingFile> files,
                              const std::map<size_t, std::vector<smells::Smell>>& smells);

}  // namespace tiravelon::discover
