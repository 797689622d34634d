// Java and Kotlin routes: Spring mapping annotations under the class-level prefix, and gRPC
// services implemented by extending the generated base class.
#include <optional>
#include <string>
#include <vector>

#include "discover/endpoints/annotations.hpp"
#include "discover/endpoints/families.hpp"
#include "discover/endpoints/patterns.hpp"

namespace tiravelon::endpoints {

void java_routes(std::string_view blanked, size_t file, const ProtoMap& protos, std::vector<Found>& out) {
  grpc(pattern(Pat::JAVA_GRPC), blanked, protos, file, out);
  const std::vector<Match> mappings = pattern(Pat::JAVA_MAPPING).find_all(blanked);
  if (mappings.empty()) return;
  // The mappings of a Feign client are requests it makes, not routes it serves: they neither
  // expose anything nor set the prefix of the mappings that follow.
  Annotations heads(blanked);
  const std::vector<FeignClient> clients = feign_clients(heads);
  auto client = clients.begin();
  // The class prefix holds until the next class-level mapping, across class boundaries too.
  std::string prefix;
  for (const Match& m : mappings) {
    while (client != clients.end() && client->end <= m.start()) ++client;
    if (client != clients.end() && client->start <= m.start()) continue;
    std::string_view kind = m.group(1);
    std::string_view path = m.group(2);
    const size_t name_end = m.start() + 1 + kind.size() + std::string_view("Mapping").size();
    if (kind == "Request") {
      // A request mapping annotates a class (or an interface a controller implements) when what
      // follows it, past further annotations and modifiers, declares one: its path is then the
      // prefix of the mappings that follow.
      const size_t declared = heads.after_head(heads.end(name_end));
      if (heads.word_at(declared, "class") || heads.word_at(declared, "interface")) {
        prefix = path;
        continue;
      }
    }
    std::optional<std::string_view> rule;
    if (!prefix.empty()) rule = "spring.request-mapping@1";
    const std::string route = join_route(prefix, path);
    for (const std::string& verb : mapping_verbs(kind, heads.arguments(name_end))) {
      out.push_back(Found{http_label(verb, route), "http", file, m.start(), rule});
    }
  }
}

}  // namespace tiravelon::endpoints
