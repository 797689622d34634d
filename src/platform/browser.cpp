/*
 * Turns an address into a two-element argument vector and starts it as a detached process.
 */
#include "platform/browser.hpp"

#include <cstdlib>

#include "platform/process.hpp"

namespace tiravelon::platform {

std::vector<std::string> browser_command(std::string_view url) {
  const char* chosen = std::getenv("TIRAVELON_BROWSER");
  // A variable set but empty counts as unset, giving xdg-open.
  std::string program = chosen != nullptr && *chosen != '\0' ? chosen : "xdg-open";
  return {std::move(program), std::string(url)};
}

Result<void> open_browser(std::string_view url) { return spawn_detached(browser_command(url)); }

}  // namespace tiravelon::platform
