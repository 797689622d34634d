#pragma once
// Child processes started from an argument vector, never through a shell: no argument is ever
// re-read as a command line, so a file name or a revision cannot turn into a command or an
// option of another program. The child reads end of file at once on its standard input and
// its standard error goes nowhere.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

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

}  // namespace tiravelon::platform
