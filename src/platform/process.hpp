#pragma once
// Child processes started from an argument vector, never through a shell: no argument is ever
// re-read as a command line, so a file name or a revision cannot turn into a command or an
// option of another program. A child reads end of file at once on its standard input and gets
// no descriptor of ours beyond the standard ones; a captured child's standard error goes
// nowhere, a detached child keeps ours.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tiravelon::platform {

/// Most bytes of standard output that `run_capture` keeps unless told otherwise.
inline constexpr size_t DEFAULT_OUTPUT_CAP = 64u << 20;

/// What a finished child left behind.
struct Captured {
  int status = -1;         ///< exit status (0 to 255); -1 when a signal ended the child
  std::string out;         ///< standard output as bytes, at most the cap
  bool truncated = false;  ///< the child wrote more than the cap; it was stopped there
};

/// Starts `argv[0]` (searched on PATH when it holds no '/') with the arguments `argv` in folder
/// `cwd` (the current folder when empty), its standard input reading /dev/null and its standard
/// error discarded, and waits for it to end. Standard output is kept up to `max_output` bytes;
/// a child that writes more is killed and its output marked truncated. Fails only when the
/// program cannot be started (not found, not executable, no such folder).
Result<Captured> run_capture(std::span<const std::string> argv, const std::filesystem::path& cwd = {},
                             size_t max_output = DEFAULT_OUTPUT_CAP);

/// Starts `argv[0]` (searched on PATH when it holds no '/') detached: in a session of its own,
/// so that the terminal's interrupt and hang-up do not reach it, reaped on a background thread,
/// never waited for. Fails when the program cannot be started.
Result<void> spawn_detached(std::span<const std::string> argv);

/// The file that running `name` starts: `name` itself when it holds a "/", else the first
/// executable regular file of that name in the folders of PATH; nothing when there is none.
std::optional<std::filesystem::path> find_program(std::string_view name);

}  // namespace tiravelon::platform
