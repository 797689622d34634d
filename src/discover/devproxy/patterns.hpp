#pragma once
// The fixed patterns of the development-proxy readers. Private to the area.

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "core/regex.hpp"

namespace tiravelon::devproxy {

/// Names of the fixed patterns, in the order of `PATTERNS`.
enum class Pattern : size_t {
  key,
  context,
  target_ident,
  target_short,
  local_url,
  proxy_open,
  proxy_value,
  cra,
  dev_port,
  listen,
};

/// Every fixed pattern of the area, compiled together on first use.
inline constexpr std::string_view PATTERNS[] = {
    // A quoted table key starting with "/" or "^/", then a colon; group 1 the key.
    R"~(["'](\^?/[^"'\s]*)["']\s*:)~",
    // A context property: an array (group 1, inside the brackets) or one quoted path (group 2).
    R"~(context\s*:\s*\[([^\]]*)\]|context\s*:\s*["'](/[^"']*)["'])~",
    // A target property whose value is a bare identifier (group 1).
    R"~(target\s*:\s*([A-Za-z_$][\w$]*)\s*[,}\n])~",
    // The shorthand property target.
    R"~([{,]\s*target\s*[,}\n])~",
    // A local web address with an explicit port (group 1).
    R"~(https?://(?:localhost|127\.0\.0\.1|0\.0\.0\.0|\[::1\]):(\d{2,5})\b)~",
    // A proxy property opening a table or a string; group 1 its first character.
    R"~((?:^|[^\w$])["']?proxy["']?\s*:\s*([\[{"']))~",
    // A proxy property holding an identifier (group 1), maybe called with arguments (group 2,
    // inside it group 3).
    R"~((?:^|[^\w$])proxy\s*:\s*([A-Za-z_$][\w$]*)\s*(\(([^()]*)\))?)~",
    // The string value of a package.json "proxy" key (group 1).
    R"~("proxy"\s*:\s*"([^"]+)")~",
    // The port of a Workers development table: TOML [dev] (group 1) or JSON "dev" (group 2).
    R"~((?s)\[dev\][^\[]*?\bport\s*=\s*(\d{2,5})|"dev"\s*:\s*\{[^}]*"port"\s*:\s*(\d{2,5}))~",
    // Where server code listens: listen(N), a PORT fallback, PORT with a quoted default,
    // server.port lines, run(..., port=N), serve({ port: N }); one group each.
    R"~(\.listen\(\s*(\d{2,5})\b|\bPORT\b[^;\n]{0,80}?(?:\?\?|\|\|)\s*["']?(\d{2,5})\b|\bPORT\b\s*,\s*["'](\d{2,5})["']|(?m)^\s*server\.port\s*[=:]\s*(\d{2,5})\s*$|\b(?:uvicorn\.run|\.run)\([^)\n]*\bport\s*=\s*(\d{2,5})\b|\bserve\(\s*\{[^}]*\bport\s*:\s*(\d{2,5})\b)~",
};

/// The compiled form of fixed pattern `p`.
inline const Regex& pattern(Pattern p) { return fixed_pattern<PATTERNS>(static_cast<size_t>(p)); }

/// Whether `text` ends with one of `ends`.
inline bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> ends) {
  for (std::string_view e : ends) {
    if (text.ends_with(e)) return true;
  }
  return false;
}

/// Decimal digits read as a port; nothing above 65535.
inline std::optional<uint16_t> port_number(std::string_view digits) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

}  // namespace tiravelon::devproxy
