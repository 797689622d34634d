#pragma once
// What each unit runs and whom it talks to, read from configuration and code already loaded by
// the scan: compose files, container builds, Kubernetes manifests, Spring configuration, Cloudflare
// worker files, .NET application hosts and configuration, integration events, and the files that
// build or deploy units. The extraction opens no file, runs nothing and reports no error; it
// returns plain records that the scan turns into graph edges, nodes and unresolved items.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "discover/code/paths.hpp"

namespace tiravelon::services {

/// One scanned file whose text was loaded; borrowed for the length of one extraction.
struct Source {
  std::string_view repo_name;  ///< name of the file's repository (as in "repo:" + name)
  std::string_view path;       ///< repository-relative, '/'-separated
  std::string_view text;       ///< the whole content
  uint64_t repo = 0;           ///< index of the file's repository in the scan's list
  std::string_view hash;       ///< the content's digest, for a rescan's reuse; may be empty
};

/// One unit as the extraction sees it.
struct UnitInfo {
  std::string dir;                    ///< repository-relative directory; empty for the root
  std::string id;                     ///< the unit's node id
  std::vector<std::string> projects;  ///< names of the .NET projects lying directly in `dir`
  uint64_t repo = 0;                  ///< repository index
  bool dockerfile = false;            ///< `dir` directly holds a Dockerfile
  bool config_server = false;         ///< a manifest in `dir` depends on the Spring Cloud config server
};

/// Where a fact was read: index into the source list, 1-based line and column.
struct Place {
  uint64_t source = 0;
  uint32_t line = 1;
  uint32_t column = 1;

  friend bool operator==(const Place&, const Place&) = default;
};

/// One future graph edge.
struct Link {
  EdgeType kind = EdgeType::calls;
  std::string from;
  std::string to;
  std::string_view rule;  ///< a fixed rule id of the program, such as "compose.env-host@1"
  Confidence confidence = Confidence::haute;
  std::vector<Place> evidence;
  Attrs attrs;

  friend bool operator==(const Link&, const Link&) = default;
};

/// Something a stage could not settle.
struct UnresolvedRecord {
  std::string kind;
  std::string detail;
  Place evidence;

  friend bool operator==(const UnresolvedRecord&, const UnresolvedRecord&) = default;
};

/// One API-gateway route: requests matching `paths` on the gateway unit go on to `target`.
struct GatewayRoute {
  std::string gateway;             ///< id of the unit whose configuration declares the route
  std::string target;              ///< id of the unit the route forwards to; never `gateway`
  std::string id;                  ///< the route's id, or its target name lowered
  std::vector<std::string> paths;  ///< Path predicate arguments as written; never empty
  uint64_t strip = 0;              ///< leading path segments removed before forwarding
  uint64_t file = 0;               ///< source index of the configuration file
  uint32_t line = 1;               ///< position of the route's uri, 1-based
  uint32_t col = 1;                ///< in characters

  friend bool operator==(const GatewayRoute&, const GatewayRoute&) = default;
};

/// The result of one extraction.
struct Extracted {
  std::vector<Link> links;
  std::vector<Node> nodes;  ///< nodes made outright, then the resource nodes some link targets
  std::vector<UnresolvedRecord> unresolved;
  std::vector<GatewayRoute> routes;
  /// Service names (lowered) that name exactly one unit, to that unit's id.
  std::map<std::string, std::string> service_names;
};

/// Runs every service stage, in a fixed order, over the source and unit lists. Never fails.
Extracted extract(std::span<const Source> sources, std::span<const UnitInfo> units);

/// What one group of stages adds to an extraction, each list in the order the stages made it.
struct Share {
  std::vector<Link> links;
  std::vector<Node> nodes;
  std::vector<UnresolvedRecord> unresolved;
  std::vector<GatewayRoute> routes;
  std::map<std::string, std::string> service_names;
  /// The resource nodes its links reach, in order (the finish keeps those).
  std::vector<std::string> targets;
  /// What the caller's conversion made of `links` and `unresolved`, which it left empty; null
  /// when the caller gave none.
  std::shared_ptr<void> made;
};

/// Turns a group's links and unresolved items into what the caller keeps of them.
using Convert = std::function<std::shared_ptr<void>(std::vector<Link>&&, std::vector<UnresolvedRecord>&&)>;

/// One group's share and the digest of everything it was made from: the same digest, the same
/// share. When nothing is kept the digest is empty and `own` is the share, the caller's to move
/// from; a kept share is never changed.
struct Part {
  std::string key;
  std::shared_ptr<const Share> share;
  std::shared_ptr<Share> own;
};

/// An extraction by groups of stages: their shares in order, then the resource nodes some link
/// reaches. Put end to end, they are what `extract` returns.
struct Parts {
  std::vector<Part> parts;
  std::vector<Node> resources;
};

/// The number of groups of stages, and so of parts of every extraction.
inline constexpr size_t GROUPS = 8;

/// Runs every service stage as `extract` does, each share's records given to `convert` when there
/// is one. With `keep` (every source then has its hash), each group of stages whose inputs, and
/// `context` (what else the conversion reads), are those of the last extraction that kept its
/// share gives that share back instead of running again, and keeps what it makes for the next.
Parts extract_parts(std::span<const Source> sources, std::span<const UnitInfo> units, bool keep,
                    std::string_view context = {}, const Convert& convert = {});

/// Whether a segment of `path` names a test folder or a test project (ASCII case ignored).
using code::is_test_path;

}  // namespace tiravelon::services
