#pragma once
// Go import paths to the files of the imported package, through the module paths that the
// target's "go.mod" files declare.

#include <optional>
#include <string>
#include <string_view>

#include "discover/code/context.hpp"

namespace tiravelon::code {

/// The Go phase: each import path inside a module of the target links the importing file to
/// every file of the package in the module's matching folder ("go.module-path@1"); any other
/// import path joins the file's external names, whole.
void resolve_go(Context& ctx);

/// The module path a "go.mod" text declares on its first module line, unquoted; nothing
/// without one.
std::optional<std::string> go_module_path(std::string_view text);

}  // namespace tiravelon::code
