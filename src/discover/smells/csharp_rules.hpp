#pragma once
// Private to the C# smell pass: the grammar's kinds and fields as the rules test them, the state
// of one pass, and the rules the second walk dispatches to.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discover/smells/csharp.hpp"

namespace tiravelon::smells::csharp {

enum class K : uint8_t {
  other,
  catch_clause, block, catch_declaration, method_declaration, member_access_expression,
  invocation_expression, assignment_expression, object_creation_expression, string_literal,
  verbatim_string_literal, raw_string_literal, null_literal, interpolated_string_expression,
  interpolation, parenthesized_expression, binary_expression, identifier, generic_name,
  member_binding_expression, conditional_access_expression, parameter, property_declaration,
  variable_declaration, variable_declarator, lambda_expression, argument, class_declaration,
  struct_declaration, record_declaration, interface_declaration, modifier, for_statement,
  foreach_statement, while_statement, do_statement, local_function_statement,
  accessor_declaration, constructor_declaration, field_declaration, equals_value_clause,
};

/// Kind and field ids of the C# grammar, resolved once.
struct Vocab {
  antipatterns::Kinds<K> kinds;
  TSFieldId body, type, name, expression, function, arguments, left, right, operator_, returns,
      parameters;
  Vocab();
  K of(Node n) const { return kinds.of(n); }
};

/// The vocabulary of the process.
const Vocab& vocab();

/// The state of one pass over one file.
struct Pass {
  const Vocab& v;
  std::string_view text;
  std::set<std::string, std::less<>> tasks;  ///< the task-holding names of the whole file
  std::vector<Smell> out;
  Budget budget;
  /// Per enclosing type (by first byte), the names its code hands on as event handlers.
  std::map<uint32_t, std::set<std::string_view>> handlers;
  /// A `.Wait()` or `.Result` whose receiver is judged once every task-holding name is known.
  struct Wait {
    Node member;  ///< the member access
    Node name;    ///< its `Wait` or `Result`
  };
  std::vector<Wait> waits;

  Pass(std::string_view t) : v(vocab()), text(t), budget(t) {}
  std::string_view of(Node n) const { return n.text(text); }
  void add(std::string message, std::string_view rule, Node anchor, bool weak);
};

/// The walk's work at one node of kind `kind`: the task-holding names it declares.
void gather_tasks(Pass& p, Node node, K kind);

// The rules, each on a node of the kind the second walk dispatches on; `ancestors` runs from the
// root to the node's parent.
void command_creation(Pass& p, Node node);
void command_text(Pass& p, Node node, std::span<const Node> ancestors);
void async_void(Pass& p, Node node, std::span<const Node> ancestors);
void sync_wait(Pass& p, Node node, std::span<const Node> ancestors);
/// The waits of `p.waits` on a task, once the walk has gathered every task-holding name.
void judge_waits(Pass& p);
void sync_wait_conditional(Pass& p, Node node);
void io_in_loop(Pass& p, Node node, std::span<const Node> ancestors);
void client_per_call(Pass& p, Node node, std::span<const Node> ancestors);

/// Walks the subtree of `root` as the C# rules do: children pushed first to last, so that the
/// last child is taken next; `visit(node)` returns the `Step` to take. False when the budget ran
/// out before the walk ended.
template <class Visit>
bool walk_csharp(Node root, Budget& budget, Visit&& visit) {
  std::vector<Node> stack{root};
  while (!stack.empty()) {
    Node n = stack.back();
    stack.pop_back();
    if (!budget.take()) return false;
    antipatterns::Step step = visit(n);
    if (step == antipatterns::Step::stop) return true;
    if (step == antipatterns::Step::skip) continue;
    if (n.child_count() == 0) continue;
    TSTreeCursor c = ts_tree_cursor_new(n.raw());
    if (ts_tree_cursor_goto_first_child(&c)) {
      do stack.emplace_back(ts_tree_cursor_current_node(&c));
      while (ts_tree_cursor_goto_next_sibling(&c));
    }
    ts_tree_cursor_delete(&c);
  }
  return true;
}

}  // namespace tiravelon::smells::csharp
