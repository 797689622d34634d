// The benchmark's own inputs as a corpus author may leave them; the first byte picks the file
// (its value modulo 3): 0 a baseline, 1 a corpus list, 2 a file of annotation lines. A baseline
// that reads must write back to a text that reads again and writes the same bytes.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "bench/bench.hpp"
#include "input.hpp"

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  using namespace tiravelon;
  if (size == 0) return 0;
  const auto text = fuzz::text_of(data + 1, size - 1);
  switch (data[0] % 3) {
    case 1:
      (void)bench::parse_sources(text);
      return 0;
    case 2: {
      // The annotations are read by path, as a corpus folder holds them.
      const std::filesystem::path file = fuzz::scratch_dir() / "annotations.jsonl";
      {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
        fuzz::check(static_cast<bool>(out.flush()), "the annotations were not written");
      }
      (void)bench::load_annotations(file);
      return 0;
    }
    default:
      break;
  }
  const auto results = bench::read_baseline(text);
  if (!results) return 0;
  const std::string written = bench::write_baseline(*results);
  const auto again = bench::read_baseline(written);
  fuzz::check(again.has_value(), "a written baseline does not read back");
  fuzz::check(bench::write_baseline(*again) == written, "a baseline read back writes different bytes");
  return 0;
}
