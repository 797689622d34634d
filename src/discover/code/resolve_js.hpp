#pragma once
// Module specifiers of JavaScript-family and markup files to files of the target: relative and
// rooted paths by file probing, bare specifiers through aliases, workspace packages and
// tsconfig paths; package names and unresolved names noted for the scan.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "discover/code/context.hpp"
#include "discover/code/specs.hpp"
#include "discover/code/tsconfig.hpp"

namespace tiravelon::code {

/// The file that an import of `path` (with or without extension) designates in repository
/// `repo`: the path itself, with one of the known extensions, a TypeScript source in place of
/// a JavaScript name, or the folder's index file.
std::optional<size_t> find_js(const PathIndex& paths, uint64_t repo, std::string_view path);

/// The npm package a bare specifier names ("react", "@a/b"); nothing for relative, rooted,
/// scheme (':'), '#' and malformed scoped specifiers.
std::optional<std::string> npm_package(std::string_view text);

/// Resolves one specifier of file `file`: at most one import record, the package name among the
/// file's external names, and the bare name of an unresolved specifier among the imported
/// names. `tsconfigs` is the scan's configuration memo.
void resolve_module(Context& ctx, TsConfigs& tsconfigs, size_t file, const Module& fact);
/// `resolve_module` with the memo of `ctx`, made on first use.
void resolve_module(Context& ctx, size_t file, const Module& fact);

}  // namespace tiravelon::code
