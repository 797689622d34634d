#pragma once
// Triage decisions on findings, kept per target in <target>/.tiravelon/triage.json beside the
// map, so that they survive rescans and can be committed with the code.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tiravelon::serve {

/// Exactly what the ignore file beside the decisions holds: everything in the folder but the
/// decisions and the ignore file itself stays out of version control.
inline constexpr std::string_view TRIAGE_IGNORE = "*\n!triage.json\n!.gitignore\n";

/// The decisions file of `target`.
std::filesystem::path triage_file(const std::filesystem::path& target);

/// The text of the decisions file, "{}" when it cannot be read.
std::string read_triage(const std::filesystem::path& target);

/// Merges the batch `body` (a JSON object of finding key to "a-corriger", "accepte",
/// "faux-positif", or "" to withdraw) into the decisions file. Nothing is written when the batch
/// does not read or holds another value ("décision inconnue"). Saves of one target are
/// serialised, and the file is replaced whole through a temporary file and a rename, so
/// concurrent batches lose no decision and a reader never sees half a file.
Result<void> save_triage(const std::filesystem::path& target, std::string_view body);

}  // namespace tiravelon::serve
