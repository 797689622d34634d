#pragma once
// Selection rules that the local server and the tool server apply to what they list. Each is a
// pure function over records its caller owns; none reads a file or keeps state.

#include <span>
#include <string_view>
#include <vector>

#include "core/graph.hpp"

namespace tiravelon::serve {

/// The nodes that a search for `lowered` finds, in map order, each once: a node whose name,
/// fully lower-cased, contains `lowered`, or else whose id, lower-cased the same way, does.
/// `lowered` is the query already trimmed and lower-cased by the caller; the empty query finds
/// every node. Never fails.
std::vector<const Node*> matching_nodes(std::span<const Node> nodes, std::string_view lowered);

}  // namespace tiravelon::serve
