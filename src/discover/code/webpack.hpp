#pragma once
// Evaluation of the folder expressions of a webpack configuration (alias values and module
// folders), on the configuration's text alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tiravelon::code {

/// `text` cut at its commas outside brackets (quotes do not protect them); pieces are not
/// trimmed, and a last piece of white space only is left out.
std::vector<std::string_view> split_top(std::string_view text);

/// The repository-relative folder that `expr` names in a webpack configuration of folder
/// `config_dir` whose whole text is `config_text`: `__dirname`, a string literal, a
/// `path.resolve(...)` or `path.join(...)` call, or a constant defined in the same text. Nothing
/// for any other form, a path above the repository's top folder, or past depth 10.
std::optional<std::string> webpack_path(std::string_view expr, std::string_view config_text,
                                        std::string_view config_dir, uint8_t depth = 0);

}  // namespace tiravelon::code
