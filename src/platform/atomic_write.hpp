#pragma once
// The pieces of safe writing that `replace_file` (system.hpp) leaves to its callers: refusing a
// folder that is a symbolic link, and creating a file only where no name exists yet. Neither
// follows a link, so a checkout cannot steer a write outside itself with a planted link.

#include <filesystem>
#include <string_view>

#include "core/error.hpp"

namespace tiravelon::platform {

/// Fails with "refus d'écrire à travers un lien symbolique : {path}" when `path` itself is a
/// symbolic link (dangling or not); succeeds when it is anything else or absent.
Result<void> refuse_link(const std::filesystem::path& path);

/// Creates the file `path` holding `bytes`, only when no entry of that name exists (a link, even
/// dangling, counts as one and is never followed). Returns false, writing nothing, when one
/// exists. A failed write removes the new file again; the error carries the system's message.
Result<bool> create_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tiravelon::platform
