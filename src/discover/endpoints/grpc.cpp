// gRPC services: the services and rpcs declared in ".proto" files, and the expansion of a server
// registration found in code into one interface per rpc of the registered service.
#include <algorithm>
#include <string>
#include <vector>

#include "discover/endpoints/families.hpp"
#include "discover/endpoints/patterns.hpp"

namespace tiravelon::endpoints {

ProtoMap protos(std::span<const Input> inputs) {
  ProtoMap map;
  for (const Input& in : inputs) {
    if (!in.path.ends_with(".proto")) continue;
    const std::string text = blank_comments(in.text, Family::go);
    const std::string_view t = text;
    std::string prefix;
    if (auto package = pattern(Pat::PROTO_PACKAGE).find(t)) prefix = std::string(package->group(1)) + ".";
    for (const Match& m : pattern(Pat::PROTO_SERVICE).find_all(t)) {
      std::string_view rest = t.substr(m.end());
      std::string_view body = rest.substr(0, matching_brace(rest));
      ProtoService service{prefix + std::string(m.group(1)), {}};
      for (const Match& r : pattern(Pat::PROTO_RPC).find_all(body)) service.rpcs.emplace_back(r.group(1));
      std::vector<ProtoService>& named = map[std::string(m.group(1))];
      // A copy of a file already read (same package, same service) adds nothing.
      bool known = std::any_of(named.begin(), named.end(),
                               [&](const ProtoService& p) { return p.qualified == service.qualified; });
      if (!known) named.push_back(std::move(service));
    }
  }
  return map;
}

void grpc(const Regex& registration, std::string_view blanked, const ProtoMap& protos, size_t file,
          std::vector<Found>& out) {
  for (const Match& m : registration.find_all(blanked)) grpc_methods(m.group(1), protos, m.span(1).first, file, out);
}

void grpc_methods(std::string_view service, const ProtoMap& protos, size_t offset, size_t file,
                  std::vector<Found>& out) {
  auto it = protos.find(std::string(service));
  // A bare name declared in several packages cannot say which one is implemented.
  if (it == protos.end() || it->second.size() != 1) return;
  const ProtoService& proto = it->second.front();
  for (const std::string& rpc : proto.rpcs) {
    out.push_back(Found{proto.qualified + "/" + rpc, "grpc", file, offset, "grpc.service-implementation@1"});
  }
}

}  // namespace tiravelon::endpoints
