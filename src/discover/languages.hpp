#pragma once
// The language of a file, told by its name alone.

#include <optional>
#include <string_view>

namespace tiravelon::discover::languages {

/// One of the thirty-nine language names for `path` ("go", "dockerfile", "yaml", …), or nothing.
std::optional<std::string_view> language_of(std::string_view path);

/// Whether `language` is one of the twenty-one code languages (markup, data and build files are not).
bool is_code_language(std::string_view language);

}  // namespace tiravelon::discover::languages
