#pragma once
// The single entry of import resolution: every walked file of a scan in, its resolved imports and
// per-file facts out.

#include <span>

#include "discover/code/context.hpp"
#include "discover/code/input.hpp"
#include "discover/code/output.hpp"
#include "discover/code/parse.hpp"

namespace tiravelon::code {

/// How `extract_with` runs; the defaults are those of a scan.
struct Options {
  unsigned processors = 0;               ///< 0: as the operating system reports
  ParseCache* cache = nullptr;           ///< null: the process cache
  const Analysers* analysers = nullptr;  ///< null: `default_analysers()`
  const Resolvers* resolvers = nullptr;  ///< null: `default_resolvers()`
  const Indexes* indexes = nullptr;      ///< the indexes of the inputs, made beforehand; null: made here
  /// Whether the resolution keeps what it found for the next one, which reuses it where its
  /// inputs did not change (a process that rescans after every edit); the result is the same.
  bool reuse = false;
};

/// Parses every input once (on worker threads, behind the process cache), resolves the imports
/// of each language to files of the target and gathers the per-file results. Never fails: under
/// cancellation it still returns, the files it skipped having no facts. With TIRAVELON_TIMING set
/// it prints three timing lines on standard error.
Output extract_with(std::span<const Input> inputs, std::span<const Workspace> workspaces,
                    const Hooks& hooks);
/// `extract_with` with explicit options.
Output extract_with(std::span<const Input> inputs, std::span<const Workspace> workspaces,
                    const Hooks& hooks, const Options& options);

/// The steps of `extract_with` after the parse: resolves the imports of `parsed`, the parse of
/// `inputs`, and gathers the per-file results, on `options.processors` threads. A caller that
/// starts the parse early (while other work runs) hands it over here, and may make the indexes
/// meanwhile; `options.cache` and `options.analysers` are not read.
Output resolve_parsed(std::span<const Input> inputs, std::span<const Workspace> workspaces, Parsed parsed,
                      const Options& options);

}  // namespace tiravelon::code
