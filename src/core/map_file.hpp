#pragma once
// The JSON text of a map and of its records, in one fixed layout: pretty (two-space indentation,
// one member or element per line, "[]" and "{}" when empty) or compact (no whitespace at all).
// Strings escape only the quotation mark, the reverse solidus and control characters; everything
// else, "/" and non-ASCII included, is written as raw UTF-8. The same writer serves every report
// that embeds evidence or findings, so they read the same wherever they appear.
//
// Typical use by a report writer:
//
//   std::string out;
//   JsonWriter w(out, JsonLayout::pretty);
//   w.begin_object();
//   w.key("schema");
//   w.string("tiravelon/brief@1");
//   write_optional_evidence_member(w, fact.evidence ? &*fact.evidence : nullptr);
//   w.end_object();

#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/graph.hpp"

namespace tiravelon {

/// How written JSON is laid out.
enum class JsonLayout : uint8_t { pretty, compact };

/// Appends JSON to a caller's buffer, placing separators, line breaks and indentation itself.
/// Calls must form well-nested JSON: inside an object, every value is preceded by `key`.
class JsonWriter {
 public:
  /// Appends to `out`. `level` is the nesting level of the first value written: in the pretty
  /// layout its members are indented by 2 * (level + 1) spaces and its closing bracket by 2 * level.
  JsonWriter(std::string& out, JsonLayout layout, unsigned level = 0);

  /// Treats an object whose "{" (and, if `has_members`, some members) the caller already wrote
  /// at this writer's level as open, so that `key` and `end_object` continue it.
  void resume_object(bool has_members);
  /// The same for an array whose "[" the caller already wrote.
  void resume_array(bool has_elements);

  /// Opens an object as the next value.
  void begin_object();
  /// Closes the innermost open object; "{}" when it got no member.
  void end_object();
  /// Opens an array as the next value.
  void begin_array();
  /// Closes the innermost open array; "[]" when it got no element.
  void end_array();
  /// Starts a member of the innermost open object: separator, line break and indentation,
  /// the key as a JSON string and the colon. The next call writes the member's value.
  void key(std::string_view k);

  /// A JSON string with the map's escaping (invalid UTF-8 bytes become U+FFFD).
  void string(std::string_view s);
  /// An integer of any width in plain decimal ("-" before a negative one).
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  void number(T n) {
    if constexpr (std::is_signed_v<T>) {
      signed_number(static_cast<int64_t>(n));
    } else {
      unsigned_number(static_cast<uint64_t>(n));
    }
  }
  /// A float in its shortest round-trip form, with ".0" when that form is a whole number;
  /// `null` for NaN and infinities, which JSON cannot hold.
  void number(double d);
  /// `true` or `false`.
  void boolean(bool b);
  /// `null`.
  void null();
  /// Any JSON value, objects in key order, without recursion (any depth).
  void value(const nlohmann::json& v);

  /// Writes `count` elements into the innermost open array, element `i` by `write(writer, i)`,
  /// slices of them on up to `threads` threads: the bytes are those of writing them one by one
  /// here. `write` must write exactly one value and may be called on several threads at once.
  void elements(size_t count, const std::function<void(JsonWriter&, size_t)>& write, unsigned threads);

  /// The texts of `count` elements of an array nested `depth` levels deep (the depth the values
  /// of an array opened next by this writer have is `depth() + 1`), written ahead of the array
  /// in slices on up to `threads` threads, for `splice`. Each slice begins with its separator.
  static std::vector<std::string> element_slices(JsonLayout layout, unsigned depth, size_t count,
                                                 const std::function<void(JsonWriter&, size_t)>& write,
                                                 unsigned threads);
  /// Appends the slices made by `element_slices` at this array's depth as elements of the
  /// innermost open array, copying them on up to `threads` threads; the slices are emptied.
  void splice(std::vector<std::string>& slices, unsigned threads);
  /// Appends `json`, the text of one value written before in the compact layout, as the next
  /// value.
  void raw_value(std::string_view json);
  /// Takes the innermost open array as holding elements that were written past this writer,
  /// straight to where its text goes.
  void continued_array() { has_items_.back() = true; }
  /// The nesting level of the next value written.
  unsigned depth() const { return level_ + static_cast<unsigned>(has_items_.size()); }
  /// Makes room for `bytes` more bytes in the buffer at once.
  void reserve(size_t bytes) { out_.reserve(out_.size() + bytes); }

  /// Whether the writer is in the pretty layout.
  bool pretty() const { return pretty_; }

 private:
  void before_value();
  void line_break();
  void signed_number(int64_t n);
  void unsigned_number(uint64_t n);

  std::string& out_;
  bool pretty_;
  unsigned level_;
  std::vector<bool> has_items_;  // one per open container
  bool after_key_ = false;
};

/// Where each node and each edge of a map lies in its compact text (`Graph::to_compact_json`):
/// [start, end) byte offsets, in list order.
struct CompactSpans {
  std::vector<std::pair<size_t, size_t>> nodes;
  std::vector<std::pair<size_t, size_t>> edges;
};

/// The bytes of `g.to_compact_json()`, with where its nodes and edges lie in `spans`. Given the
/// last map written this way, its text and its spans, every node and edge equal to the one of the
/// same id there is copied from that text rather than written again: a map rescanned after an
/// edit keeps nearly all its elements.
std::string compact_json_reusing(const Graph& g, CompactSpans& spans, const Graph* last = nullptr,
                                 std::string_view last_text = {}, const CompactSpans* last_spans = nullptr);

/// Appends `s` as a JSON string with the map's escaping.
void append_json_string(std::string& out, std::string_view s);
/// Appends any JSON value in `layout`, starting at nesting `level` (see `JsonWriter`).
void write_json(std::string& out, const nlohmann::json& v, JsonLayout layout, unsigned level = 0);
/// Any JSON value as text in `layout`, without a final line feed.
std::string json_text(const nlohmann::json& v, JsonLayout layout);

/// Writes an evidence object as the next value.
void write_evidence(JsonWriter& w, const Evidence& e);
/// Writes a finding object as the next value.
void write_finding(JsonWriter& w, const Finding& f);
/// Writes an unresolved-item object as the next value.
void write_unresolved(JsonWriter& w, const Unresolved& u);
/// Writes a node object as the next value.
void write_node(JsonWriter& w, const Node& n);
/// Writes an edge object as the next value.
void write_edge(JsonWriter& w, const Edge& e);
/// Writes the member "evidence" holding a list of evidence objects into the open object.
void write_evidence_list_member(JsonWriter& w, std::span<const Evidence> evidence);
/// Writes the member `key` holding a list of finding objects into the open object.
void write_findings_member(JsonWriter& w, std::string_view key, std::span<const Finding> findings);
/// Writes the member "evidence" holding one evidence object, or `null` when `evidence` is null.
void write_optional_evidence_member(JsonWriter& w, const Evidence* evidence);
/// Writes a whole map as the next value.
void write_graph(JsonWriter& w, const Graph& g);

/// The JSON string value of a node type's name ("package" for `NodeType::package`).
nlohmann::json node_type_value(NodeType t);

/// Why a map text could not be read, and where (1-based line; 1-based column in characters).
struct ReadError {
  std::string message;
  uint32_t line = 0;
  uint32_t column = 0;
};

/// Reads a map in either form (or any record given in array form); nothing of a partly read map
/// is returned. Refuses duplicate fields, absent required fields, unknown enumeration names,
/// values of the wrong kind, nesting deeper than 128 levels and anything after the value.
std::expected<Graph, ReadError> read_graph(std::string_view text);

}  // namespace tiravelon
