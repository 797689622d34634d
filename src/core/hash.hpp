#pragma once
// BLAKE3 digests in the lower-case hexadecimal form the map uses.

#include <string>
#include <string_view>

#include <blake3.h>

namespace tiravelon {

/// BLAKE3 (default mode, 32-byte output) of `bytes` as 64 lower-case hexadecimal digits.
std::string blake3_hex(std::string_view bytes);

/// Incremental BLAKE3 for inputs fed in pieces.
class Blake3 {
 public:
  Blake3();
  void update(std::string_view bytes);
  /// The 64-digit hexadecimal digest of everything fed so far.
  std::string hex() const;

 private:
  blake3_hasher state_;
};

}  // namespace tiravelon
