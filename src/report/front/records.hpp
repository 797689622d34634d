#pragma once
// The records of a front view that the cost model reads too: screens, their groups, call sites
// and the server addresses they reach.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tiravelon::front {

/// One file of a front-end unit read from disk: (repository-relative path, full text).
using SourceFile = std::pair<std::string, std::string>;

/// One screen of a front end: a client-side route that shows something.
struct Screen {
  uint64_t id = 0;                 ///< position in the view's screens
  std::string path;                ///< full client path, starting with "/"
  std::string name;                ///< readable name
  std::string group;               ///< key of the screen's group
  std::string file;                ///< file that declares the route
  uint64_t line = 0;               ///< line of that declaration
  std::string rule;                ///< rule id that found the route
  std::vector<std::string> roots;  ///< files where the screen's code starts
  uint64_t reach = 0;              ///< number of files the screen reaches, roots included
  std::vector<uint64_t> sites;     ///< call sites the screen makes, ascending
  friend bool operator==(const Screen&, const Screen&) = default;
};

/// The screens that share one group key.
struct Group {
  std::string key;
  std::vector<uint64_t> screens;  ///< ascending
  friend bool operator==(const Group&, const Group&) = default;
};

/// One server call of the front end, with the screens that make it.
struct SiteOut {
  std::string file;
  uint64_t line = 0;
  std::string method;
  std::optional<std::string> address;  ///< server address, when settled
  std::optional<std::string> owner;    ///< declaration holding the call, when named
  std::string via;                     ///< how the call is made (the callee)
  std::string rule;
  std::vector<uint64_t> screens;  ///< ascending
  bool shared = false;            ///< outside the files using it, and made by two screens or more
  bool common = false;            ///< made by at least four fifths of four or more screens
  friend bool operator==(const SiteOut&, const SiteOut&) = default;
};

/// One server address and the screens that read it or write to it.
struct Address {
  std::string address;
  std::vector<uint64_t> sites;   ///< ascending
  std::vector<uint64_t> reads;   ///< screens, in order of first appearance
  std::vector<uint64_t> writes;  ///< screens, in order of first appearance
  friend bool operator==(const Address&, const Address&) = default;
};

/// Whether an HTTP method, exactly as written, changes something on the server.
bool is_write(std::string_view method);

}  // namespace tiravelon::front
