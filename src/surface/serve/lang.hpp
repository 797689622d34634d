#pragma once
// Switching the interface language of the running server, and opening the viewer in a browser.

#include <string_view>

#include "surface/serve/state.hpp"
#include "core/i18n.hpp"

namespace tiravelon::serve {

/// Makes `lang` the process's language: the cached answers are dropped, the loaded map's
/// reading guide is rebuilt at once (raising the graph version, which the event streams
/// announce), and a background rescan renders the map's own texts in the new language. Does
/// nothing when `lang` is already in force.
void set_lang(const Handle& state, Lang lang);

/// Opens `url` in the user's browser; a failure is reported on standard error and otherwise
/// ignored.
void open_browser(std::string_view url);

}  // namespace tiravelon::serve
