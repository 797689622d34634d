// Java and Kotlin routes: Spring mapping annotations under the class-level mapping, and gRPC
// services implemented by extending the generated base class.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "discover/endpoints/annotations.hpp"
#include "discover/endpoints/families.hpp"
#include "discover/endpoints/patterns.hpp"

namespace tiravelon::endpoints {

void java_routes(std::string_view blanked, size_t file, const ProtoMap& protos, std::vector<Found>& out) {
  java_routes_with(blanked, file, protos, {}, out);
}

void java_routes_with(std::string_view blanked, size_t file, const ProtoMap& protos, std::span<const FeignBase> bases,
                      std::vector<Found>& out) {
  grpc(pattern(Pat::JAVA_GRPC), blanked, protos, file, out);
  const std::vector<Match> mappings = pattern(Pat::JAVA_MAPPING).find_all(blanked);
  if (mappings.empty()) return;
  // The mappings of a Feign client, and those of an interface a client extends and no class
  // implements, are requests the unit makes, not routes it serves: they neither expose anything
  // nor set the prefix of the mappings that follow.
  Annotations heads(blanked);
  const std::vector<FeignClient> clients = feign_clients(heads);
  auto client = clients.begin();
  std::vector<const FeignBase*> requests_only;
  for (const FeignBase& b : bases) {
    if (!b.implemented) requests_only.push_back(&b);
  }
  auto base = requests_only.begin();
  // In the order of their declarations, as the bases come.
  auto cut = [&](size_t declared) {
    auto it = std::lower_bound(requests_only.begin(), requests_only.end(), declared,
                               [](const FeignBase* b, size_t at) { return b->declared < at; });
    return it != requests_only.end() && (*it)->declared == declared;
  };
  // The class-level mapping holds until the next one, across class boundaries too: its paths
  // (none when they cannot be read) and its verbs, which those of each method mapping join.
  std::vector<std::string> prefixes{std::string()};
  std::vector<std::string> class_verbs;
  for (const Match& m : mappings) {
    while (client != clients.end() && client->end <= m.start()) ++client;
    if (client != clients.end() && client->start <= m.start()) continue;
    while (base != requests_only.end() && (*base)->end <= m.start()) ++base;
    if (base != requests_only.end() && (*base)->body <= m.start()) continue;
    std::string_view kind = m.group(1);
    const size_t name_end = m.start() + 1 + kind.size() + std::string_view("Mapping").size();
    Mapping mapping = heads.mapping(kind, name_end);
    if (kind == "Request") {
      // A request mapping annotates a class (or an interface a controller implements) when what
      // follows it, past further annotations and modifiers, declares one.
      const size_t declared = heads.after_head(heads.end(name_end));
      if (heads.word_at(declared, "class") || heads.word_at(declared, "interface")) {
        if (cut(declared)) continue;
        prefixes = mapping.paths.value_or(std::vector<std::string>{});
        class_verbs = std::move(mapping.verbs);
        continue;
      }
    }
    // A path attribute of which no path can be read maps nothing that can be known.
    if (!mapping.paths) continue;
    std::vector<std::string> verbs = class_verbs;
    for (std::string& verb : mapping.verbs) {
      if (std::find(verbs.begin(), verbs.end(), verb) == verbs.end()) verbs.push_back(std::move(verb));
    }
    if (verbs.empty()) verbs.emplace_back("*");
    for (const std::string& prefix : prefixes) {
      std::optional<std::string_view> rule;
      if (!prefix.empty()) rule = "spring.request-mapping@1";
      for (const std::string& path : *mapping.paths) {
        const std::string route = join_route(prefix, path);
        for (const std::string& verb : verbs) out.push_back(Found{http_label(verb, route), "http", file, m.start(), rule});
      }
    }
  }
}

}  // namespace tiravelon::endpoints
