#pragma once
// Cross-service flows: the statements of a source file that cross the boundary of its unit (HTTP
// requests, messages published or consumed, object storage, e-mail, files, database queries),
// found on the file's single syntax tree by one detector per language, and the small text and
// tree functions every detector shares. Linking these records into the map is in link.hpp.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "core/regex.hpp"
#include "discover/code/lang.hpp"
#include "discover/code/syntax.hpp"

namespace tiravelon::flows {

using code::syntax::Node;

/// One boundary-crossing statement. Kinds, operations and rules are static texts of the
/// detectors; everything else is owned.
struct Flow {
  std::string_view kind;                 ///< "http", "broker", "storage", "email", "file", "database"
  std::string_view op;                   ///< "call", "publish", "consume", "read", "write", "query", "send"
  std::string tech;                      ///< library, module, class or API crossed through
  std::optional<std::string> target;     ///< destination as written; never empty or blank
  std::vector<std::string> entities;     ///< tables or entities touched; no empty name
  std::string_view rule;                 ///< detector rule id, such as "js.http@1"
  uint32_t line = 1;                     ///< 1-based line of the anchor node's start
  uint32_t col = 1;                      ///< 1-based column of that start, in bytes
  Confidence confidence = Confidence::haute;
  std::optional<std::string_view> package;  ///< "npm:typeorm": kept only if the unit depends on it
  std::optional<std::string> requires_;     ///< a name some file of the scan must declare

  /// A flow anchored at the start of `node`, without target, entities, package or requirement.
  static Flow at(Node node, std::string_view kind, std::string_view op, std::string_view tech,
                 std::string_view rule, Confidence confidence);
  /// The flow with `text` as its target when it holds a non-white-space character (kept as
  /// written, not trimmed), else without target.
  Flow with_target(std::optional<std::string> text) &&;
  /// `with_target` of `text` without the credentials an address may carry (user information,
  /// the values of secret-looking parameters), so that none is ever stored.
  Flow with_safe_target(std::optional<std::string> text) &&;
  /// The flow with `list` as its entities, in its order; empty names are left out.
  Flow with_entities(std::vector<std::string> list) &&;
  /// Without `text`, the flow unchanged. With it, the operation read from the statement's first
  /// keyword (past a common-table-expression list) and the sorted distinct table names it holds.
  Flow sql(std::optional<std::string_view> text) &&;

  friend bool operator==(const Flow&, const Flow&) = default;
};

/// One file's detection result.
struct Found {
  /// Ordered by (line, col, kind); no two flows share all three.
  std::vector<Flow> flows;
  /// Names the file declares for other files' flows to require; sorted, distinct.
  std::vector<std::string> declared;

  friend bool operator==(const Found&, const Found&) = default;
};

/// The flows and declared names of one parsed file of language `lang`, whose tree has `root` and
/// was parsed from `text`. Never fails: what is not recognised yields nothing.
Found from_tree(code::Lang lang, Node root, std::string_view text);

/// A detector that rides a walk another reader of the file makes anyway (a walk of its own would
/// cost a fifth of the parse): fed every named node of the tree in document pre-order, then asked
/// once for what it found.
class Rider {
 public:
  virtual ~Rider() = default;
  /// Looks at one node of the walk.
  virtual void visit(Node node) = 0;
  /// Appends the flows and declared names found, in the order found, to `found`.
  virtual void finish(Found& found) = 0;
  /// The kinds `visit` acts on, as `code::SmellVisitor::acted_kinds` says them.
  virtual bool acted_kinds(std::vector<TSSymbol>& /*out*/) const { return false; }
};

/// The riding detector of `lang` for the tree `root` of `text`; null for a language whose
/// detector, if any, walks on its own.
std::unique_ptr<Rider> rider(code::Lang lang, Node root, std::string_view text);

/// `from_tree` as the parse keeps it: null when both lists are empty.
std::shared_ptr<const Found> found_of(code::Lang lang, Node root, std::string_view text);

/// Puts what detectors appended in order: flows by (line, col, kind), the first appended of one
/// place and kind kept; declared names sorted without repeats.
void order(Found& found);
/// `found` shared, or null when both its lists are empty.
std::shared_ptr<const Found> kept(Found found);

/// Whether a string literal reads as an SQL statement (compiled once, shared by all threads).
const Regex& SQL_TEXT();
/// Finds table names after from, join, into, update and table (group 1, possibly qualified).
const Regex& SQL_TABLE();

/// The table names of an SQL text, in order of appearance, quotes removed, keywords dropped.
std::vector<std::string> sql_tables(std::string_view text);

/// The text itself when it is an absolute http or https address with a host, else nothing.
std::optional<std::string> absolute_url(std::string_view text);
std::optional<std::string> absolute_url(std::string&& text);

/// The queue name of a queue address: its last '/'-separated segment, trailing '/' ignored.
std::string queue_of(std::string_view text);
std::string queue_of(std::string&& text);

/// `text` with its first character upper-cased (full Unicode mapping, so one character may become
/// several) and the rest unchanged; the empty text stays empty.
std::string upper_first(std::string_view text);

/// Several destinations in one target, separated by ',' as linking splits them; none for an
/// empty list.
std::optional<std::string> joined_targets(const std::vector<std::string>& names);

/// Whether `text` is one of `names`.
inline bool one_of(std::string_view text, std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    if (name == text) return true;
  }
  return false;
}
inline bool one_of(std::string_view text, std::initializer_list<std::string_view> names) {
  return one_of(text, std::span<const std::string_view>(names.begin(), names.size()));
}

/// The run of identifier characters (ASCII letters, digits, '_', any byte of a non-ASCII
/// character) that ends `text`: the member or type name that closes a dotted expression.
std::string_view trailing_name(std::string_view text);

/// The slice of `text` that `node` covers; `node` belongs to the tree parsed from `text`.
inline std::string_view src(Node node, std::string_view text) { return node.text(text); }

/// The named children of `node`, in order.
std::vector<Node> named(Node node);

/// Calls `visit(node)` on `root` and every named descendant, parents before children, children
/// in source order, without recursion.
template <class Visit>
void walk(Node root, Visit&& visit) {
  code::syntax::walk(
      root,
      [&](Node node, std::span<const Node>) {
        visit(node);
        return true;
      },
      true);
}

}  // namespace tiravelon::flows
