// One source text through comment blanking and the front-end readers that scan raw text: the
// first byte picks the language family of the blanking; the rest is the text.
#include <cstddef>
#include <cstdint>

#include "discover/endpoints/endpoints.hpp"
#include "discover/front/front.hpp"
#include "input.hpp"

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  using namespace tiravelon;
  if (size == 0) return 0;
  const auto family = static_cast<endpoints::Family>(data[0] % 5);
  const auto text = fuzz::text_of(data + 1, size - 1);
  const std::string blanked = endpoints::blank_comments(text, family);
  fuzz::check(blanked.size() == text.size(), "blanking changed the length");
  for (size_t i = 0; i < text.size(); ++i) {
    fuzz::check((text[i] == '\n') == (blanked[i] == '\n'), "blanking moved a line feed");
  }
  for (const front::Decl& d : front::declarations(text)) {
    (void)d;
  }
  (void)front::import_bindings(text);
  (void)front::exports(text);
  const endpoints::Input inputs[] = {{"src/app.ts", text}};
  (void)front::sites(inputs, [](size_t, uint32_t) { return std::optional<size_t>(); });
  return 0;
}
