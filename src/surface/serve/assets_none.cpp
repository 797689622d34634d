// The program built without the web interface: no embedded file.
#include "surface/serve/assets.hpp"

namespace tiravelon::serve {

std::span<const EmbeddedFile> embedded_files() { return {}; }

}  // namespace tiravelon::serve
