#pragma once
// A cheap pre-scan of TOML text for the shapes that make the TOML reader recurse once per level
// (it is a library we do not own, and recursion is how it reads): dotted keys and table headers
// of many parts, and arrays and inline tables nested in each other. A text past any limit is
// refused before the reader sees it, and is then read as malformed TOML. The limits sit far above
// any hand-written or generated manifest (real files stay under ten levels).

#include <cstddef>
#include <string_view>

namespace tiravelon::manifests {

/// Most parts in one dotted key or one table header ("a.b.c" has three).
inline constexpr size_t TOML_MAX_KEY_PARTS = 256;
/// Most arrays and inline tables open at once.
inline constexpr size_t TOML_MAX_NESTING = 256;
/// Most levels of tables and arrays a value may sit under: the parts of its table header, plus
/// the parts of each key on the way down and one per array or inline table entered.
inline constexpr size_t TOML_MAX_DEPTH = 1024;

/// Whether `text` stays within the three limits above. Strings and comments are skipped as TOML
/// spells them; anything else that is no valid TOML passes (the reader refuses it on its own).
/// Linear in the text, no allocation, no recursion.
bool toml_within_limits(std::string_view text);

}  // namespace tiravelon::manifests
