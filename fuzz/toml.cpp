// TOML documents as the manifest readers take them: the parse, then the byte offset of every key
// and value that the readers turn into positions.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "discover/manifests/toml_text.hpp"
#include "input.hpp"

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  using namespace tiravelon::manifests;
  const auto text = tiravelon::fuzz::text_of(data, size);
  const auto root = parse_toml(text);
  if (!root) return 0;
  const TomlText offsets(text);
  auto check_at = [&](const toml::source_region& region) {
    tiravelon::fuzz::check(offsets.offset(region.begin) <= text.size(), "offset past the text");
    tiravelon::fuzz::check(offsets.inner_offset(region.begin) <= text.size(), "offset past the text");
  };
  // A work list rather than recursion: documents nest as deep as their keys are dotted.
  std::vector<const toml::node*> work = {&*root};
  while (!work.empty()) {
    const toml::node* node = work.back();
    work.pop_back();
    check_at(node->source());
    if (const toml::table* table = node->as_table()) {
      for (const auto& [key, value] : *table) {
        check_at(key.source());
        work.push_back(&value);
      }
    } else if (const toml::array* array = node->as_array()) {
      for (const toml::node& item : *array) work.push_back(&item);
    }
  }
  return 0;
}
