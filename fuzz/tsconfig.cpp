// TypeScript and JavaScript project configurations (JSON with comments and trailing commas) and
// their "extends" chains. NUL bytes cut the input into the texts of up to four files of one
// repository, and the configuration that applies to a source folder below them is looked up.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "discover/code/context.hpp"
#include "discover/code/tsconfig.hpp"
#include "input.hpp"

namespace {

constexpr std::array<std::string_view, 4> PATHS = {
    "app/tsconfig.json", "app/tsconfig.base.json", "tsconfig.json", "app/src/jsconfig.json"};

}  // namespace

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  using namespace tiravelon::code;
  std::string_view rest = tiravelon::fuzz::text_of(data, size);
  std::vector<Input> files;
  for (std::string_view path : PATHS) {
    auto [text, after] = tiravelon::fuzz::split_at_nul(rest);
    Input file;
    file.path = path;
    file.text = text;
    files.push_back(file);
    rest = after;
    if (rest.empty()) break;
  }
  const PathIndex paths(files);
  TsConfigs configs;
  (void)configs.for_file(0, "app/src/lib", paths, files);
  return 0;
}
