#pragma once
// Where a user's own data lives, and folders made private to that user. A data folder is never
// a shared temporary folder: without a home there is none, and callers then store nothing.

#include <filesystem>
#include <optional>

namespace tiravelon::platform {

/// The user's data home: XDG_DATA_HOME when it is set to an absolute path, else
/// "{home}/.local/share" with the home from HOME (absolute) or the user database; nothing when
/// neither gives a home.
std::optional<std::filesystem::path> user_data_home();

/// Creates `path` and every missing parent, each new folder with mode 0700 (readable by the
/// user alone). True when `path` is a folder afterwards.
bool create_private_dirs(const std::filesystem::path& path);

}  // namespace tiravelon::platform
