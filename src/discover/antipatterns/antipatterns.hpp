#pragma once
// The antipattern rules of TypeScript, TSX, JavaScript, Python, Go and Java files, run on the
// file's single syntax tree, and the helpers every rule family shares. (The C# rules run from the
// C# file summary instead: see discover/smells/csharp.hpp.)

#include <tree_sitter/api.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/regex.hpp"
#include "discover/code/lang.hpp"
#include "discover/code/specs.hpp"
#include "discover/code/syntax.hpp"
#include "discover/smells/smell.hpp"

namespace tiravelon::antipatterns {

using code::syntax::Node;
using smells::Smell;

/// The smells of one parsed file of language `lang`, sorted by (line, column, rule) and thinned
/// (a smell whose line and rule equal those of the one kept before it is dropped). C# and markup
/// files give none here.
std::vector<Smell> from_tree(Node root, std::string_view text, code::Lang lang);

/// The rules of `lang` for the tree `root` of `text`, to be fed every named node of one walk
/// (which another reader may share) and then asked for the smells; null for C# and markup.
std::unique_ptr<code::SmellVisitor> rules(Node root, std::string_view text, code::Lang lang);

/// Feeds every named node of the subtree of `root` to `visitor`, in document pre-order.
void walk_named(Node root, code::SmellVisitor& visitor);

/// The node's slice of `text`.
inline std::string_view src(Node node, std::string_view text) { return node.text(text); }

/// The excerpt of a piece of code: its first line (without a trailing '\r'), trimmed of white
/// space, cut to 59 characters and "…" when longer than 60; invalid UTF-8 shown as U+FFFD.
std::string short_(std::string_view code);

/// Source text as a piece of a message: invalid UTF-8 shown as U+FFFD.
std::string shown(std::string_view source);

/// Whether `inner` lies inside `outer`, bounds included (a node is within itself).
inline bool within(Node inner, Node outer) {
  return inner.start() >= outer.start() && inner.end() <= outer.end();
}

/// The named children of `node`, in order.
inline std::vector<Node> named(Node node) { return code::syntax::named_children(node); }

/// Calls `visit(node, ancestors)` on every node of the subtree of `root` (root included, named and
/// anonymous alike) in document pre-order; `ancestors` runs from `root` to the node's parent.
/// Never recurses, so a deep tree needs no deep call stack.
template <class Visit>
void walk(Node root, Visit&& visit) {
  code::syntax::walk(root, [&](Node node, std::span<const Node> ancestors) {
    visit(node, ancestors);
    return true;
  });
}

/// The case-insensitive pattern that tells SQL text (select … from, delete from, insert or
/// replace … values, update … set); its any-text parts stop at a line feed.
const Regex& sql_pattern();

/// The 1-based line and byte column of a node's first byte, as smells carry them.
inline uint32_t line_of(Node node) { return node.row() + 1; }
inline uint32_t col_of(Node node) { return node.column() + 1; }

/// The work a file's rules may spend beyond the walk itself: climbs to ancestors, searches of an
/// enclosing function and the readers of nested expressions each take from it. A hostile file
/// (tens of thousands of nested terms, each a candidate) exhausts it, after which those searches
/// give up and report nothing, so a file costs a bounded multiple of its size.
class Budget {
 public:
  /// A budget for a file of `text`.
  explicit Budget(std::string_view text) : left_((size_t{1} << 20) + 2 * text.size()) {}
  /// A budget of exactly `units`.
  static Budget of(size_t units) {
    Budget b{std::string_view()};
    b.left_ = units;
    return b;
  }
  /// Takes `n` units; false, taking all that is left, when fewer remain.
  bool take(size_t n = 1) {
    if (left_ < n) {
      left_ = 0;
      return false;
    }
    left_ -= n;
    return true;
  }
  /// Whether the budget is spent.
  bool spent() const { return left_ == 0; }

 private:
  size_t left_;
};

/// What the visitor of every rule family keeps for one file: its text, the smells found so far
/// and the budget of its searches.
class FileVisitor : public code::SmellVisitor {
 public:
  explicit FileVisitor(std::string_view text) : text_(text), budget_(text) {}
  std::vector<Smell> finish() override { return std::move(out_); }

 protected:
  /// Appends a smell anchored at `anchor`'s first byte.
  void add(std::string message, std::string_view rule, Node anchor, bool weak) {
    out_.push_back(Smell{std::move(message), rule, line_of(anchor), col_of(anchor), weak});
  }

