#pragma once
// How the interactive surfaces name a folder to the user: its display name and its plain text.

#include <filesystem>
#include <string>

namespace tiravelon::app {

/// The folder's last component as text (invalid sequences replaced); the whole path's text when
/// it has no last component (a root). Never fails.
std::string display_name(const std::filesystem::path& path);

/// The path as text (invalid sequences replaced), without a Windows verbatim prefix ("\\?\")
/// unless a UNC path follows it. Never fails.
std::string plain(const std::filesystem::path& path);

}  // namespace tiravelon::app
