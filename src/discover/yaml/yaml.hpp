#pragma once
// YAML documents as small untyped trees whose scalars remember where they stand, so that each
// fact read from a configuration file can cite its line and column. No type is resolved,
// anchors are not followed and tags are dropped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tiravelon::yaml {

/// Deepest nesting of collections that `parse` accepts; a deeper document is a reader error.
inline constexpr size_t MAX_DEPTH = 256;

/// One node of a tree: a variant of `Map`, `Seq`, `Scalar` and `Null`, in that order. Only
/// scalars carry a position. A node owns its children; destroying it never recurses on the
/// depth of the tree (copying and comparing do, which `MAX_DEPTH` bounds for parsed trees).
struct Yaml {
  /// A mapping: its entries in document order, duplicate keys kept.
  struct Map {
    std::vector<std::pair<std::string, Yaml>> entries;
    // Defined out of line: comparing the entries needs `Yaml` complete.
    friend bool operator==(const Map&, const Map&);
  };
  /// A sequence: its items in document order.
  struct Seq {
    std::vector<Yaml> items;
    friend bool operator==(const Seq&, const Seq&) = default;
  };
  /// A scalar's text after unquoting, escapes and folding; 1-based line and column in characters.
  struct Scalar {
    std::string text;
    uint32_t line = 1;
    uint32_t column = 1;
    friend bool operator==(const Scalar&, const Scalar&) = default;
  };
  /// An alias: the anchored node is not copied to its place.
  struct Null {
    friend bool operator==(const Null&, const Null&) = default;
  };

  std::variant<Map, Seq, Scalar, Null> value;

  Yaml() : value(Null{}) {}
  Yaml(Map m) : value(std::move(m)) {}
  Yaml(Seq s) : value(std::move(s)) {}
  Yaml(Scalar s) : value(std::move(s)) {}
  Yaml(Null n) : value(n) {}
  Yaml(const Yaml&) = default;
  Yaml(Yaml&&) noexcept = default;
  Yaml& operator=(const Yaml&) = default;
  Yaml& operator=(Yaml&&) noexcept = default;
  /// Frees the tree with an explicit work list, so a deep tree cannot exhaust the stack.
  ~Yaml();

  /// The mapping, or null when this node is something else.
  const Map* as_map() const { return std::get_if<Map>(&value); }
  /// The sequence, or null when this node is something else.
  const Seq* as_seq() const { return std::get_if<Seq>(&value); }
  /// The scalar, or null when this node is something else.
  const Scalar* as_scalar() const { return std::get_if<Scalar>(&value); }
  /// Whether this node stands for an alias.
  bool is_null() const { return std::holds_alternative<Null>(value); }
  /// The value of the first entry whose key is `key`; null when there is none or this is no map.
  const Yaml* get(std::string_view key) const;

  friend bool operator==(const Yaml&, const Yaml&) = default;
};

/// What the event parser reports, in document order.
enum class EventKind : uint8_t {
  stream_start,
  stream_end,
  document_start,
  document_end,
  sequence_start,
  sequence_end,
  mapping_start,
  mapping_end,
  scalar,
  alias,
  nothing,
};

/// How a scalar was written.
enum class ScalarStyle : uint8_t { plain, single_quoted, double_quoted, literal, folded };

/// One parser event; `text` and `style` only for scalars.
struct Event {
  EventKind kind = EventKind::nothing;
  std::string text;
  ScalarStyle style = ScalarStyle::plain;
};

/// Where an event starts: line from 1, column from 0, both in characters.
struct Mark {
  uint32_t line = 1;
  uint32_t column = 0;
};

/// One collection still open while a tree is built.
struct Frame {
  /// A mapping being filled; `pending` holds a key that awaits its value.
  struct Mapping {
    std::vector<std::pair<std::string, Yaml>> entries;
    std::optional<std::string> pending;
  };
  /// A sequence being filled.
  struct Sequence {
    std::vector<Yaml> items;
  };
  std::variant<Mapping, Sequence> open;
};

/// Grows trees from the events of one text, with an explicit stack (no recursion on depth).
struct Builder {
  std::vector<Frame> stack;  ///< open collections, innermost last
  std::vector<Yaml> docs;    ///< finished document roots, in order

  /// Handles one event that starts at `mark`. Never fails; a mismatched end is absorbed.
  void on_event(Event event, Mark mark);
  /// Attaches a finished node: to `docs`, to the open sequence, or as key or value of the open map.
  void push(Yaml node);
};

/// Every document of `text`, in order. Empty on any syntax error (documents already complete
/// are dropped too), on an alias to an anchor not defined before it in its document, and on
/// nesting deeper than `MAX_DEPTH`.
std::vector<Yaml> parse(std::string_view text);

/// The value on the first line that begins, in its first column, with `key` and a colon: the
/// rest of the line cut before " #", trimmed, without leading and trailing double quotes.
/// Nothing when no line has the key. Reads lines only; the text is not parsed.
std::optional<std::string> top_value(std::string_view text, std::string_view key);

}  // namespace tiravelon::yaml
