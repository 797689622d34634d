// YAML configuration files: the event parser and the tree builder over it, and the line reader
// of top-level values.

#include <cstddef>
#include <cstdint>

#include "discover/yaml/yaml.hpp"
#include "input.hpp"

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  const auto text = tiravelon::fuzz::text_of(data, size);
  (void)tiravelon::yaml::parse(text);
  (void)tiravelon::yaml::top_value(text, "name");
  return 0;
}
