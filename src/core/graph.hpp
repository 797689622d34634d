#pragma once
// The map: nodes joined by typed edges, each edge citing the places in the sources that prove it,
// plus what a scan left unsettled and the problems it found. Plain values, deep copies.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace tiravelon {

/// Kind of a node; declaration order is comparison order.
enum class NodeType : uint8_t { repo, unit, file, package, resource, topic, endpoint };
/// Kind of a link; declaration order is comparison order.
enum class EdgeType : uint8_t {
  depends_on, calls, uses, publishes, consumes, calls_async, imports, exposes, deploys
};
/// How a link was obtained: read directly or through a resolution rule or match.
enum class Provenance : uint8_t { extrait, resolu };
/// How sure a link or finding is.
enum class Confidence : uint8_t { haute, moyenne, basse };

/// Serialised names of the enumerations ("depends_on", "haute", …).
std::string_view name_of(NodeType t);
std::string_view name_of(EdgeType t);
std::string_view name_of(Provenance p);
std::string_view name_of(Confidence c);

/// Every value of an enumeration, in declaration order.
inline constexpr NodeType NODE_TYPES[] = {NodeType::repo,     NodeType::unit,  NodeType::file,
                                          NodeType::package,  NodeType::resource,
                                          NodeType::topic,    NodeType::endpoint};
inline constexpr EdgeType EDGE_TYPES[] = {
    EdgeType::depends_on, EdgeType::calls,   EdgeType::uses,    EdgeType::publishes, EdgeType::consumes,
    EdgeType::calls_async, EdgeType::imports, EdgeType::exposes, EdgeType::deploys};

/// The enumeration value with serialised name `name`, or nothing.
std::optional<NodeType> node_type_from(std::string_view name);
std::optional<EdgeType> edge_type_from(std::string_view name);
std::optional<Provenance> provenance_from(std::string_view name);
std::optional<Confidence> confidence_from(std::string_view name);

/// Attribute map: text keys in byte order to any JSON value.
using Attrs = std::map<std::string, nlohmann::json>;

/// One citation of a place in the sources.
struct Evidence {
  std::string repo;                   ///< id of the repository node ("repo:" + name)
  std::optional<std::string> commit;  ///< the repository's commit when known
  std::string path;                   ///< repository-relative, '/' separators
  uint32_t line = 0;                  ///< 1-based
  uint32_t column = 0;                ///< 1-based, in characters
  std::string hash;                   ///< content hash of the file

  /// Field by field in declaration order; an absent commit sorts first.
  friend auto operator<=>(const Evidence&, const Evidence&) = default;
  friend bool operator==(const Evidence&, const Evidence&) = default;
};

/// A node of the map.
struct Node {
  std::string id;
  NodeType type = NodeType::file;
  std::string name;
  std::optional<std::string> parent;
  Attrs attrs;

  friend bool operator==(const Node&, const Node&) = default;
};

/// A typed link between two nodes.
struct Edge {
  std::string id;
  EdgeType type = EdgeType::depends_on;
  std::string source;
  std::string target;
  Provenance provenance = Provenance::extrait;
  std::optional<std::string> rule;
  std::optional<Confidence> confidence;
  Attrs attrs;
  std::vector<Evidence> evidence;

  friend bool operator==(const Edge&, const Edge&) = default;
};

/// A code-quality or architecture problem.
struct Finding {
  std::string rule;
  std::string subject;  ///< node id
  std::string message;  ///< in the language of the scan
  Confidence confidence = Confidence::moyenne;
  Attrs attrs;
  Evidence evidence;

  friend bool operator==(const Finding&, const Finding&) = default;
};

/// Something the scan could not settle.
struct Unresolved {
  std::string kind;
  std::string detail;
  Evidence evidence;

  friend bool operator==(const Unresolved&, const Unresolved&) = default;
};

/// Maps with fewer nodes and edges than this are worked on by the calling thread alone: below
/// some tens of thousands of records, starting threads costs more than they bring.
inline constexpr size_t PARALLEL_RECORDS_MIN = size_t{1} << 15;
/// The threads that work on a large map: one per processor, at most 16.
unsigned graph_threads();

/// What one canonical sort learnt of the order of a map's ids, for the next sort that is given it:
/// a map made again after a small edit mostly lists the same ids in the same order, and those
/// sort the same way. Holds a copy of the ids as they came.
class CanonicalOrder {
 public:
  CanonicalOrder();
  ~CanonicalOrder();
  CanonicalOrder(const CanonicalOrder&) = delete;
  CanonicalOrder& operator=(const CanonicalOrder&) = delete;

 private:
  friend struct Graph;
  struct Learnt;
  std::unique_ptr<Learnt> learnt_;
};

/// The map of one scan.
struct Graph {
  Graph() = default;
  Graph(const Graph&) = default;
  Graph(Graph&&) noexcept = default;
  Graph& operator=(const Graph&) = default;
  Graph& operator=(Graph&&) noexcept = default;
  /// A large map's nodes and edges are freed on several threads: on one, a map of a hundred
  /// thousand records took as long to free as to copy on all of them.
  ~Graph();

  std::string schema;
  std::string generator;
  std::string target;
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  std::vector<Unresolved> unresolved;
  std::vector<Finding> findings;

  /// An empty map with the fixed schema and generator texts.
  static Graph make(std::string_view target);

  /// Sorts every list, drops duplicate nodes and merges edges of equal id. Idempotent. Large
  /// lists are sorted on up to `threads` threads (0: as many as the map's size is worth, at most
  /// one per processor and 16); the result is the same for any number.
  void canonicalize(unsigned threads = 0);
  /// The same sort, whose order of the nodes and of the edges is taken from `order` when their
  /// ids came in the order it learnt last, and learnt otherwise.
  void canonicalize(CanonicalOrder& order, unsigned threads = 0);

  /// The pretty JSON form, followed by one line feed.
  std::string to_json() const;
  /// The compact JSON form, without a final line feed.
  std::string to_compact_json() const;
  /// The text of `to_json`, handed to `put` in consecutive pieces: the long lists are written on
  /// several threads meanwhile, and each piece goes to `put` as soon as it and those before it
  /// are made, so that whatever `put` does with them overlaps the making. Stops at the first
  /// `put` that returns false, and returns false then.
  bool write_json(const std::function<bool(std::string_view)>& put) const;
  /// Reads either JSON form back.
  static Result<Graph> from_json(std::string_view text);

  friend bool operator==(const Graph&, const Graph&) = default;

 private:
  void canonicalize_with(CanonicalOrder::Learnt* learnt, unsigned threads);
};

inline constexpr std::string_view GRAPH_SCHEMA = "tiravelon/graph@1";
inline constexpr std::string_view GENERATOR = "tiravelon 0.1.0";

}  // namespace tiravelon
