#pragma once
// The source language of a scanned file, told by its name.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tiravelon::code {

/// Source language of a file; the byte value is part of the parse-cache key.
enum class Lang : uint8_t {
  typescript = 0,
  tsx = 1,
  javascript = 2,
  python = 3,
  go = 4,
  csharp = 5,
  java = 6,
  markup = 7,  ///< Vue, Svelte, Astro and HTML: scanned as text, never parsed
};

/// Number of `Lang` values.
inline constexpr size_t LANG_COUNT = 8;

/// The language of `path` from its last segment (ASCII letters lowered), or nothing: declaration
/// files (".d.ts", ".d.mts", ".d.cts"), minified scripts (".min.js") and unknown extensions have
/// none.
std::optional<Lang> language_of(std::string_view path);

/// A short lower-case name of the language ("typescript", "markup", …), for messages and tests.
std::string_view lang_name(Lang lang);

}  // namespace tiravelon::code
