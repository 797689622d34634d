#pragma once
// Router mount prefixes: the full path prefixes under which the router objects of JavaScript and
// TypeScript servers are served, following use and route calls across files (through imports)
// and through chains of routers.

#include <cstddef>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "discover/endpoints/endpoints.hpp"

namespace tiravelon::mounts {

/// One file that may mount routers.
struct Source {
  std::string_view path;  ///< repository-relative, '/' separators, case unchanged
  std::string_view text;  ///< comments blanked
  size_t index = 0;       ///< file index
};

/// Full prefixes ("/api/orders"; the root is the empty text), at most 8 per router.
using Prefixes = std::set<std::string>;

/// Where the routers of the scanned files are mounted.
struct Result {
  /// File index to the router variables that the same file mounts by name.
  std::map<size_t, std::set<std::string>> router_names;
  /// (file index, router name listed in `router_names`) to that router's prefixes.
  std::map<std::pair<size_t, std::string>, Prefixes> router_prefixes;
  /// File index to the prefixes of every other router object of a file that another file mounts.
  std::map<size_t, Prefixes> file_prefixes;
};

/// The mount prefixes of the routers declared in `sources` (in the caller's order), with the
/// imports of `context` leading from a mounting file to the mounted one. Pure; never fails.
Result compute(std::span<const Source> sources, const endpoints::MountContext& context);

}  // namespace tiravelon::mounts
