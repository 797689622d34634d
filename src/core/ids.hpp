#pragma once
// Identifiers of nodes and edges. Node ids are a typed prefix and colon-separated parts copied
// byte for byte (no escaping, trimming or folding); edge ids are a short digest of the edge's end
// points, type and qualifier, so the same code scanned twice gives the same ids.

#include <optional>
#include <string>
#include <string_view>

#include "core/graph.hpp"

namespace tiravelon {

/// "repo:" + name.
std::string repo_id(std::string_view name);
/// "unit:" + repo + ":" + folder (callers pass "." for a unit at the repository root).
std::string unit_id(std::string_view repo, std::string_view folder);
/// "file:" + repo + ":" + repository-relative path.
std::string file_id(std::string_view repo, std::string_view path);
/// "pkg:" + ecosystem + ":" + name.
std::string package_id(std::string_view ecosystem, std::string_view name);
/// "resource:" + scope + ":" + name (scope "*" when no single repository owns it).
std::string resource_id(std::string_view scope, std::string_view name);
/// "topic:" + scope + ":" + name (scope "*" when no single repository owns it).
std::string topic_id(std::string_view scope, std::string_view name);
/// "endpoint:" + the unit id with every leading "unit:" removed + ":" + protocol + ":" + label.
std::string endpoint_id(std::string_view unit, std::string_view protocol, std::string_view label);

/// The first 16 lower-case hexadecimal digits of the BLAKE3 hash of
/// source NUL target NUL type-name NUL qualifier (an absent qualifier hashes as empty).
std::string edge_id(std::string_view source, std::string_view target, EdgeType type,
                    std::optional<std::string_view> qualifier);

}  // namespace tiravelon
