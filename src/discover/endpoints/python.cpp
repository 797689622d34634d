// Python routes: decorators of Flask, FastAPI and their kin, and gRPC servicer registrations.
#include <string>
#include <vector>

#include "discover/endpoints/families.hpp"
#include "discover/endpoints/patterns.hpp"

namespace tiravelon::endpoints {

void python_routes(std::string_view blanked, size_t file, const ProtoMap& protos, std::vector<Found>& out) {
  for (const Match& m : pattern(Pat::PY_ROUTE).find_all(blanked)) {
    std::string_view method = m.group(1);
    std::vector<std::string> verbs;
    if (method != "route" && method != "api_route") {
      verbs.emplace_back(method);
    } else {
      // Only the method names on the decorator's own line are read.
      for (const Match& v : pattern(Pat::PY_METHODS).find_all(m.group(3))) verbs.emplace_back(v.group(1));
      if (verbs.empty()) verbs.emplace_back(method == "route" ? "GET" : "*");
    }
    for (const std::string& verb : verbs) {
      out.push_back(Found{http_label(verb, m.group(2)), "http", file, m.span(2).first, std::nullopt});
    }
  }
  grpc(pattern(Pat::PY_GRPC), blanked, protos, file, out);
}

}  // namespace tiravelon::endpoints
