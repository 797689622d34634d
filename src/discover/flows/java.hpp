#pragma once
// The flow detector of Java files: the file context (imports, the declared types of parameters,
// fields and variables, string constants), then method invocations, object creations and
// annotations turned into flows. Purely syntactic: no other file and no type resolution.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "discover/flows/flows.hpp"

namespace tiravelon::flows::java {

/// The file context, built from the whole file before any flow is decided.
struct Ctx {
  /// The first scoped name of every import declaration, in document order.
  std::vector<std::string> imports;
  std::string_view source_text;
  /// Declared name of a parameter, field or variable to its simple type, both slices of the
  /// source; a later declaration of the same name replaces an earlier one (no scopes).
  std::unordered_map<std::string_view, std::string_view> types;
  /// Name of a field or variable declared as `String` to the value of its literal initialiser.
  std::map<std::string, std::string, std::less<>> constants;

  /// Whether some import begins with `prefix`.
  bool imports_prefix(std::string_view prefix) const;
  /// The source text of `node`.
  std::string_view text(Node node) const { return node.text(source_text); }
};

/// The detector of one file, fed every named node of a walk in document order, parents first
/// (a walk that the file's other readers share): it reads the declarations as they come and
/// keeps the nodes that may make a flow, which it decides once the context is complete. The
/// imports are read from the file's top level when the detector is made, so a walk that skips
/// import declarations serves as well.
class Detector final : public Rider {
 public:
  Detector(Node root, std::string_view text);
  bool acted_kinds(std::vector<TSSymbol>& out) const override;
  /// Looks at one node of the walk.
  void visit(Node node) override;
  /// The file context, once the walk is over.
  const Ctx& context() const { return ctx_; }
  /// Appends the flows of the nodes kept, in walk order, to `found.flows`.
  void finish(Found& found) override;

 private:
  Ctx ctx_;
  std::vector<Node> candidates_;
};

/// Reads the context of the tree under `root`.
Ctx context(Node root, std::string_view text);

/// Appends the file's flows to `found.flows`, in the order they are found (one walk).
void from_tree(Node root, std::string_view text, Found& found);

/// The arguments of a call or creation, comments left out; empty without an argument list.
std::vector<Node> args(Node node);
/// The value of a string literal (quotes removed, escapes kept, a text block trimmed) or of a
/// parenthesised one; nothing for any other node.
std::optional<std::string> string_value(Node node, std::string_view text);
/// The string value, or the leading literal of a concatenation.
std::optional<std::string> string_prefix(Node node, std::string_view text);
/// The string value, or the literal of a string constant of the file named by an identifier.
std::optional<std::string> value(const Ctx& ctx, Node node);
/// The destination unchanged, or nothing when it holds a `${` or `#{` placeholder.
std::optional<std::string> destination(std::optional<std::string> text);
/// A type's simple name: before its first '<', trimmed, after its last '.'.
std::string_view simple_type(std::string_view type);

}  // namespace tiravelon::flows::java
