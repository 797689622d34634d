// The resolution phases of a scan. Each language's resolution joins the driver by filling its
// slot here; until then its imports stay unresolved.
#include "discover/code/context.hpp"

namespace tiravelon::code {

const Resolvers& default_resolvers() {
  static const Resolvers RESOLVERS{
      .module = nullptr,
      .python = nullptr,
      .csharp = nullptr,
      .java = nullptr,
      .go = nullptr,
  };
  return RESOLVERS;
}

}  // namespace tiravelon::code
