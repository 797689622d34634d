// One source file read as the front view reads a router file, then turned into its screens: the
// first byte picks the file's name (bits 0-2, modulo 5: its extension picks the grammar, and a
// .vue or .svelte file is cut to its script blocks) and, with bit 3, names a router package on a
// first line of its own; the rest is the text, kept only when it is UTF-8, as the view reads
// files. Every route must lie on a line of the file and come after the route it is nested in; a
// file whose parse was given up past its budget gives no route.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/unicode.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/front.hpp"
#include "input.hpp"
#include "report/front/front.hpp"

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  using namespace tiravelon;
  if (size == 0) return 0;
  static constexpr const char* NAMES[] = {"src/router.ts", "src/App.tsx", "src/router.js", "src/App.vue",
                                          "src/App.svelte"};
  const std::string path = NAMES[(data[0] & 7) % 5];
  std::string text((data[0] & 8) != 0 ? "import { createRouter } from 'vue-router'\n" : "");
  text.append(fuzz::text_of(data + 1, size - 1));
  if (!unicode::is_valid_utf8(text)) return 0;

  const endpoints::Input inputs[] = {{path, text}};
  std::vector<size_t> given_up;
  const std::vector<front::Route> found = front::routes(inputs, &given_up);
  fuzz::check(given_up.empty() || given_up == std::vector<size_t>{0}, "a file given up that was not read");
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  for (size_t i = 0; i < found.size(); ++i) {
    const front::Route& r = found[i];
    fuzz::check(r.file == 0 && r.line >= 1 && r.line <= lines, "a route outside the file");
    fuzz::check(!r.parent || *r.parent < i, "a route before the route it is nested in");
    fuzz::check(given_up.empty() || r.rule == "front.route-file@1", "a route of a file given up");
  }

  const front::SourceFile files[] = {{path, text}};
  const front::IndexSet imports[1];
  const front::Screens screens =
      front::build_screens(found, files, imports, [](size_t, uint32_t) { return std::optional<size_t>(); });
  fuzz::check(screens.screens.size() == screens.screen_roots.size() && screens.screens.size() == screens.reach.size(),
              "screens without their roots or reach");
  return 0;
}
