#pragma once
// Development-server proxies: which files configure a front end's development server, the proxy
// rules their tables write (path prefixes forwarded to a local port), and the local ports that
// back-end files listen on. Plain text operations; nothing here knows units or links.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discover/services/services.hpp"

namespace tiravelon::devproxy {

/// One proxy rule: path prefixes forwarded to a local port.
struct Proxy {
  std::optional<size_t> via;          ///< the configuration file that calls the function holding the table
  std::vector<std::string> prefixes;  ///< table keys, context entries, or "/"
  size_t file = 0;                    ///< source index of the file whose text holds the table
  size_t offset = 0;                  ///< where the local URL that gave the port starts in that text
  uint16_t port = 0;

  bool operator==(const Proxy&) const = default;
};

/// Whether `path` (letter case as written) is the configuration of a development server: Vite,
/// webpack and Vue CLI configuration modules, proxy.conf files, Create React App setupProxy
/// modules under a src folder, and package.json.
bool is_dev_config(std::string_view path);

/// The balanced table (object or array literal) of `text` that opens at `start` ('[' or '{'),
/// strings skipped; to the end of the text when it never closes.
std::string_view block(std::string_view text, size_t start);

/// The proxy rules of one table `block` (a stretch of `text`, whose start offsets count from) of
/// file `file`: keyed entries, context lists, or the whole table, each with its local port.
std::vector<Proxy> table_rules(size_t file, std::string_view text, std::string_view block);

/// The port of the first local web address (loopback host, explicit port) in `value`, a stretch
/// of `text`, and where that address starts in `text`; nothing when there is none or its port is
/// out of range.
std::optional<std::pair<uint16_t, size_t>> local_port(std::string_view text, std::string_view value);

/// The proxy rules written in the tables of the configuration file `file` (path and text).
std::vector<Proxy> proxies(size_t file, std::string_view path, std::string_view text);

/// The proxy rules of the tables that configuration file `file` of `sources` builds by calling a
/// function, of its own file or imported from its repository. The files whose texts were looked
/// at for a function are added to `read` when given.
std::vector<Proxy> factory_proxies(std::span<const services::Source> sources, size_t file,
                                   std::vector<uint64_t>* read = nullptr);

/// The local ports a back-end file (path and text) listens on, each with the offset of its first
/// digit, in order of appearance without repeats.
std::vector<std::pair<uint16_t, size_t>> listeners(std::string_view path, std::string_view text);

}  // namespace tiravelon::devproxy
