#pragma once
// Joining a folder and a relative reference read from a file, without touching the disk.

#include <optional>
#include <string>
#include <string_view>

namespace tiravelon::discover {

/// `base` joined with the relative `reference` ('/' separators only; '.' and empty segments
/// skipped, ".." popping); nothing when ".." climbs above the start of `base`.
std::optional<std::string> normalize(std::string_view base, std::string_view reference);

}  // namespace tiravelon::discover
