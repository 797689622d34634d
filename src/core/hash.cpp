#include "core/hash.hpp"

namespace tiravelon {

namespace {
std::string to_hex(const uint8_t* bytes, size_t n) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = DIGITS[bytes[i] >> 4];
    out[2 * i + 1] = DIGITS[bytes[i] & 0xF];
  }
  return out;
}

// The library finds out which vector instructions the processor has on its first hash and keeps
// the answer in a plain global, which threads hashing at once would write and read together. One
// hash of nothing under a function-local static does it first: every later hash starts after it.
void detect_cpu_features() {
  blake3_hasher first;
  blake3_hasher_init(&first);
  uint8_t out[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&first, out, BLAKE3_OUT_LEN);
}
}  // namespace

Blake3::Blake3() {
  static const bool detected = (detect_cpu_features(), true);
  (void)detected;
  blake3_hasher_init(&state_);
}

void Blake3::update(std::string_view bytes) { blake3_hasher_update(&state_, bytes.data(), bytes.size()); }

std::string Blake3::hex() const {
  uint8_t out[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&state_, out, BLAKE3_OUT_LEN);
  return to_hex(out, BLAKE3_OUT_LEN);
}

std::string blake3_hex(std::string_view bytes) {
  Blake3 h;
  h.update(bytes);
  return h.hex();
}

}  // namespace tiravelon
