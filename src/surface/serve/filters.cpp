#include "surface/serve/filters.hpp"

#include "core/unicode.hpp"

namespace tiravelon::serve {

std::vector<const Node*> matching_nodes(std::span<const Node> nodes, std::string_view lowered) {
  std::vector<const Node*> found;
  for (const Node& node : nodes) {
    // The name is tested first: the id is lower-cased only for a node whose name misses.
    if (unicode::to_lower(node.name).find(lowered) != std::string::npos ||
        unicode::to_lower(node.id).find(lowered) != std::string::npos) {
      found.push_back(&node);
    }
  }
  return found;
}

}  // namespace tiravelon::serve
