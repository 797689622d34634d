// Map files as another tool or an older run may have left them. A map that reads must write
// back, in either layout, to a text that reads again and writes the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/graph.hpp"
#include "core/map_file.hpp"
#include "input.hpp"

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  using namespace tiravelon;
  const auto graph = read_graph(fuzz::text_of(data, size));
  if (!graph) return 0;
  for (const std::string& written : {graph->to_json(), graph->to_compact_json()}) {
    const auto again = read_graph(written);
    fuzz::check(again.has_value(), "a written map does not read back");
    const std::string rewritten = written.ends_with('\n') ? again->to_json() : again->to_compact_json();
    fuzz::check(rewritten == written, "a map read back writes different bytes");
  }
  return 0;
}
