// The local ports that back-end files listen on: the development table of a Workers
// configuration, and the common forms of server code and Spring application properties.
#include <algorithm>
#include <set>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/devproxy/devproxy.hpp"
#include "discover/devproxy/patterns.hpp"
#include "discover/literals.hpp"

namespace tiravelon::devproxy {

namespace {

// The Workers development server's port when its configuration names none.
constexpr uint16_t WORKERS_DEFAULT_PORT = 8787;
constexpr size_t MAX_STARTS = 256;
constexpr size_t MAX_FORM = 64 * 1024;

// The line starts in the run of white space that ends at `end`: where "^\s*" may begin.
std::vector<size_t> line_starts_before(std::string_view text, size_t end) {
  std::vector<size_t> out;
  size_t pos = end;
  while (true) {
    if (pos == 0 || text[pos - 1] == '\n') out.push_back(pos);
    if (pos == 0) break;
    size_t start = pos - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t next = start;
    if (!unicode::is_white_space(unicode::decode(text, next))) break;
    pos = start;
  }
  return out;
}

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
  // Every match starts at one of these words (or at the start of a line before "server.port",
  // or at "uvicorn" before ".run("); the pattern is tried at those places only, so that the few
  // files naming them are not searched whole.
  static const discover::Literals WORDS({".listen(", "PORT", "server.port", ".run(", "serve("});
  std::vector<size_t> starts;
  auto word_byte = [&](size_t i) {
    char c = text[i];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  WORDS.each(text, [&](size_t word, size_t at) {
    // PORT stands alone (IMPORT, EXPORT and PORTS are other words).
    if (word == 1 && ((at > 0 && word_byte(at - 1)) || (at + 4 < text.size() && word_byte(at + 4)))) return true;
    starts.push_back(at);
    if (word == 3 && at >= 7 && text.substr(at - 7, 7) == "uvicorn") starts.push_back(at - 7);
    if (word == 2) {
      for (size_t line : line_starts_before(text, at)) starts.push_back(line);
    }
    return true;
  });
  if (starts.empty()) return out;
  std::sort(starts.begin(), starts.end());
  // Server code names its port a few times; a text naming these words more often than this is
  // read no further, so that it cannot cost its size squared.
  if (starts.size() > MAX_STARTS) starts.resize(MAX_STARTS);
  std::set<uint16_t> seen;
  size_t done = 0;  // matches do not overlap
  for (size_t start : starts) {
    if (start < done) continue;
    // No form is longer than a window of text after its start.
    auto m = pattern(Pattern::listen).match_at(text.substr(0, std::min(text.size(), start + MAX_FORM)), start);
    if (!m) continue;
    done = std::max(m->end(), start + 1);
    for (size_t g = 1; g < m->size(); ++g) {
      if (!m->has(g)) continue;
      auto port = port_number(m->group(g));
      if (port && seen.insert(*port).second) out.emplace_back(*port, m->span(g).first);
      break;
    }
  }
  return out;
}

}  // namespace tiravelon::devproxy
