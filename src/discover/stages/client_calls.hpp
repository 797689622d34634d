#pragma once
// The gathering of the client-call stage: front-end call sites made into client calls and merged
// with the calls of server-side code. Private to the discovery area (and its tests).

#include <span>
#include <vector>

#include "core/text.hpp"
#include "discover/clients/clients.hpp"
#include "discover/endpoints/endpoints.hpp"

namespace tiravelon::discover {

/// The client calls of front-end call sites (records with `verb`, optional `url`, `file` and
/// `offset`), in order: a site whose verb is "?", that has no URL path, or whose file is built or
/// vendored gives none; the others give "verb url" calls of protocol "http".
template <class Site>
std::vector<clients::Call> front_site_calls(std::span<const Site> sites, std::span<const endpoints::Input> inputs) {
  std::vector<clients::Call> out;
  for (const Site& site : sites) {
    if (site.verb == "?" || clients::is_built_or_vendored(ascii_lower(inputs[site.file].path)) || !site.url) continue;
    out.push_back(clients::Call{site.verb + " " + *site.url, "http", site.file, site.offset, std::nullopt});
  }
  return out;
}

/// The calls of server-side code and of front-end sites as one list: a server-side HTTP call in a
/// front-end source on a line where a front-end call was found is dropped (the front-end scan
/// found it already), then the list is sorted by (file, offset, label) with one call per triple.
std::vector<clients::Call> merge_front_calls(std::vector<clients::Call> server, std::vector<clients::Call> front,
                                             std::span<const endpoints::Input> inputs);

/// Whether `path` is a script served to the browser: ".js" or ".mjs" under a "wwwroot", "public",
/// "static" or "assets" folder (ASCII case ignored).
bool is_browser_asset(std::string_view path);

}  // namespace tiravelon::discover
