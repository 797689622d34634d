#pragma once
// The smell rules of TypeScript, TSX and JavaScript files, run on the file's single syntax tree:
// an empty `catch` block, SQL text built at run time, and `await` inside a loop.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discover/code/syntax.hpp"
#include "discover/antipatterns/antipatterns.hpp"
#include "discover/code/specs.hpp"

namespace tiravelon::antipatterns::js {

using code::syntax::Vocabulary;

/// Where the words that the rules look for stand in one file's text, found on first need: a test
/// over a node's range then costs a lookup instead of a scan of text that nested nodes share.
class Clues {
 public:
  explicit Clues(std::string_view text) : text_(text) {}
  /// Whether "join(", "repeat(" or "fill(" lies wholly inside bytes [from, to).
  bool list_builder(uint32_t from, uint32_t to);
  /// Whether something that can start an SQL statement (select, delete, insert, replace or update
  /// in any case, or a character that folds to one of their letters) starts inside [from, to).
  /// Queries come with non-decreasing `from` (the order of a walk): only the text they cover is
  /// ever read, once.
  bool sql_word(uint32_t from, uint32_t to);

 private:
  struct Hit {
    uint32_t at;
    uint32_t len;
  };
  static bool any(const std::vector<Hit>& hits, uint32_t from, uint32_t to, bool whole);
  std::string_view text_;
  std::optional<std::vector<Hit>> lists_;
  std::vector<Hit> sql_;     // starts of SQL words in the text read so far
  uint32_t sql_read_ = 0;    // end of that text
};

/// Appends the smells of the whole tree in the order the rules make them (unsorted).
void from_tree(code::Lang lang, Node root, std::string_view text, std::vector<Smell>& out);

/// Whether `node` is a `for await` loop.
bool is_for_await(const Vocabulary& v, Node node);

/// The await-in-loop rule for an "await_expression" or a `for await` loop, given its ancestors
/// (root first): appends at most one smell when the node waits once per iteration of a loop of
/// the same function.
void await_in_loop(const Vocabulary& v, Node node, std::span<const Node> ancestors,
                   std::vector<Smell>& out);

/// What earlier climbs of one walk learnt: per ancestor depth, the loop a climb through that
/// ancestor ends at (or none).
struct AwaitMemo {
  struct End {
    Node from;
    std::optional<Node> loop;
  };
  std::vector<End> ends;
};

/// `await_in_loop` sharing what earlier calls of the same walk learnt.
void await_in_loop(const Vocabulary& v, Node node, std::span<const Node> ancestors,
                   std::vector<Smell>& out, AwaitMemo& memo);

/// Reads a '+' concatenation (through nested '+' and parentheses) into `buffer`: literal texts
/// without their quotes, " ? " for a placeholder builder, and every other part between spaces.
/// Sets `literal` when a string or template literal takes part and `dynamic` when a run-time
/// value does. With a `budget`, each part read and each byte copied takes from it, and the reading
/// gives up (returning false) once it is spent.
bool concat_parts(const Vocabulary& v, Node node, std::string_view text, std::string& buffer,
                  bool& dynamic, bool& literal, Clues* clues = nullptr, Budget* budget = nullptr);

/// Whether `node` builds a list of SQL parameter markers at run time (such as question marks
/// mapped over a list and joined by commas).
/// A spent `budget` makes it false.
bool placeholders(const Vocabulary& v, Node node, std::string_view text, Clues* clues = nullptr,
                  Budget* budget = nullptr);

/// Appends the contents of the string literals inside `node`, in order; a template gives its text
/// between the back-quotes without its substitutions, which are not searched. Returns false when
/// `budget` ran out first.
bool literals(const Vocabulary& v, Node node, std::string_view text, std::vector<std::string>& out,
              Budget* budget = nullptr);

/// The three rules applied node by node, so that another reader can share the walk of the tree.
class Rules final : public FileVisitor {
 public:
  Rules(code::Lang lang, std::string_view text);
  /// Applies the rule of `node`'s kind; `ancestors` runs from the root to its parent. Nodes are to
  /// be visited once each, in document pre-order (the rules look at named nodes only).
  void visit(Node node, std::span<const Node> ancestors) override;
  bool acted_kinds(std::vector<TSSymbol>& out) const override;

 private:
  const Vocabulary& v_;
  AwaitMemo memo_;
  Clues clues_;
};

}  // namespace tiravelon::antipatterns::js
