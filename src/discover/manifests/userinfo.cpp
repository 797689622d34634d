#include "discover/manifests/userinfo.hpp"

namespace tiravelon::manifests {

std::string without_userinfo(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t scheme_end = text.find("://", pos);
    if (scheme_end == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    size_t authority = scheme_end + 3;
    out.append(text.substr(pos, authority - pos));
    // The authority ends at the path, query or fragment, or where the URL itself ends.
    size_t end = text.find_first_of("/?#\\ \t\r\n\"'", authority);
    if (end == std::string_view::npos) end = text.size();
    size_t at = text.substr(authority, end - authority).rfind('@');
    pos = at == std::string_view::npos ? authority : authority + at + 1;
  }
}

}  // namespace tiravelon::manifests
