#pragma once
// The smell rules of C# files, run by the C# file summary on the file's single syntax tree: an
// empty `catch` block, SQL command text built at run time, `async void` methods, synchronous
// waits on tasks, an `HttpClient` created on every call and database or network calls in loops.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "discover/antipatterns/antipatterns.hpp"
#include "discover/code/specs.hpp"
#include "discover/code/syntax.hpp"
#include "discover/smells/smell.hpp"

namespace tiravelon::smells {

using antipatterns::Budget;
using code::syntax::Node;

/// The C# smells of the tree `root` of `text`, sorted by (line, column, rule) and thinned.
std::vector<Smell> from_tree(Node root, std::string_view text);

namespace csharp {
struct Pass;  // the state of one pass over one file
}

/// The C# rules as a reader of a walk another reader of `text` makes (the C# file summary's):
/// fed every named node in a pre-order, parents first, with its symbol and its ancestors;
/// `finish` gives what `from_tree` gives.
class CSharpRider {
 public:
  explicit CSharpRider(std::string_view text);
  ~CSharpRider();
  /// One named node; `ancestors` runs from the root to the node's parent.
  void visit(Node node, TSSymbol symbol, std::span<const Node> ancestors);
  /// The smells found, sorted by (line, column, rule) and thinned.
  std::vector<Smell> finish();

 private:
  std::unique_ptr<csharp::Pass> p_;
};

/// The node's slice of `text`.
inline std::string_view src(Node node, std::string_view text) { return node.text(text); }

/// The excerpt of a piece of C# code: every run of white space made one blank, ends trimmed, cut
/// to 77 characters and "…" when longer than 80; invalid UTF-8 shown as U+FFFD.
std::string short_(std::string_view code);

/// Whether one of the node's children is a "modifier" whose text is exactly `word`.
bool has_modifier(Node node, std::string_view text, std::string_view word);

/// Whether the expression's value is fixed text known from the code (literals and '+' of them).
/// With a `budget`, each node read takes from it; a spent budget makes the answer false.
bool is_constant(Node node, std::string_view text, Budget* budget = nullptr);

/// Whether the expression builds text at run time (concatenation, interpolation, formatting).
bool built_sql(Node node, std::string_view text, Budget* budget = nullptr);

/// Whether a type's text names a task ("Task", "ValueTask", or one of them with type arguments).
bool is_task_type(std::string_view text);

/// Whether the expression starts a task: an `…Async` call, `Task.Run`, `Task.WhenAll`, …
bool starts_task(Node node, std::string_view text, Budget* budget = nullptr);

/// Whether the expression is a task: it starts one, or it is a name of `names` (bare or `this.`).
bool is_task_expr(Node node, std::string_view text, const std::set<std::string, std::less<>>& names,
                  Budget* budget = nullptr);

/// Whether the nearest declaration around `ancestors` (the chain from the root down to a node's
/// parent) among fields, classes, methods, accessors, constructors and local functions is a field.
bool in_field_initializer(std::span<const Node> ancestors);

}  // namespace tiravelon::smells
