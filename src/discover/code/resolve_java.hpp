#pragma once
// Java imports and type names to the files of the target that declare them: single-type
// imports, names of the same package, and names of packages imported on demand.

#include "discover/code/context.hpp"

namespace tiravelon::code {

/// The Java phase over every Java file of the scan, in file order: single-type imports
/// ("java.package-type@1", or the package among the external names when no file declares it),
/// then used names of the same package ("java.same-package@1") or of one on-demand import
/// ("java.on-demand-import@1"). An ambiguous name links nowhere.
void resolve_java(Context& ctx);

}  // namespace tiravelon::code
