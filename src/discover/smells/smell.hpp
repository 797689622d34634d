#pragma once
// The one record every smell and anti-pattern rule produces.

#include <cstdint>
#include <string>
#include <string_view>

namespace tiravelon::smells {

/// One anti-pattern found in one source file; the list of a file holds no path.
struct Smell {
  std::string message;    ///< French text with its holes filled; translated only when shown
  std::string_view rule;  ///< rule id, a static text such as "js.empty-catch@1"
  uint32_t line = 0;      ///< 1-based line of the anchor node's first byte
  uint32_t col = 0;       ///< 1-based column of that byte, counted in bytes from the line start
  bool weak = false;      ///< weaker evidence: the finding gets confidence "moyenne"

  friend bool operator==(const Smell&, const Smell&) = default;
};

}  // namespace tiravelon::smells
