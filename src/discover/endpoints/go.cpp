// Go routes: handlers registered on a router or the standard multiplexer, with an optional
// Methods restriction, and gRPC server registrations.
#include <string>
#include <vector>

#include "core/unicode.hpp"
#include "discover/endpoints/families.hpp"
#include "discover/endpoints/patterns.hpp"

namespace tiravelon::endpoints {

namespace {

// The methods of a Methods(...) argument list: each piece trimmed, "http.Method" and quotes
// removed, empty pieces dropped.
std::vector<std::string> methods_of(std::string_view args) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= args.size()) {
    size_t comma = args.find(',', start);
    if (comma == std::string_view::npos) comma = args.size();
    std::string_view piece = unicode::trim(args.substr(start, comma - start));
    while (piece.starts_with("http.Method")) piece.remove_prefix(11);
    while (piece.starts_with('"')) piece.remove_prefix(1);
    while (piece.ends_with('"')) piece.remove_suffix(1);
    if (!piece.empty()) out.emplace_back(piece);
    start = comma + 1;
  }
  return out;
}

}  // namespace

void go_routes(std::string_view blanked, size_t file, const ProtoMap& protos, std::vector<Found>& out) {
  for (const Match& m : pattern(Pat::GO_HANDLE).find_all(blanked)) {
    // Only a Methods call on the registration's own line restricts it.
    std::vector<std::string> verbs{"*"};
    if (auto methods = pattern(Pat::GO_METHODS).find(m.text())) {
      verbs = methods_of(methods->group(1));
      if (verbs.empty()) continue;
    }
    std::string path(m.group(2));
    std::string_view prefix = unicode::trim(m.group(1));
    if (!prefix.empty()) {
      while (prefix.ends_with('+')) prefix.remove_suffix(1);
      path = "{" + std::string(unicode::trim(prefix)) + "}" + path;
    }
    for (const std::string& verb : verbs) {
      out.push_back(Found{http_label(verb, path), "http", file, m.span(2).first, std::nullopt});
    }
  }
  for (const Match& m : pattern(Pat::GO_REGISTER).find_all(blanked)) {
    // The generated declaration of the registration function is no registration.
    if (unicode::trim_end(blanked.substr(0, m.start())).ends_with("func")) continue;
    grpc_methods(m.group(1), protos, m.span(1).first, file, out);
  }
}

}  // namespace tiravelon::endpoints