  std::string_view text_;
  std::vector<Smell> out_;
  Budget budget_;
};

/// What a metered walk does after visiting a node.
enum class Step : uint8_t {
  enter,  ///< go on into the node's children
  skip,   ///< go on, but not into the node's children
  stop,   ///< end the walk
};

/// Walks the subtree of `root` in document pre-order like `walk`, taking one unit of `budget` per
/// node visited; `visit(node, ancestors)` returns the `Step` to take. Returns false when the
/// budget ran out before the walk ended (the caller then gives up on what it was looking for).
template <class Visit>
bool walk_metered(Node root, Budget& budget, Visit&& visit) {
  if (root.null()) return true;
  struct Cursor {
    TSTreeCursor c;
    ~Cursor() { ts_tree_cursor_delete(&c); }
  } cursor{ts_tree_cursor_new(root.raw())};
  std::vector<Node> path;
  for (;;) {
    if (!budget.take()) return false;
    Node node(ts_tree_cursor_current_node(&cursor.c));
    Step step = visit(node, std::span<const Node>(path));
    if (step == Step::stop) return true;
    if (step == Step::enter && ts_tree_cursor_goto_first_child(&cursor.c)) {
      path.push_back(node);
      continue;
    }
    while (!ts_tree_cursor_goto_next_sibling(&cursor.c)) {
      if (path.empty() || !ts_tree_cursor_goto_parent(&cursor.c)) return true;
      path.pop_back();
    }
  }
}

/// Walks, in document order, the nodes of `body` that end at or before the first byte of `at`,
/// calling `look(node)` on each (the nodes around `at` are entered, not looked at). False when the
/// budget ran out first.
template <class Look>
bool walk_before(Node body, Node at, Budget& budget, Look&& look) {
  return walk_metered(body, budget, [&](Node n, std::span<const Node>) {
    // The walk meets nodes in the order of their first bytes: none after this one comes earlier.
    if (n.start() >= at.start()) return Step::stop;
    if (n.end() <= at.start()) look(n);
    return Step::enter;
  });
}

/// Whether `look(node)` holds for one of the nodes of `body` that start at or after the end of
/// `after`, met in document order; nothing when the budget ran out before an answer.
template <class Look>
std::optional<bool> any_after(Node body, Node after, Budget& budget, Look&& look) {
  bool found = false;
  bool complete = walk_metered(body, budget, [&](Node n, std::span<const Node>) {
    if (n.end() <= after.end()) return Step::skip;
    if (n.start() >= after.end() && look(n)) found = true;
    return found ? Step::stop : Step::enter;
  });
  if (found) return true;
  if (!complete || budget.spent()) return std::nullopt;
  return false;
}

/// How a reader of a concatenation takes one of its nodes.
enum class Part : uint8_t {
  sum,    ///< a '+' of two operands: its left and right fields are read next, in that order
  group,  ///< parentheses: its named children are read next, in order
  first,  ///< parentheses of which only the first named child counts: it is read next
  taken,  ///< an operand the reader has taken
  stop,   ///< the reading ends here, unfinished
};

/// Reads the operands of a concatenation left to right with an explicit stack, since a chain of
/// '+' can be as deep as the file is long: `part(node)` says how each node is taken, `left` and
/// `right` are the grammar's fields of a sum, absent nodes are passed over, and each node read
/// takes one unit of `budget` when one is given. False when the budget ran out or `part` stopped.
template <class Classify>
bool read_sum(Node node, TSFieldId left, TSFieldId right, Budget* budget, Classify&& part) {
  std::vector<Node> stack{node};
  while (!stack.empty()) {
    Node n = stack.back();
    stack.pop_back();
    if (n.null()) continue;
    if (budget && !budget->take()) return false;
    switch (part(n)) {
      case Part::sum:
        stack.push_back(n.field(right));
        stack.push_back(n.field(left));
        break;
      case Part::group: {
        std::vector<Node> inner = code::syntax::named_children(n);
        for (size_t i = inner.size(); i-- > 0;) stack.push_back(inner[i]);
        break;
      }
      case Part::first:
        stack.push_back(n.named_child(0));
        break;
      case Part::taken:
        break;
      case Part::stop:
        return false;
    }
  }
  return true;
}

/// Node kinds of one grammar mapped to a rule family's own small enumeration `E` (whose value 0
/// means "none of ours"), resolved once per grammar so that a rule tests a kind with one lookup.
template <class E>
class Kinds {
 public:
  /// One entry: the kind's name, whether it is a named node, and the value it maps to.
  struct Name {
    std::string_view name;
    E kind;
    bool named = true;
  };
  Kinds(const TSLanguage* lang, std::initializer_list<Name> names) {
    uint32_t count = ts_language_symbol_count(lang);
    by_symbol_.assign(count, E{});
    for (uint32_t s = 0; s < count; ++s) {
      auto symbol = static_cast<TSSymbol>(s);
      TSSymbolType type = ts_language_symbol_type(lang, symbol);
      if (type == TSSymbolTypeAuxiliary) continue;
      std::string_view n = ts_language_symbol_name(lang, symbol);
      for (const Name& k : names) {
        if (k.name == n && k.named == (type == TSSymbolTypeRegular)) by_symbol_[s] = k.kind;
      }
    }
  }
  /// The family's kind of `node` (E{} for every other kind and for the null node).
  E of(Node node) const {
    TSSymbol s = node.symbol();
    return node.null() || s >= by_symbol_.size() ? E{} : by_symbol_[s];
  }
  /// The family's kind of a node whose symbol is `s` (a walk that asked once hands it on).
  E of(TSSymbol s) const { return s >= by_symbol_.size() ? E{} : by_symbol_[s]; }
  /// The ids of every symbol that maps to one of `kinds`.
  std::vector<TSSymbol> symbols(std::initializer_list<E> kinds) const {
    std::vector<TSSymbol> out;
    for (size_t s = 0; s < by_symbol_.size(); ++s) {
      if (by_symbol_[s] != E{} && std::find(kinds.begin(), kinds.end(), by_symbol_[s]) != kinds.end()) {
        out.push_back(static_cast<TSSymbol>(s));
      }
    }
    return out;
  }

 private:
  std::vector<E> by_symbol_;
};

/// The id of the field `name` of grammar `lang` (0 when it has none).
TSFieldId field_id(const TSLanguage* lang, std::string_view name);

/// `s` without the characters of `chars` at both ends.
std::string_view trim_chars(std::string_view s, std::string_view chars);

/// `text` with every line feed replaced by a space, ready for `sql_pattern`.
std::string without_line_feeds(std::string_view text);

}  // namespace tiravelon::antipatterns
