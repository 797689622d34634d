#pragma once
// Opening a web address in the user's browser: the program named by TIRAVELON_BROWSER when it
// is set, else xdg-open. The program is started directly, without a shell, with the address as
// its single argument, so no character of the address is ever read as shell syntax.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace tiravelon::platform {

/// The argument vector that opens `url`: the browser program, then the address.
std::vector<std::string> browser_command(std::string_view url);

/// Starts `argv` (looked up on PATH) detached: in a session of its own, so that the terminal's
/// interrupt and hang-up do not reach it, standard input from /dev/null, reaped on a background thread,
/// never waited for. Fails when the program cannot be started.
Result<void> spawn_detached(const std::vector<std::string>& argv);

/// The file that running `name` starts: `name` itself when it holds a "/", else the first
/// executable regular file of that name in the folders of PATH; nothing when there is none.
std::optional<std::filesystem::path> find_program(std::string_view name);

/// Opens `url` in the browser (`browser_command`, `spawn_detached`).
Result<void> open_browser(std::string_view url);

}  // namespace tiravelon::platform
