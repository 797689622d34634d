// The local ports that back-end files listen on: the development table of a Workers
// configuration, and the common forms of server code and Spring application properties.
#include <set>

#include "core/text.hpp"
#include "discover/devproxy/devproxy.hpp"
#include "discover/devproxy/patterns.hpp"

namespace tiravelon::devproxy {

namespace {

// The Workers development server's port when its configuration names none.
constexpr uint16_t WORKERS_DEFAULT_PORT = 8787;

}  // namespace

std::vector<std::pair<uint16_t, size_t>> listeners(std::string_view path, std::string_view text) {
  std::vector<std::pair<uint16_t, size_t>> out;
  std::string_view name = file_name(path);
  if (name == "wrangler.toml" || name == "wrangler.json" || name == "wrangler.jsonc") {
    auto m = pattern(Pattern::dev_port).find(text);
    if (!m) return {{WORKERS_DEFAULT_PORT, 0}};
    size_t group = m->has(1) ? 1 : 2;
    if (auto port = port_number(m->group(group))) out.emplace_back(*port, m->span(group).first);
    return out;
  }
  const std::string lower = ascii_lower(name);
  if (services::is_test_path(path) || is_dev_config(path) || name.size() < 3) return out;
  for (std::string_view marker : {".test.", ".spec.", "_test.", ".stories."}) {
    if (lower.find(marker) != std::string::npos) return out;
  }
  bool code = ends_with_any(lower, {".js", ".ts", ".mjs", ".mts", ".cjs", ".cts", ".py", ".go", ".rb"});
  bool properties = lower.starts_with("application") && ends_with_any(lower, {".properties", ".yml", ".yaml"});
  if (!code && !properties) return out;
  // Every form holds one of these words; most files hold none and are not searched.
  bool hinted = false;
  for (std::string_view hint : {".listen(", "PORT", "server.port", ".run(", "serve("}) {
    if (text.find(hint) != std::string_view::npos) {
      hinted = true;
      break;
    }
  }
  if (!hinted) return out;
  std::set<uint16_t> seen;
  for (const Match& m : pattern(Pattern::listen).find_all(text)) {
    for (size_t g = 1; g < m.size(); ++g) {
      if (!m.has(g)) continue;
      auto port = port_number(m.group(g));
      if (port && seen.insert(*port).second) out.emplace_back(*port, m.span(g).first);
      break;
    }
  }
  return out;
}

}  // namespace tiravelon::devproxy
