#pragma once
// A thin owning layer over the tree-sitter runtime: parsers and trees that free themselves, node
// handles with the few questions the readers ask, the ids of the node kinds and fields they test
// resolved once per grammar, and iterative walks (a syntax tree can be deeper than any call
// stack, so nothing here recurses over a tree).

#include <preorder.h>
#include <tree_sitter/api.h>

#include <array>
#include <initializer_list>
#include <new>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "discover/code/lang.hpp"

namespace tiravelon {
class Reservations;
}

namespace tiravelon::code::syntax {

/// A node of a syntax tree: a small handle, valid while its tree lives. A default node is null.
class Node {
 public:
  Node() : node_{} {}
  explicit Node(TSNode node) : node_(node) {}
  /// A node whose kind id is known already: the walks give it, since every visitor asks it.
  Node(TSNode node, TSSymbol symbol) : node_(node), symbol_(symbol) {}

  /// Whether this is the null node (an absent child or field). The runtime's own test, inline:
  /// the readers ask it of nearly every node they look at.
  bool null() const { return node_.id == nullptr; }
  explicit operator bool() const { return !null(); }

  /// The kind name as the grammar spells it ("call_expression", "+", …).
  std::string_view kind() const { return null() ? std::string_view() : ts_node_type(node_); }
  /// The kind id (the grammar's public symbol); 0 for the null node.
  TSSymbol symbol() const { return symbol_ != UNKNOWN ? symbol_ : null() ? 0 : ts_node_symbol(node_); }
  /// Whether the node is named (not a bare token of the grammar).
  bool named() const { return !null() && ts_node_is_named(node_); }

  /// Byte range in the parsed text.
  uint32_t start() const { return null() ? 0 : ts_node_start_byte(node_); }
  uint32_t end() const { return null() ? 0 : ts_node_end_byte(node_); }
  /// 0-based row of the first byte.
  uint32_t row() const { return null() ? 0 : ts_node_start_point(node_).row; }
  /// 0-based column of the first byte, in bytes.
  uint32_t column() const { return null() ? 0 : ts_node_start_point(node_).column; }
  /// The node's slice of `source` (the text the tree was parsed from), clamped to it.
  std::string_view text(std::string_view source) const;

  uint32_t child_count() const { return null() ? 0 : ts_node_child_count(node_); }
  uint32_t named_child_count() const { return null() ? 0 : ts_node_named_child_count(node_); }
  /// Child `i` (null when out of range); linear in `i`: iterate with `children` instead.
  Node child(uint32_t i) const { return null() ? Node() : Node(ts_node_child(node_, i)); }
  Node named_child(uint32_t i) const {
    return null() ? Node() : Node(ts_node_named_child(node_, i));
  }
  /// The first child under field `field` (null when none or when `field` is 0).
  Node field(TSFieldId field) const;
  /// The first child under the field named `name`.
  Node field(std::string_view name) const;
  /// The parent node; costs a descent from the root, so walks keep their own ancestor lists.
  Node parent() const { return null() ? Node() : Node(ts_node_parent(node_)); }

  /// The runtime's handle.
  TSNode raw() const { return node_; }

  /// The same node of the same tree (not merely equal text).
  friend bool operator==(const Node& a, const Node& b) {
    if (a.null() || b.null()) return a.null() && b.null();
    return ts_node_eq(a.node_, b.node_);
  }

 private:
  static constexpr TSSymbol UNKNOWN = UINT16_MAX;
  TSNode node_;
  TSSymbol symbol_ = UNKNOWN;
};

/// The children of `node` (named and anonymous), in order.
std::vector<Node> children(Node node);
/// The named children of `node`, in order.
std::vector<Node> named_children(Node node);
/// The children of `node` under field `field`, in order (all of them, not only the first).
std::vector<Node> children_by_field(Node node, TSFieldId field);

/// An owned syntax tree.
class Tree {
 public:
  explicit Tree(TSTree* tree) : tree_(tree) {}
  ~Tree();
  Tree(Tree&& other) noexcept : tree_(other.tree_) { other.tree_ = nullptr; }
  Tree& operator=(Tree&& other) noexcept;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  /// The root node.
  Node root() const { return Node(ts_tree_root_node(tree_)); }

