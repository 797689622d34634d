#pragma once
// What the fuzz targets share: libFuzzer's bytes as text, inputs that carry several parts, and
// the way a broken invariant stops the run so that libFuzzer keeps the input that broke it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace tiravelon::fuzz {

/// The input bytes as text (any bytes, not necessarily UTF-8).
inline std::string_view text_of(const uint8_t* data, size_t size) {
  return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

/// The text before the first NUL byte, and the rest after it (empty when there is no NUL).
inline std::pair<std::string_view, std::string_view> split_at_nul(std::string_view text) {
  size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return {text, {}};
  return {text.substr(0, nul), text.substr(nul + 1)};
}

/// Aborts with `what` on standard error unless `ok`.
inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

}  // namespace tiravelon::fuzz
