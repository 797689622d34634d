#pragma once
// Opening a web address in the user's browser: the program named by TIRAVELON_BROWSER when it
// is set, else xdg-open. The program is started directly, without a shell, with the address as
// its single argument, so no character of the address is ever read as shell syntax.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "platform/process.hpp"

namespace tiravelon::platform {

/// The argument vector that opens `url`: the browser program, then the address.
std::vector<std::string> browser_command(std::string_view url);

/// Opens `url` in the browser (`browser_command`, `spawn_detached`).
Result<void> open_browser(std::string_view url);

}  // namespace tiravelon::platform
