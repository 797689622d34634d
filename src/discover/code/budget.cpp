#include "discover/code/budget.hpp"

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

}  // namespace tiravelon::code
