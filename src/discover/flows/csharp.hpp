#pragma once
// The flow detector of C# files: the file context (using directives) and the database contexts
// the file declares, then object creations, assignments and invocations turned into flows. Two
// Entity Framework flows depend on declarations that may stand in another file (a context class,
// its DbSet properties): the file declares what it has and those flows require it.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "discover/flows/flows.hpp"

namespace tiravelon::flows::csharp {

/// The file context, built from the whole file before any flow is decided.
struct Ctx {
  std::string_view source_text;
  /// One name per using directive: the namespace it opens, or the alias it declares.
  std::set<std::string, std::less<>> usings;

  /// Whether a using names `ns` or a namespace beneath it.
  bool uses(std::string_view ns) const;
  /// The source text of `node`.
  std::string_view text(Node node) const { return node.text(source_text); }
};

/// One argument of a call or creation.
struct Arg {
  std::optional<std::string_view> name;  ///< the name of a named argument
  Node value;
};

/// The detector of one file, fed every named node of a walk in document order, parents first
/// (the C# file summary's walk, or one of its own): it reads the usings and the database
/// contexts as they come and keeps the nodes that may make a flow, which it decides once every
/// using is known.
class Detector {
 public:
  explicit Detector(std::string_view text);
  /// Looks at one node of the walk.
  void visit(Node node) { visit(node, node.symbol()); }
  /// Looks at one node of the walk whose symbol the walk has read.
  void visit(Node node, TSSymbol symbol);
  /// The file context, once the walk is over.
  const Ctx& context() const { return ctx_; }
  /// Appends the declared names, then the flows of the nodes kept in walk order, to `found`.
  void finish(Found& found) const;

 private:
  void database_context(Node node);
  Ctx ctx_;
  std::vector<std::string> declared_;
  std::vector<Node> candidates_;
};

/// Appends the file's flows and declared names to `found` (one walk).
void from_tree(Node root, std::string_view text, Found& found);

/// The arguments of an invocation or creation, in order.
std::vector<Arg> args(Node node, std::string_view text);
/// The value of the argument named `name`, else of the positional argument at `position`
/// (0 for the first), else the null node.
Node arg(const std::vector<Arg>& list, size_t position, std::string_view name);
/// A method's name without its type arguments.
std::string_view method_name(Node name, std::string_view text);
/// The value of a string literal (regular, verbatim or raw; escapes kept as written), or of a
/// parenthesised one; nothing for any other node.
std::optional<std::string> string_value(Node node, std::string_view text);
/// The string value, or the literal start of a concatenation or interpolated string.
std::optional<std::string> string_prefix(Node node, std::string_view text);
/// The SQL text written at `node`: a literal, the literal start of a concatenation, or an
/// interpolated string as written, holes included.
std::optional<std::string> sql_text(Node node, std::string_view text);
/// The container name given to `GetBlobContainerClient` at most four calls down a receiver chain.
std::optional<std::string> container(Node node, std::string_view text);

}  // namespace tiravelon::flows::csharp
