#pragma once
// The context every service stage fills, what a workload runs, and the small YAML accessors the
// stages share. Private to the service extraction (and its tests).

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "discover/normalize.hpp"
#include "discover/services/services.hpp"
#include "discover/yaml/yaml.hpp"

namespace tiravelon::services {

using discover::normalize;

/// The context of one extraction, lent to every stage in turn.
struct Ctx {
  std::vector<Link> links;
  std::vector<Node> nodes;
  std::vector<UnresolvedRecord> unresolved;
  std::vector<GatewayRoute> routes;
  std::map<std::string, std::string> service_names;  ///< as `Extracted` returns them
  std::span<const Source> sources;
  std::span<const UnitInfo> units;
  std::map<std::string, Node> resources;  ///< resource nodes by id; filtered at the end
  std::map<uint64_t, std::string_view> repo_names;  ///< repository index → name, filled as asked

  /// Appends a link with one evidence place; a link from a node to itself is never made.
  void link(EdgeType kind, std::string_view from, std::string_view to, std::string_view rule,
            Confidence confidence, Place evidence, Attrs attrs);
  /// The unit of repository `repo` with the longest directory enclosing `path` (the later of
  /// two equal ones); a unit at the root encloses every path. Null when none does.
  static const UnitInfo* owner(std::span<const UnitInfo> units, uint64_t repo, std::string_view path);
  /// The id of the resource node `name` of repository `repo`, created with `kind` when missing.
  std::string resource(uint64_t repo, std::string_view name, std::string_view kind);
};

/// What a workload runs: a scanned unit, with how sure that is, or an outside image.
struct Runs {
  struct Unit {
    std::string id;
    Confidence confidence = Confidence::haute;
    friend bool operator==(const Unit&, const Unit&) = default;
  };
  struct Image {
    std::string name;
    std::string image;  ///< what classifies the resource: an image base name or a kind
    friend bool operator==(const Image&, const Image&) = default;
  };
  std::variant<Unit, Image> value;

  /// The unit answer, or null.
  const Unit* unit() const { return std::get_if<Unit>(&value); }
  /// The image answer, or null.
  const Image* image() const { return std::get_if<Image>(&value); }
  friend bool operator==(const Runs&, const Runs&) = default;
};

/// (repository index, image base name) → id of the unit whose folder builds that image.
using ImageIndex = std::map<std::pair<uint64_t, std::string>, std::string>;

/// The mapping held by `node` when it is a mapping with at least one entry; null otherwise.
const yaml::Yaml::Map* nonempty_map(const yaml::Yaml* node);
/// The sequence held by `node` when it has at least one item; null otherwise.
const yaml::Yaml::Seq* nonempty_seq(const yaml::Yaml* node);
/// The scalar held by `node`, or null.
const yaml::Yaml::Scalar* scalar_of(const yaml::Yaml* node);
/// The value of the first entry `key` of a non-empty mapping `node`; null otherwise.
const yaml::Yaml* step(const yaml::Yaml* node, std::string_view key);

/// Number of characters in the first `bytes` bytes of `text`.
uint32_t chars_before(std::string_view text, size_t bytes);

}  // namespace tiravelon::services
