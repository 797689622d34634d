#include "discover/code/budget.hpp"

#include <fmt/format.h>

namespace tiravelon::code {

syntax::Budget parse_budget(size_t bytes) {
  const uint64_t n = bytes;
  return syntax::Budget{
      .checks = PARSE_CHECKS_BASE + PARSE_CHECKS_PER_BYTE * n,
      .allocated = PARSE_ALLOCATED_BASE + PARSE_ALLOCATED_PER_BYTE * n,
      .reads = PARSE_READS_BASE + n / PARSE_BYTES_PER_READ,
      .steps = PARSE_STEPS_BASE,
      .steps_per_byte = PARSE_STEPS_PER_BYTE,
  };
}

std::string over_budget_note(std::string_view path) {
  return fmt::format("tiravelon: ignoré : {}: analyse syntaxique abandonnée au-delà de son budget de travail\n", path);
}

}  // namespace tiravelon::code
