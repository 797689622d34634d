// One source file through the single parse and every analyser that shares its tree, as the
// parse phase runs it on a worker. The first byte picks the language; the rest is the text.

#include <cstddef>
#include <cstdint>

#include "discover/code/lang.hpp"
#include "discover/code/specs.hpp"
#include "input.hpp"

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  using namespace tiravelon::code;
  if (size == 0) return 0;
  // Parsers live on, as they do on a parse worker.
  static ParserPool pool;
  const auto lang = static_cast<Lang>(data[0] % LANG_COUNT);
  const auto text = tiravelon::fuzz::text_of(data + 1, size - 1);
  for (const Spec& spec : specs_of(pool, text, lang)) {
    tiravelon::fuzz::check(position_key(spec) <= text.size(), "fact offset past the text");
  }
  return 0;
}