 private:
  TSTree* tree_;
};

/// The most bytes of text one read hands the runtime in a budgeted parse.
inline constexpr uint32_t READ_CHUNK = 4096;

/// A cap on the work of one parse, counted and never timed, so that a text under a grammar
/// spends the same on every machine and every run. Four counts, one per kind of work that can
/// grow out of proportion to a text: the runtime's progress checks (it makes one after every
/// hundred parser operations: shifts, reductions, steps of error recovery); the bytes it asks
/// its allocator for (the steps whose own cost grows with the input, such as error recovery
/// wrapping ever longer runs of skipped tokens); its reads of the text, `READ_CHUNK` bytes at
/// most each (a lexer that rescans the rest of the text for every token); and the steps inside
/// operations that the runtime counts for us (work.h: parse-table lookups and walks down the
/// parse stack, which error recovery can repeat over the whole stack or every lookahead at each
/// operation, and the subtrees those walks copy). The steps are weighed against how far the
/// parse has got, not against the whole text, so that a text that is costly from its start is
/// given up early, however long it is. The parse is given up once past any cap: the text then
/// reads as ended, the operation under way walks the parse stack along one path only (one
/// operation of error recovery could otherwise take memory in the square of the text), and the
/// parse ends at its next operation. With `memory`, the parse first reserves there what its
/// allocation cap may come to, waiting while the parses in flight beside it hold too much: that
/// changes when it runs, never what it gives.
struct Budget {
  uint64_t checks = UINT64_MAX;     ///< the most progress checks the parse may make
  uint64_t allocated = UINT64_MAX;  ///< the most bytes the runtime may ask for
  uint64_t reads = UINT64_MAX;      ///< the most reads of the text
  uint64_t steps = UINT64_MAX;      ///< the most lookups and stack steps at the text's start...
  uint64_t steps_per_byte = 0;      ///< ...and the more for each byte the parse has reached
  Reservations* memory = nullptr;   ///< where the parse reserves its memory while it runs
};

/// What a parse under a budget gives.
struct Attempt {
  std::optional<Tree> tree;  ///< nothing when the runtime refused or the budget ran out
  bool exhausted = false;    ///< whether the budget ran out (then there is no tree)
  uint64_t checks = 0;       ///< the progress checks made
  uint64_t allocated = 0;    ///< the bytes the runtime asked for
  uint64_t reads = 0;        ///< the reads of the text
  uint64_t steps = 0;        ///< the lookups and stack steps
  uint64_t reached = 0;      ///< the furthest byte the parse reached at a progress check
};

/// An owned parser; one thread at a time.
class Parser {
 public:
  Parser();
  ~Parser();
  Parser(Parser&& other) noexcept : parser_(other.parser_), language_(other.language_) {
    other.parser_ = nullptr;
  }
  Parser& operator=(Parser&& other) noexcept;
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  /// Assigns a grammar; false when the runtime refuses it (ABI version outside its range).
  bool set_language(const TSLanguage* language);
  /// Parses the whole of `text` as UTF-8, without a previous tree, on a parser made new for the
  /// text (so that nothing the runtime kept from earlier texts changes the counts), given up at
  /// the first check past `budget`; no tree when the runtime returns none or the text is too
  /// long for it (4 GiB). Every parse has a budget: `Budget{}` caps nothing.
  Attempt parse(std::string_view text, Budget budget);

