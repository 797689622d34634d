#pragma once
// Names that front-end projects import files through: the SvelteKit "$lib" alias, the aliases
// and module folders of a webpack configuration, and tsconfig "paths" and "baseUrl". Each stage
// reads configuration texts already in memory and gives a file of the importer's repository.

#include <cstddef>
#include <optional>
#include <string_view>

#include "discover/code/context.hpp"
#include "discover/code/tsconfig.hpp"

namespace tiravelon::code {

/// `spec` ("$lib" or "$lib/…") below "src/lib" of the nearest SvelteKit configuration's folder;
/// nothing when there is no configuration or it customises the library folder.
std::optional<size_t> sveltekit_lib(const Context& ctx, std::string_view spec, size_t file);

/// `spec` through the first matching entry of the alias object of the nearest webpack
/// configuration, or, when no entry matches, through its module folders.
std::optional<size_t> webpack_alias(const Context& ctx, std::string_view spec, size_t file);

/// `spec` through the "paths" patterns of `config`, then against its base folder when it has a
/// "baseUrl"; nothing without a configuration.
std::optional<size_t> tsconfig_paths(const PathIndex& paths, std::string_view spec,
                                     const TsConfig* config, uint64_t repo);

}  // namespace tiravelon::code
