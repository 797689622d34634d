#pragma once
// Opening a file of a repository in the user's editor at a line and column: the command line of
// TIRAVELON_EDITOR when it is set, else the first known editor that starts. Every editor is
// started from an argument vector, detached, never through a shell.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tiravelon::serve {

/// Known editors, tried in this order.
inline constexpr std::string_view KNOWN_EDITORS[] = {"code", "cursor", "windsurf", "zed",    "idea",
                                                      "rider", "goland", "pycharm",  "webstorm"};

/// The argument vectors to try, in order, for `file` at `line` and `column`: the words of
/// `editor` (the TIRAVELON_EDITOR template, "{file}", "{line}" and "{column}" replaced in each
/// word) alone when it has a word, else one vector per known editor.
std::vector<std::vector<std::string>> editor_commands(const std::optional<std::string>& editor, std::string_view file,
                                                      uint64_t line, uint64_t column);

/// Starts the first of `editor_commands` (with TIRAVELON_EDITOR) that starts; true when one did.
bool open_in_editor(const std::filesystem::path& file, uint64_t line, uint64_t column);

}  // namespace tiravelon::serve
