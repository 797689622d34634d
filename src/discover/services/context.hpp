#pragma once
// The context every service stage fills, what a workload runs, and the small YAML accessors the
// stages share. Private to the service extraction (and its tests).

#include <cstdint>
#include <map>
#include <memory>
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

/// The units of one extraction and the look-ups the stages make of them, built once so that no
/// look-up searches the whole list: each answers what a search of the list in order would.
/// Borrows `all`, which must outlive it.
class Units {
 public:
  explicit Units(std::span<const UnitInfo> all);

  std::span<const UnitInfo> all() const { return all_; }
  /// The unit of repository `repo` with the longest directory enclosing `path` (the later of two
  /// equal ones); a unit at the root encloses every path. Null when none does.
  const UnitInfo* owner(uint64_t repo, std::string_view path) const;
  /// The first unit of repository `repo` whose directory is `dir`, or null.
  const UnitInfo* at(uint64_t repo, std::string_view dir) const;
  /// The unit of repository `repo` whose non-empty directory is `path` or the deepest one
  /// enclosing it (the later of two equal ones), or null.
  const UnitInfo* deepest(uint64_t repo, std::string_view path) const;
  /// The units of repository `repo` with a .NET project named `project`, in order, each once.
  std::span<const UnitInfo* const> with_project(uint64_t repo, std::string_view project) const;
  /// The first unit of repository `repo` with a project whose name, '.' and '-' read as '_', is
  /// `type`, or null.
  const UnitInfo* with_project_type(uint64_t repo, std::string_view type) const;
  /// The units holding a Dockerfile that an image of bare name `base` may run, in order: their
  /// folder is named `base`, or they are their repository's only such unit and the repository
  /// is named `base` (ASCII case ignored).
  std::span<const UnitInfo* const> dockerfile_matches(std::string_view base) const;
  /// The units with a non-empty directory whose last segment is `name`, in order.
  std::span<const UnitInfo* const> in_folder_named(std::string_view name) const;

 private:
  using Key = std::pair<uint64_t, std::string_view>;
  using List = std::vector<const UnitInfo*>;
  std::span<const UnitInfo> all_;
  std::map<Key, const UnitInfo*> first_at_;
  std::map<Key, const UnitInfo*> last_at_;
  std::map<Key, List> projects_;
  std::map<std::pair<uint64_t, std::string>, const UnitInfo*> project_types_;
  std::map<std::string, List, std::less<>> dockerfile_matches_;
  std::map<std::string_view, List> folders_;
};

/// The scanned paths of every repository, for exact and folder-prefix look-ups. Borrows the
/// sources, which must outlive it.
class PathIndex {
 public:
  /// Indexes `sources` (the first of two equal paths keeps its index).
  explicit PathIndex(std::span<const Source> sources);
  /// Source index of the file `path` of repository `repo`, or nothing.
  std::optional<uint64_t> find(uint64_t repo, std::string_view path) const;
  /// Whether repository `repo` holds a scanned file `path`, or files below the folder `path`.
  bool covers(uint64_t repo, std::string_view path) const;

 private:
  std::map<std::pair<uint64_t, std::string_view>, uint64_t> paths_;
};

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
  /// The look-ups over `units`, made on first use (and again should `units` be another list).
  const Units& lookups() const;
  /// The paths of `sources`, indexed on first use (and again should `sources` be another list).
  const PathIndex& paths() const;
  /// Sources read by path, whose texts a rescan's reuse must check again; null: none kept.
  std::vector<uint64_t>* reads = nullptr;
  /// The listening ports of each source (see `devproxy::listeners`), when read already.
  const std::vector<std::vector<std::pair<uint16_t, size_t>>>* ports = nullptr;
  /// Notes that a stage read the text of source `source`, found by its path.
  void read(uint64_t source) const {
    if (reads) reads->push_back(source);
  }
  /// `lookups().owner(repo, path)`.
  const UnitInfo* owner(uint64_t repo, std::string_view path) const { return lookups().owner(repo, path); }
  /// The id of the resource node `name` of repository `repo`, created with `kind` when missing.
  std::string resource(uint64_t repo, std::string_view name, std::string_view kind);

 private:
  mutable std::shared_ptr<const Units> lookups_;
  mutable std::shared_ptr<const PathIndex> paths_;
  mutable std::span<const Source> indexed_sources_;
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
