/*
 * Sizes the limits one syntax-tree parse runs under and the memory that the process's parses
 * share.
 */
#include "discover/code/budget.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/system.hpp"

namespace tiravelon::code {

uint64_t parse_memory_bound(uint64_t physical) {
  // Zero must leave before the clamp, which would turn "unknown" into the 64 MiB floor; a machine
  // with 4 GiB gets 1 GiB.
  if (physical == 0) return PARSE_MEMORY_BOUND;
  return std::clamp(physical / PARSE_MEMORY_SHARE, PARSE_MEMORY_FLOOR, PARSE_MEMORY_BOUND);
}

// Never destroyed: a worker of a scan still running at exit may hold a reservation.
Reservations& parse_memory() {
  static Reservations* const MEMORY = new Reservations(parse_memory_bound(platform::physical_memory()));
  return *MEMORY;
}

// A text of 1 MiB may allocate 16 + 384 = 400 MiB and make 1,000 + 65,536 = 66,536 reads.
syntax::Budget parse_budget(size_t bytes) {
  const uint64_t n = bytes;
  return syntax::Budget{
      .checks = PARSE_CHECKS_BASE + PARSE_CHECKS_PER_BYTE * n,
      .allocated = PARSE_ALLOCATED_BASE + PARSE_ALLOCATED_PER_BYTE * n,
      .reads = PARSE_READS_BASE + n / PARSE_BYTES_PER_READ,
      .steps = PARSE_STEPS_BASE,
      .steps_per_byte = PARSE_STEPS_PER_BYTE,
      .memory = &parse_memory(),
  };
}

std::string over_budget_note(std::string_view path) {
  return fmt::format("tiravelon: ignoré : {}: analyse syntaxique abandonnée au-delà de son budget de travail\n", path);
}

}  // namespace tiravelon::code
