#pragma once
// The two streams a run writes to, and the one-print write that every result goes through.

#include <cstdio>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tiravelon::cli {

/// Where a run writes: results to `out`, its own messages and errors to `err`.
struct Streams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

/// Writes all of `text` to `stream` in one print and flushes it. A failed write is an error
/// carrying the system's message; a pipe whose reader has gone (SIGPIPE being ignored) gives one
/// of kind `output_closed`, on which the command stops and ends quietly, with the status it
/// would have had.
Result<void> print(std::FILE* stream, std::string_view text);

/// `printed`, with a reader gone counted as a whole write: for a command whose exit status is a
/// verdict on what it printed, which goes on to give that verdict.
Result<void> unless_closed(Result<void> printed);

/// The error of a subcommand that has already written its whole result and only needs the exit
/// code 1: it carries no message, and nothing more is printed.
Error silent_failure();

/// The innermost message of `cause` (the system's, or a refusal) with `context` above it.
Error under(std::string context, const Error& cause);

}  // namespace tiravelon::cli
