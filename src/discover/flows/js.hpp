#pragma once
// The flow detector of JavaScript, TypeScript and TSX files: which local name stands for which
// module (the file context), then decorators, `new` expressions and calls turned into flows, with
// method calls on clients decided by one table. The three grammars share the kind and field
// names read here, so no rule depends on which of them built the tree.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "discover/flows/flows.hpp"

namespace tiravelon::flows::js {

/// The ids of the node kinds and fields the detector reads, for one grammar. A kind the grammar
/// lacks has id 0, which no node carries.
struct Vocab {
  TSSymbol call = 0, new_ = 0, decorator = 0, import_statement = 0, variable_declarator = 0,
           member = 0, identifier = 0, this_ = 0, string = 0, template_string = 0,
           template_substitution = 0, string_fragment = 0, escape_sequence = 0, as_expression = 0,
           satisfies_expression = 0, parenthesized = 0, binary = 0, object_literal = 0, pair = 0, array = 0,
           import_ = 0, await_ = 0, non_null = 0, object_pattern = 0, shorthand_pattern = 0,
           pair_pattern = 0, import_clause = 0, namespace_import = 0, named_imports = 0,
           import_specifier = 0, comment = 0, class_declaration = 0, abstract_class_declaration = 0,
           function_declaration = 0;
  TSFieldId function = 0, arguments = 0, constructor = 0, property = 0, object = 0, source = 0,
            name = 0, alias = 0, value = 0, key = 0, left = 0;

  /// Whether `node` is of kind `kind` (never true for an id the grammar lacks).
  static bool is(Node node, TSSymbol kind) { return kind != 0 && node.symbol() == kind; }
};

/// The vocabulary of the grammar that built `node`'s tree (JavaScript's for any other grammar).
const Vocab& vocab_of(Node node);

/// The file context, built once per file and read-only afterwards.
struct Ctx {
  std::string_view source_text;
  /// Local name to qualified name: a module specifier, optionally followed by member names,
  /// each joined with '.'.
  std::map<std::string, std::string, std::less<>> bindings;
  /// The module part of every qualified name in `bindings`.
  std::set<std::string, std::less<>> modules;
  /// The standard global objects (`is_standard_global`) that the file declares a binding of
  /// itself, as a variable, class or function: there the name is the file's own.
  std::set<std::string, std::less<>> declared_globals;
  const Vocab* v = nullptr;

  /// Whether `modules` holds exactly `name`.
  bool has(std::string_view name) const { return modules.contains(name); }
  /// The source text of `node`.
  std::string_view text(Node node) const { return node.text(source_text); }
};

/// The detector of one file, fed by a walk over its tree that visits every named node in
/// document order, parents first (a walk shared with the file's other readers does): it reads
/// the bindings as they come and keeps the nodes that may make a flow, which it decides once the
/// bindings are complete.
class Detector final : public Rider {
 public:
  Detector(Node root, std::string_view text);
  bool acted_kinds(std::vector<TSSymbol>& out) const override {
    out.insert(out.end(), {call_, new_, decorator_, import_, declarator_});
    for (TSSymbol kind : declarations_) {
      if (kind) out.push_back(kind);
    }
    return true;
  }
  /// Looks at one node of the walk.
  void visit(Node node) override {
    TSSymbol kind = node.symbol();
    if (kind == call_ || kind == new_ || kind == decorator_) {
      candidates_.push_back(node);
    } else if (kind == import_ || kind == declarator_) {
      bind(node, kind);
    } else {
      declare(node);
    }
  }
  /// The file context, once the walk is over.
  const Ctx& context();
  /// Appends the flows of the nodes kept, in walk order, to `found.flows`.
  void finish(Found& found) override;

 private:
  void bind(Node node, TSSymbol kind);
  void declare(Node node);
  Ctx ctx_;
  bool complete_ = false;
  std::vector<Node> candidates_;
  TSSymbol call_ = 0, new_ = 0, decorator_ = 0, import_ = 0, declarator_ = 0;
  /// Class and function declarations, whose names may take a standard global's.
  TSSymbol declarations_[3] = {0, 0, 0};
};

/// Reads every import and `require` binding of the tree under `root`.
Ctx context(Node root, std::string_view text);

/// Appends the file's flows to `found.flows`, in the order they are found, walking the tree once.
void from_tree(Node root, std::string_view text, Found& found);

/// The literal string `node` denotes, escapes kept as written; nothing for any other node.
std::optional<std::string> string_value(const Ctx& ctx, Node node);
/// The string value, or the literal beginning of a template or of a concatenation.
std::optional<std::string> string_prefix(const Ctx& ctx, Node node);
/// The value of key `key` in an object literal (quotes around keys ignored), or the null node.
Node property(const Ctx& ctx, Node node, std::string_view key);
/// `string_value` of `property`; nothing when `node` is null or the key is not found.
std::optional<std::string> property_string(const Ctx& ctx, Node node, std::string_view key);
/// The string value, or "key:value" pairs of an object literal's string values joined by ','.
std::optional<std::string> pattern(const Ctx& ctx, Node node);
/// The string values of an array literal, or of one node; empty for the null node.
std::vector<std::string> strings(const Ctx& ctx, Node node);
/// The qualified name a `require` or dynamic import expression yields, member accesses included.
std::optional<std::string> required(const Ctx& ctx, Node node);
/// The arguments of a call or `new` expression, comments left out.
std::vector<Node> args(const Ctx& ctx, Node call);
/// The first argument of a call, or the null node.
Node first_arg(const Ctx& ctx, Node call);
/// The node's text after its last '.' (all of it when it has none).
std::string_view receiver_last(const Ctx& ctx, Node node);
/// The module specifier part of a qualified name.
std::string_view module_of(std::string_view qualified);

/// Whether `name` is one of the language's standard global objects (`Math`, `Object`, `JSON`,
/// `Promise`, …) or Node's `Buffer`: receivers that are never a model unless the file binds them.
bool is_standard_global(std::string_view name);

/// Whether some step of the method table knows `method`; no other method crosses a boundary.
bool knows_method(std::string_view method);
/// The flow of a method call `receiver.method(...)`, decided by the method table.
std::optional<Flow> by_method(const Ctx& ctx, Node call, std::string_view method, Node receiver);

}  // namespace tiravelon::flows::js
