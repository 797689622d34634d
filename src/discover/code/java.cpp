/*
 * Turns a Java syntax tree into facts in two passes. The first goes over the root's direct
 * children for the package and the imports; the second walks the tree for the names it uses and
 * declares, and its result is appended last. A rider passed as `also` shares that second walk, so
 * the set of kinds the walk stops at has to cover its needs as well as the reader's. The
 * file-level type names come from a separate look at the root's children.
 */
#include "discover/code/java.hpp"

#include <string>
#include <unordered_set>

#include "core/unicode.hpp"

namespace tiravelon::code {

using syntax::F;
using syntax::K;
using syntax::Node;
using syntax::Vocabulary;

namespace {

bool is_type_declaration(const Vocabulary& v, TSSymbol kind) {
  return v.is(kind, K::class_declaration) || v.is(kind, K::interface_declaration) ||
         v.is(kind, K::enum_declaration) || v.is(kind, K::record_declaration) ||
         v.is(kind, K::annotation_type_declaration);
}

bool is_type_declaration(const Vocabulary& v, Node node) { return is_type_declaration(v, node.symbol()); }

// Gives the null node when no child is a name, so callers test the result before reading its text.
Node first_name(const Vocabulary& v, Node node) {
  for (Node child : syntax::named_children(node)) {
    if (v.is(child, K::identifier) || v.is(child, K::scoped_identifier)) return child;
  }
  return Node();
}

}  // namespace

// Nested types are left out because the loop does not descend; a declaration without a name field
// is skipped.
std::vector<std::string_view> java_top_names(Node node, std::string_view text) {
  const Vocabulary& v = syntax::vocabulary(Lang::java);
  std::vector<std::string_view> names;
  for (Node child : syntax::named_children(node)) {
    if (!is_type_declaration(v, child)) continue;
    Node name = v.field(child, F::name);
    if (!name.null()) names.push_back(name.text(text));
  }
  return names;
}

JavaNames java_names(Node root, std::string_view text, SmellVisitor* also) {
  const Vocabulary& v = syntax::vocabulary(Lang::java);
  JavaNames names;
  std::unordered_set<std::string_view> seen;
  // The kinds read below and those the rider acts on; the nodes of the others are walked through
  // without a call, and their leaves passed over (of the leaves, only type names are read).
  std::vector<TSSymbol> acted;
  for (K k : {K::import_declaration, K::package_declaration, K::class_declaration, K::interface_declaration,
              K::enum_declaration, K::record_declaration, K::annotation_type_declaration, K::type_parameter,
              K::type_identifier, K::annotation, K::marker_annotation, K::method_invocation, K::field_access,
              K::method_reference}) {
    acted.push_back(v.id(k));
  }
  const std::optional<syntax::KindSet> acts = kinds_acted_on(std::move(acted), also);
  // Keeps names that start with an ASCII capital, each once, with the byte offset of its first
  // sighting in the walk: in `Foo a; Foo b;` the second `Foo` fails the insert and is dropped.
  auto record = [&](Node node) {
    std::string_view s = node.text(text);
    if (s.empty() || s[0] < 'A' || s[0] > 'Z') return;
    if (!seen.insert(s).second) return;
    names.used.emplace_back(std::string(s), node.start());
  };
  syntax::walk(
      root,
      [&](Node node, std::span<const Node> ancestors) {
        // The kind is asked once: each test of a node's kind looks up its symbol again.
        TSSymbol kind = node.symbol();
        // Returning true lets the walk go on below a node that is itself of no interest.
        if (acts && !acts->has(kind)) return true;
        // Stops before the rider is called and before descending, so the parts of an import or
        // package name never count as uses.
        if (v.is(kind, K::import_declaration) || v.is(kind, K::package_declaration)) return false;
        if (also) also->visit(node, ancestors);
        if (is_type_declaration(v, kind)) {
          Node name = v.field(node, F::name);
          if (!name.null()) names.local.emplace(name.text(text));
        } else if (v.is(kind, K::type_parameter)) {
          // For `T extends Foo`, `T` goes into `local`; the break ends the search at the first
          // type name.
          for (Node child : syntax::named_children(node)) {
            if (v.is(child, K::type_identifier)) {
              names.local.emplace(child.text(text));
              break;
            }
          }
        } else if (v.is(kind, K::type_identifier)) {
          // In `Outer.Inner` the leading `Outer` is recorded and `Inner` is not, since it is
          // reached through `Outer`.
          Node parent = ancestors.empty() ? Node() : ancestors.back();
          if (v.is(parent, K::scoped_type_identifier)) {
            if (parent.named_child(0) == node) record(node);
          } else if (v.is(parent, K::type_parameter)) {
            // In `T extends Foo` the first child is the parameter's own name, which is a
            // declaration and not a use.
            if (!(parent.named_child(0) == node)) record(node);
          } else {
            record(node);
          }
        } else if (v.is(kind, K::annotation) || v.is(kind, K::marker_annotation)) {
          Node name = v.field(node, F::name);
          // A qualified annotation name is not a plain identifier, so nothing is recorded for it
          // here.
          if (v.is(name, K::identifier)) record(name);
        } else if (v.is(kind, K::method_invocation) || v.is(kind, K::field_access)) {
          Node object = v.field(node, F::object);
          // `Util.run()` gives `Util`, while `item.run()` is turned away by the capital test in
          // `record`. In `Util.A.run()` the object is itself a field access, and the walk picks up
          // `Util` there.
          if (v.is(object, K::identifier)) record(object);
        } else if (v.is(kind, K::method_reference)) {
          Node first = node.named_child(0);
          if (v.is(first, K::identifier)) record(first);
        }
        return true;
      },
      /*named_only=*/true, acts ? &*acts : nullptr);
  for (std::string_view name : java_top_names(root, text)) names.top.emplace_back(name);
  return names;
}

void read_java(Node root, std::string_view text, std::vector<Spec>& out, SmellVisitor* also) {
  const Vocabulary& v = syntax::vocabulary(Lang::java);
  for (Node child : syntax::named_children(root)) {
    if (v.is(child, K::package_declaration)) {
      if (Node name = first_name(v, child)) out.emplace_back(JavaPackage{std::string(name.text(text))});
    } else if (v.is(child, K::import_declaration)) {
      bool on_demand = false;
      bool is_static = false;
      // Goes over all children, not just the named ones, because `static` is a keyword token.
      for (Node part : syntax::children(child)) {
        if (part.named() && v.is(part, K::asterisk)) on_demand = true;
        if (v.is(part, K::static_)) is_static = true;
      }
      Node name = first_name(v, child);
      if (on_demand) {
        // `import a.*` adds a wildcard for `a`, whereas `import static a.B.*` adds no fact.
        if (!is_static && name) out.emplace_back(JavaWildcard{unicode::without_white_space(name.text(text))});
      } else if (name) {
        out.emplace_back(JavaImport{unicode::without_white_space(name.text(text)), name.start()});
      }
    }
  }
  out.emplace_back(java_names(root, text, also));
}

}  // namespace tiravelon::code
