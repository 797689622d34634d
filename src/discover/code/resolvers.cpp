// The resolution phases of a scan. Each language's resolution joins the driver by filling its
// slot here; until then its imports stay unresolved.
#include "discover/code/context.hpp"
#include "discover/code/csharp_resolve.hpp"
#include "discover/code/resolve_go.hpp"
#include "discover/code/resolve_java.hpp"
#include "discover/code/resolve_js.hpp"
#include "discover/code/resolve_python.hpp"

namespace tiravelon::code {

const Resolvers& default_resolvers() {
  static const Resolvers RESOLVERS{
      .module = resolve_module,
      .python = resolve_py,
      .csharp = csharp_imports,
      .java = resolve_java,
      .go = resolve_go,
  };
  return RESOLVERS;
}

}  // namespace tiravelon::code
