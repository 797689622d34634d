#pragma once
// Front-end discovery: what front-end modules import and export, read from their text.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace tiravelon::front {

/// Local name to (line of the specifier's opening quote, imported name: "default", "*" or the
/// name the other module exports).
using ImportBindings = std::map<std::string, std::pair<uint32_t, std::string>>;
/// Exported name ("default" for the default export) to the local name behind it.
using Exports = std::map<std::string, std::string>;

/// Whether `path` is front-end source code (script modules and single-file components).
bool is_front_source(std::string_view path);
/// The names bound by the import statements and lazy imports of module text `text` (comments
/// are blanked here).
ImportBindings import_bindings(std::string_view text);
/// The names module text `text` (comments already blanked) exports.
Exports exports(std::string_view text);
/// Whether `name` looks like the name of an identifier value.
bool id_like(std::string_view name);

}  // namespace tiravelon::front
