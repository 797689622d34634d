// src/surface/serve/assets.hpp
#pragma once

#include <span>
#include <string_view>

namespace tiravelon::serve {

/// One file of the web interface built into the program: its name ("index.html",
/// "assets/main-1a2b3c4d.js") and its bytes.
struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

/// The files of the web interface built into the program, sorted by name; empty when the
/// program was built without them (the server then answers its fallback page).
std::span<const EmbeddedFile> embedded_files();

}  // namespace tiravelon::serve
