#pragma once
// `scan`: scans the target and writes its map, then one summary line on standard error.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "surface/cli/grammar.hpp"
#include "surface/cli/output.hpp"
#include "core/error.hpp"
#include "discover/scan.hpp"
#include "platform/atomic_write.hpp"

namespace tiravelon::cli {

/// The map file of a target when no output is named: `<target>/.tiravelon/graph.json`.
std::filesystem::path default_map_file(const std::filesystem::path& target);

/// The summary line, with its line end; `suffix` is " → <destination>" or empty.
std::string summary_line(const discover::ScanStats& stats, uint64_t ms, std::string_view suffix);

/// Writes the text that `json` makes to the file `dest`: its folder is created when missing; a folder named
/// ".tiravelon" must not be a symbolic link, gets a ".gitignore" holding "*" when it has none,
/// and loses the temporary files that killed writers of `dest` left in it; the file is replaced
/// whole through a fresh temporary file and a rename, never through a link. A pipe or device at
/// `dest` is written into or refused as `special` says. Errors: "impossible de créer {folder}"
/// or "impossible d'écrire {dest}", each with the system's message or the refusal as cause.
Result<void> write_map(const std::filesystem::path& dest, const platform::Pieces& json,
                       platform::SpecialTarget special = platform::SpecialTarget::write_into);
/// The same with the whole text at hand.
Result<void> write_map(const std::filesystem::path& dest, std::string_view json,
                       platform::SpecialTarget special = platform::SpecialTarget::write_into);

/// Runs `scan`: the map goes to the default file, to `output`, or to `streams.out` for "-".
Result<void> scan(const Scan& command, const Streams& streams);

}  // namespace tiravelon::cli
