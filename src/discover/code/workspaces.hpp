#pragma once
// Bare specifiers naming a workspace package of the target, through its "package.json": the
// "exports" map with subpaths, patterns and conditions, or the "types", "typings" and "main"
// fields.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discover/code/context.hpp"
#include "discover/code/package_json.hpp"
#include "discover/code/tsconfig.hpp"

namespace tiravelon::code {

/// What the workspace stage found for one specifier.
struct WorkspaceResult {
  bool named = false;           ///< some workspace carries the package name; the outcome is final
  std::optional<size_t> file;   ///< the target, when one was found
};

/// Resolves cut specifier `spec` of package `package` imported by file `file`; `config` is the
/// applying tsconfig (its custom conditions and resolution mode), or null.
WorkspaceResult workspace_package(const Context& ctx, std::string_view spec, std::string_view package,
                                  size_t file, const TsConfig* config);

/// The entry of a subpath exports map that subpath `key` (".", "./x") selects: the entry of
/// that exact key, else the matching '*' pattern with the longest prefix (the later on equal
/// prefixes), with the text the '*' captured.
std::optional<std::pair<const Exports*, std::string>> subpath_target(
    const std::vector<std::pair<std::string, Exports>>& entries, std::string_view key);

}  // namespace tiravelon::code