 private:
  TSParser* parser_;
  const TSLanguage* language_ = nullptr;
};

/// The grammar of `lang`; `Lang::markup`, never parsed, maps to the JavaScript grammar.
const TSLanguage* grammar(Lang lang);

/// The node kinds that the readers and rules test. Each is spelled as the rules name it; the
/// table in syntax.cpp maps the few that a pinned grammar spells differently.
enum class K : uint8_t {
  // JavaScript family
  call_expression, import_, identifier, comment, string, import_statement, export_statement,
  import_require_clause, catch_clause, binary_expression, parenthesized_expression,
  template_string, template_substitution, await_expression, await_, for_in_statement,
  for_statement, while_statement, do_statement, function_, arrow_function, method_definition,
  generator_function, function_expression, function_declaration, generator_function_declaration,
  // Python
  aliased_import, import_from_statement,
  // Go
  import_spec, package_clause, package_identifier, const_spec,
  // Java
  package_declaration, scoped_identifier, import_declaration, asterisk, static_,
  class_declaration, interface_declaration, enum_declaration, record_declaration,
  annotation_type_declaration, type_parameter, type_identifier, scoped_type_identifier,
  annotation, marker_annotation, method_invocation, field_access, method_reference,
  count_
};

/// The fields that the readers and rules read.
enum class F : uint8_t {
  function, arguments, source, body, parameter, operator_, left, right, condition, increment,
  name, module_name, path, object, count_
};

/// Kind and field ids of one grammar; a kind or field the grammar lacks has id 0, which no node
/// carries and no field lookup finds.
class Vocabulary {
 public:
  explicit Vocabulary(Lang lang);
  /// Whether `node` is of kind `k`.
  bool is(Node node, K k) const {
    TSSymbol id = kinds_[static_cast<size_t>(k)];
    return id != 0 && node.symbol() == id;
  }
  /// Whether kind id `symbol` (of a node already asked) is kind `k`.
  bool is(TSSymbol symbol, K k) const {
    TSSymbol id = kinds_[static_cast<size_t>(k)];
    return id != 0 && symbol == id;
  }
  /// The id of field `f`.
  TSFieldId id(F f) const { return fields_[static_cast<size_t>(f)]; }
  /// The id of kind `k`.
  TSSymbol id(K k) const { return kinds_[static_cast<size_t>(k)]; }
  /// The first child of `node` under field `f`.
  Node field(Node node, F f) const { return node.field(id(f)); }

 private:
  std::array<TSSymbol, static_cast<size_t>(K::count_)> kinds_{};
  std::array<TSFieldId, static_cast<size_t>(F::count_)> fields_{};
};

/// The vocabulary of `lang`'s grammar, built once per process.
const Vocabulary& vocabulary(Lang lang);

/// A set of kind ids, as the table the walk reads: the kinds of leaf that a walk hands to its
/// visitor (see `walk`). Most nodes of a tree are leaves (names, numbers, comments), and most
/// readers act on none of them.
class KindSet {
 public:
  /// No kind at all.
  KindSet() = default;
  /// The kinds with these ids (0 ones, which no node carries, left out).
  explicit KindSet(std::span<const TSSymbol> kinds) {
    for (TSSymbol k : kinds) {
      if (k == 0) continue;
      if (k >= in_.size()) in_.resize(size_t{k} + 1, 0);
      in_[k] = 1;
    }
  }
  KindSet(std::initializer_list<TSSymbol> kinds) : KindSet(std::span<const TSSymbol>(kinds.begin(), kinds.size())) {}
  /// Whether kind id `k` is in the set.
  bool has(TSSymbol k) const { return k < in_.size() && in_[k] != 0; }
  /// Never null, even for no kind: the walk reads a null table as "every leaf".
  const unsigned char* data() const {
    static constexpr unsigned char NONE = 0;
    return in_.empty() ? &NONE : in_.data();
  }
  uint32_t size() const { return static_cast<uint32_t>(in_.size()); }

 private:
  std::vector<unsigned char> in_;
};

/// Walks the subtree of `root` (root included) in document pre-order without recursion.
/// `visit(node, ancestors)` gets the chain of ancestors from `root` down to the node's parent and
/// returns whether to enter the node's children. With `named_only`, anonymous nodes are neither
/// visited nor entered, which is the order of a walk over named children. With `leaves`, a node
/// below `root` without children is visited only when its kind is one of them; other nodes are
/// visited as before, so the chains of ancestors are the same.
template <class Visit>
void walk(Node root, Visit&& visit, bool named_only = false, const KindSet* leaves = nullptr) {
  struct Context {
    Visit& visit;
    std::vector<Node> path;
  } context{visit, {}};
  // The runtime's walk hands each node its depth; the chain of ancestors is the path of entered
  // nodes cut to that depth.
  auto step = [](void* raw, TSNode ts_node, TSSymbol symbol, uint32_t depth) -> bool {
    Context& c = *static_cast<Context*>(raw);
    c.path.resize(depth);
    Node node(ts_node, symbol);
    if (!c.visit(node, std::span<const Node>(c.path))) return false;
    c.path.push_back(node);
    return true;
  };
  if (!ts_preorder_walk(root.raw(), named_only, leaves ? leaves->data() : nullptr, leaves ? leaves->size() : 0,
                        step, &context)) {
    throw std::bad_alloc();
  }
}

}  // namespace tiravelon::code::syntax
