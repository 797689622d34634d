#pragma once
// The program's entry: language from the environment, the command line parsed, exactly one
// subcommand run, its outcome turned into the exit code.

#include <span>
#include <string>
#include <string_view>

#include "surface/cli/grammar.hpp"
#include "surface/cli/output.hpp"
#include "core/error.hpp"

namespace tiravelon::cli {

/// The chained form of an error: the top message, then, when it has causes, a blank line,
/// "Caused by:" and each cause (indented by four blanks when alone, numbered from 0 otherwise).
std::string chained(const Error& error);

/// Runs the subcommand that `cli` names.
Result<void> dispatch(const Cli& cli, const Streams& streams);

/// Process-wide preparation, once before anything else: a write to a closed pipe becomes an
/// error value, and the interface language is taken from the environment.
void start_up();

/// Parses `args` (program name first), runs the subcommand and returns the exit code: 0 on
/// success, help or version; 1 when the subcommand failed ("Error: " and the chained error on
/// `err`, nothing for `silent_failure`) or the help or version text could not be written; 2 for
/// a wrong or empty command line; 128 + the signal's number for a comparison or a server stopped
/// by a signal. A reader of `out` that went away ends the command quietly with the status it
/// would have had.
int run(std::span<const std::string> args, const Streams& streams = {});

/// `start_up`, then `run` over the process arguments.
int run(int argc, char** argv);

}  // namespace tiravelon::cli
