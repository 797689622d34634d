// The benchmark's own inputs as a corpus author may leave them: a baseline (first byte even) or a
// corpus list (first byte odd). A baseline that reads must write back to a text that reads again
// and writes the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/bench.hpp"
#include "input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tiravelon;
  if (size == 0) return 0;
  const auto text = fuzz::text_of(data + 1, size - 1);
  if (data[0] & 1) {
    (void)bench::parse_sources(text);
    return 0;
  }
  const auto results = bench::read_baseline(text);
  if (!results) return 0;
  const std::string written = bench::write_baseline(*results);
  const auto again = bench::read_baseline(written);
  fuzz::check(again.has_value(), "a written baseline does not read back");
  fuzz::check(bench::write_baseline(*again) == written, "a baseline read back writes different bytes");
  return 0;
}
