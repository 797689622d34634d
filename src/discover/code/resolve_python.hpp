#pragma once
// Python imports to the modules and packages of the importing file's repository.

#include <cstddef>

#include "discover/code/context.hpp"
#include "discover/code/specs.hpp"

namespace tiravelon::code {

/// Resolves one import of file `file`: one record per module file it loads (rule
/// "python.module-path@1" for an absolute import, none for a relative one), or, for an absolute
/// import that names no file, its top-level module among the file's external names.
void resolve_py(Context& ctx, size_t file, const PyImport& fact);

}  // namespace tiravelon::code
