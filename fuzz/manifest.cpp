// One package manifest: the input is read as the file MANIFEST_FILE names, through the same entry
// that a scan uses. Every reported position must lie on a line of the text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "discover/manifests/manifest.hpp"
#include "input.hpp"

namespace {

void check_positions(const std::vector<tiravelon::manifests::Dep>& deps, size_t lines) {
  for (const auto& dep : deps) {
    tiravelon::fuzz::check(dep.line >= 1 && dep.line <= lines, "dependency line outside the text");
    tiravelon::fuzz::check(dep.column >= 1, "dependency column before the line");
  }
}

}  // namespace

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  const std::string_view text = tiravelon::fuzz::text_of(data, size);
  const auto manifest = tiravelon::manifests::parse(MANIFEST_FILE, text);
  if (!manifest) return 0;
  const size_t lines = 1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  check_positions(manifest->deps, lines);
  check_positions(manifest->references, lines);
  check_positions(manifest->assemblies, lines);
  return 0;
}
