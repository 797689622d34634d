#pragma once
// Which file builds or deploys which unit: Dockerfiles, Helm chart templates, compose build
// sections, skaffold artifacts, CI pipeline files and Terraform code, read from the texts the scan
// already loaded. Every finding is a `deploys` link from the file's node; repeated findings merge
// into one link. Nothing here opens a file or reports an error.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "discover/services/context.hpp"
#include "discover/yaml/yaml.hpp"

namespace tiravelon::infra {

using services::Ctx;
using services::ImageIndex;
using services::Link;
using services::PathIndex;
using services::Place;

/// The deployment links and nodes found while the stage runs, merged by key until the flush.
struct Pending {
  /// (source id, target id, rule id) → the merged link; ordered by the three, byte by byte.
  std::map<std::tuple<std::string, std::string, std::string_view>, Link> links;
  /// Nodes to add to the map, by id; the first one inserted under an id stays.
  std::map<std::string, Node> nodes;

  /// Merges one finding into the `deploys` link from `from` to `to` under `rule`: the evidence
  /// place is kept once, the weaker confidence wins, and each non-empty text joins the array
  /// "tools", "stages" or "via" unless already there.
  void add(std::string from, std::string to, std::string_view rule, Confidence confidence, Place at,
           std::string_view tool, std::string_view stage, std::string_view via);

  /// Appends the nodes whose id the context does not hold yet, then every link, in key order.
  void flush(Ctx& ctx) &&;
};

/// One scalar of a YAML tree with the key it stands under and the label of its nearest step.
struct Scalar {
  std::string key;         ///< the nearest enclosing map key; empty at a document's root
  std::string context;     ///< label of the nearest map with "uses", "task", "name" or "image"
  std::string_view value;  ///< borrowed from the tree
  uint32_t line = 1;       ///< 1-based
  uint32_t col = 1;        ///< 1-based, in characters
};

/// Appends every scalar of `tree` to `out`, in document order, under `key` and `context` at the
/// top. Entries under "except" and "paths-ignore" are left out. Works on any depth of tree.
void scalars(const yaml::Yaml& tree, std::string_view key, std::string_view context, std::vector<Scalar>& out);

/// `text` with every '#' comment (a '#' at a line start or after a space or tab, to the line's
/// end) overwritten by spaces; same length, every offset on the same line and column.
std::string without_comments(std::string_view text);

/// The id of the unit whose directory is exactly the build context `context`, taken relative to
/// the folder of source `file`; nothing when it climbs above the root or names no unit folder.
std::optional<std::string> context_unit(const Ctx& ctx, uint64_t file, std::string_view context);

/// Links a CI pipeline file (source `file`) to the units that its commands and path settings
/// name, with the tool, the stage and the token of each step.
void pipeline(const Ctx& ctx, Pending& pending, uint64_t file, const PathIndex& paths);
/// The same, building the path index for this one call.
void pipeline(const Ctx& ctx, Pending& pending, uint64_t file);

/// Reads the resource blocks of a Terraform file (source `file`): images they run become links to
/// units, known databases, caches, buckets, queues and topics become nodes with provision links,
/// and a known resource without a plain name becomes a "terraform-name" unresolved item.
void terraform(Ctx& ctx, Pending& pending, uint64_t file, const ImageIndex& index);

/// Which reader the stage gives a source, from its name, its path and (for YAML) whether it is a
/// template.
enum class Reader { none, dockerfile, terraform, pipeline, helm, compose, skaffold };
Reader reader_of(const services::Source& src);

/// Runs the infrastructure stage over every source of `ctx` and flushes its links and nodes into
/// it; unresolved Helm images and Terraform names are appended to its unresolved list.
void extract(Ctx& ctx, const ImageIndex& index);

}  // namespace tiravelon::infra
