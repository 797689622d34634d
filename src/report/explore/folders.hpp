#pragma once
// Where a repository of the map lies below a folder: the map's "path" attribute, trusted only
// when it stays inside. Private to this folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/graph.hpp"

namespace tiravelon::explore::folders {

/// The repository node's "path" attribute, or "." when it is missing or not a text.
std::string repo_path(const Node& repo);

/// `base` joined with the '/'-separated relative path `rel` ("." and empty steps add nothing),
/// or nothing when `rel` could lead elsewhere: an absolute path, or one with a ".." step.
std::optional<std::filesystem::path> inside(const std::filesystem::path& base, std::string_view rel);

}  // namespace tiravelon::explore::folders
