// Java and Kotlin routes: Spring mapping annotations under the class-level prefix, and gRPC
// services implemented by extending the generated base class.
#include <string>
#include <vector>

#include "core/unicode.hpp"
#include "discover/endpoints/families.hpp"
#include "discover/endpoints/patterns.hpp"

namespace tiravelon::endpoints {

namespace {

// Whether one of the first four blank-separated words of `text` is exactly "class": the mapping
// annotates a class, so its path is the prefix of the mappings that follow.
bool annotates_class(std::string_view text) {
  for (int words = 0; words < 4; ++words) {
    text = unicode::trim_start(text);
    size_t end = 0;
    while (end < text.size()) {
      size_t next = end;
      if (unicode::is_white_space(unicode::decode(text, next))) break;
      end = next;
    }
    if (end == 0) return false;
    if (text.substr(0, end) == "class") return true;
    text.remove_prefix(end);
  }
  return false;
}

}  // namespace

void java_routes(std::string_view blanked, size_t file, const ProtoMap& protos, std::vector<Found>& out) {
  grpc(pattern(Pat::JAVA_GRPC), blanked, protos, file, out);
  // The mappings of a Feign client are requests it makes, not routes it serves: they neither
  // expose anything nor set the prefix of the mappings that follow.
  const std::vector<FeignClient> clients = feign_clients(blanked);
  auto client = clients.begin();
  // The class prefix holds until the next class-level mapping, across class boundaries too.
  std::string prefix;
  for (const Match& m : pattern(Pat::JAVA_MAPPING).find_all(blanked)) {
    while (client != clients.end() && client->end <= m.start()) ++client;
    if (client != clients.end() && client->start <= m.start()) continue;
    std::string_view kind = m.group(1);
    std::string_view path = m.group(2);
    if (kind == "Request" && annotates_class(blanked.substr(m.end()))) {
      prefix = path;
      continue;
    }
    std::optional<std::string_view> rule;
    if (!prefix.empty()) rule = "spring.request-mapping@1";
    out.push_back(Found{http_label(kind == "Request" ? "*" : kind, join_route(prefix, path)), "http", file, m.start(),
                        rule});
  }
}

}  // namespace tiravelon::endpoints
