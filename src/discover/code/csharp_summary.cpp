#include "discover/code/csharp_summary.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_set>

#include "core/unicode.hpp"
#include "discover/flows/csharp.hpp"
#include "discover/smells/csharp.hpp"

namespace tiravelon::csharp {

namespace {

using code::syntax::Node;

// The node kinds the summary tells apart; everything else is `other`.
enum class Kind : uint8_t {
  other,
  identifier,
  using_directive,
  namespace_declaration,
  file_scoped_namespace_declaration,
  type_declaration,  // class, struct, record, record struct, interface, enum, delegate
  global_statement,
  method_declaration,
  local_name,  // parameter, variable_declarator, property_declaration
  qualified_name,
  generic_name,
  alias_qualified_name,
  attribute,
  member_access_expression,
  member_binding_expression,
  assignment_expression,
  foreach_statement,
  modifier,
  base_list,
  type_argument_list,
  parameter,
  // Parents whose unlabelled identifier children include a declared name.
  let_clause,
  join_clause,
  join_into_clause,
  query_expression,
  labeled_statement,
  goto_statement,
  explicit_interface_specifier,
  anonymous_object_creation_expression,
  subpattern,
};

struct KindName {
  std::string_view name;
  Kind kind;
};

constexpr KindName KINDS[] = {
    {"identifier", Kind::identifier},
    {"using_directive", Kind::using_directive},
    {"namespace_declaration", Kind::namespace_declaration},
    {"file_scoped_namespace_declaration", Kind::file_scoped_namespace_declaration},
    {"class_declaration", Kind::type_declaration},
    {"struct_declaration", Kind::type_declaration},
    {"record_declaration", Kind::type_declaration},
    {"record_struct_declaration", Kind::type_declaration},
    {"interface_declaration", Kind::type_declaration},
    {"enum_declaration", Kind::type_declaration},
    {"delegate_declaration", Kind::type_declaration},
    {"global_statement", Kind::global_statement},
    {"method_declaration", Kind::method_declaration},
    {"variable_declarator", Kind::local_name},
    {"property_declaration", Kind::local_name},
    // A params array hangs its name on the parameter list itself, not on a parameter of its own;
    // an extension block's receiver is a parameter too.
    {"parameter_list", Kind::local_name},
    {"bracketed_parameter_list", Kind::local_name},
    {"receiver_parameter", Kind::local_name},
    {"parameter", Kind::parameter},
    {"qualified_name", Kind::qualified_name},
    {"generic_name", Kind::generic_name},
    {"alias_qualified_name", Kind::alias_qualified_name},
    {"attribute", Kind::attribute},
    {"member_access_expression", Kind::member_access_expression},
    {"member_binding_expression", Kind::member_binding_expression},
    {"assignment_expression", Kind::assignment_expression},
    {"foreach_statement", Kind::foreach_statement},
    {"modifier", Kind::modifier},
    {"base_list", Kind::base_list},
    {"type_argument_list", Kind::type_argument_list},
    {"let_clause", Kind::let_clause},
    {"join_clause", Kind::join_clause},
    {"join_into_clause", Kind::join_into_clause},
    {"query_expression", Kind::query_expression},
    {"labeled_statement", Kind::labeled_statement},
    {"goto_statement", Kind::goto_statement},
    {"explicit_interface_specifier", Kind::explicit_interface_specifier},
    {"anonymous_object_creation_expression", Kind::anonymous_object_creation_expression},
    {"subpattern", Kind::subpattern},
};

// Parents whose "name" child is a declaration, not a reference. Besides the declarations proper,
// this lists the labels of named arguments ("argument", "attribute_argument") and the pattern and
// deconstruction designations, which this grammar hangs directly under "name", and the parameter
// lists that carry the name of a params array.
constexpr std::string_view DECLARING[] = {
    "parameter", "parameter_list", "bracketed_parameter_list", "receiver_parameter", "let_clause",
    "from_clause", "join_clause", "tuple_element", "type_parameter",
    "goto_statement", "label_statement", "labeled_statement", "using_directive",
    "enum_declaration", "event_declaration", "catch_declaration", "foreach_statement",
    "class_declaration", "method_declaration", "query_continuation", "struct_declaration",
    "record_declaration", "variable_declarator", "property_declaration", "delegate_declaration",
    "namespace_declaration", "interface_declaration", "destructor_declaration",
    "declaration_expression", "extern_alias_directive", "enum_member_declaration",
    "constructor_declaration", "local_function_statement", "record_struct_declaration",
    "explicit_interface_specifier", "file_scoped_namespace_declaration",
    "anonymous_object_creation_expression", "name_colon", "name_equals", "argument",
    "attribute_argument", "declaration_pattern", "recursive_pattern", "var_pattern",
    "list_pattern", "tuple_pattern", "parenthesized_variable_designation",
};

// Kind and field ids of the C# grammar, resolved once.
struct Vocabulary {
  std::vector<Kind> kinds;      // by symbol id
  std::vector<bool> declaring;  // by symbol id
  std::vector<bool> designation;  // "single_variable_designation", by symbol id
  TSFieldId name = 0, qualifier = 0, expression = 0, left = 0, parameters = 0;
  // Every field id by the address of its name, which the node functions hand out; sorted.
  std::vector<std::pair<const char*, TSFieldId>> fields_by_name;

  Vocabulary() {
    const TSLanguage* lang = code::syntax::grammar(code::Lang::csharp);
    uint32_t count = ts_language_symbol_count(lang);
    kinds.assign(count, Kind::other);
    declaring.assign(count, false);
    designation.assign(count, false);
    for (uint32_t s = 0; s < count; ++s) {
      auto symbol = static_cast<TSSymbol>(s);
      if (ts_language_symbol_type(lang, symbol) != TSSymbolTypeRegular) continue;
      std::string_view n = ts_language_symbol_name(lang, symbol);
      for (const KindName& k : KINDS) {
        if (k.name == n) kinds[s] = k.kind;
      }
      declaring[s] = std::find(std::begin(DECLARING), std::end(DECLARING), n) != std::end(DECLARING);
      designation[s] = n == "single_variable_designation";
    }
    auto field = [&](const char* f) {
      return ts_language_field_id_for_name(lang, f, static_cast<uint32_t>(std::strlen(f)));
    };
    name = field("name");
    qualifier = field("qualifier");
    expression = field("expression");
    left = field("left");
    parameters = field("parameters");
    for (uint32_t id = 1; id <= ts_language_field_count(lang); ++id) {
      if (const char* n = ts_language_field_name_for_id(lang, static_cast<TSFieldId>(id))) {
        fields_by_name.emplace_back(n, static_cast<TSFieldId>(id));
      }
    }
    std::sort(fields_by_name.begin(), fields_by_name.end(), [](const auto& a, const auto& b) {
      return std::less<const char*>()(a.first, b.first);
    });
  }

  // The id of the field a node function named; 0 for none.
  TSFieldId field_of(const char* field_name) const {
    if (!field_name) return 0;
    auto at = std::lower_bound(fields_by_name.begin(), fields_by_name.end(), field_name, [](const auto& e, const char* n) {
      return std::less<const char*>()(e.first, n);
    });
    if (at != fields_by_name.end() && at->first == field_name) return at->second;
    const TSLanguage* lang = code::syntax::grammar(code::Lang::csharp);
    return ts_language_field_id_for_name(lang, field_name, static_cast<uint32_t>(std::strlen(field_name)));
  }

  Kind of(Node n) const {
    TSSymbol s = n.symbol();
    return n.null() || s >= kinds.size() ? Kind::other : kinds[s];
  }
  Kind of(TSSymbol s) const { return s >= kinds.size() ? Kind::other : kinds[s]; }
  bool declares(Node parent) const {
    TSSymbol s = parent.symbol();
    return s < declaring.size() && declaring[s];
  }
  bool is_designation(Node parent) const {
    TSSymbol s = parent.symbol();
    return s < designation.size() && designation[s];
  }
};

const Vocabulary& vocabulary() {
  static const Vocabulary V;
  return V;
}

std::string_view text_of(Node n, std::string_view text) { return n.text(text); }

// The node's text without any Unicode white space: `System . Linq` gives `System.Linq`.
std::string dotted(Node n, std::string_view text) { return unicode::without_white_space(text_of(n, text)); }

std::string_view strip_global(std::string_view t) {
  while (t.starts_with("global::")) t.remove_prefix(8);
  return t;
}

std::string_view strip_at(std::string_view t) {
  while (t.starts_with('@')) t.remove_prefix(1);
  return t;
}

// A node met by the walk whose children were entered: its parent's position in the same list and
// the field it hangs under there. Ancestors of any walked node are always present.
// (The field is read for names only, and may be 0 for any other node.)
struct Ancestor {
  Node node;
  int32_t parent = -1;
  TSFieldId field = 0;
  // Climbs through nested qualified names, kept here so that a name nested a million deep is
  // climbed once, not once for each of its parts: the first ancestor at or above this one that
  // is no qualified name, and, for a qualified name, the outermost qualified name of its run.
  int32_t beyond_names = -1;
  int32_t outer_name = -1;
};

// The longest text of a qualifier that a reference keeps: far beyond any namespace and type path
// written in real code, while a chain of members a million long (`a.a.a…`) would otherwise give
// each member the whole text before it, and the file a summary quadratic in its length.
constexpr uint32_t MAX_QUALIFIER_BYTES = 256;

struct Frame {
  Node node;
  int32_t parent = -1;  // index into the ancestors
  TSFieldId field = 0;  // field under which `node` hangs in its parent
  int32_t ns = -1;      // enclosing namespace entry
  uint32_t depth = 0;   // enclosing type declarations
};

// One child of a node with the field it hangs under.
struct Child {
  Node node;
  TSFieldId field;
};

// Whether a walk enters `child`: tokens (anonymous leaves, half the nodes of a tree) are left out,
// nothing is read of them.
bool entered(TSNode child) { return ts_node_is_named(child) || ts_node_child_count(child) != 0; }

// The children of `n` that a walk enters. A node of a few children is read child by child: each
// lookup costs a pass over the children before it, yet far less than a cursor step, which costs
// hundreds of instructions in this grammar. A node of more children is read through `c`, a cursor
// reset onto it (one cursor serves a whole walk), so no node costs more than its children.
void walked_children(Node n, const Vocabulary& v, TSTreeCursor& c, std::vector<Child>& out) {
  out.clear();
  uint32_t count = n.null() ? 0 : ts_node_child_count(n.raw());
  if (count == 0) return;
  constexpr uint32_t FEW = 8;
  if (count <= FEW) {
    for (uint32_t i = 0; i < count; ++i) {
      TSNode child = ts_node_child(n.raw(), i);
      if (!entered(child)) continue;
      // The walk reads the field of names only (identifiers, qualified and generic names), so
      // only they ask for it; any other child keeps field 0.
      Kind k = v.of(Node(child));
      bool name = k == Kind::identifier || k == Kind::qualified_name || k == Kind::generic_name;
      out.push_back({Node(child), name ? v.field_of(ts_node_field_name_for_child(n.raw(), i)) : TSFieldId{0}});
    }
    return;
  }
  ts_tree_cursor_reset(&c, n.raw());
  if (ts_tree_cursor_goto_first_child(&c)) {
    do {
      TSNode child = ts_tree_cursor_current_node(&c);
      if (entered(child)) out.push_back({Node(child), ts_tree_cursor_current_field_id(&c)});
    } while (ts_tree_cursor_goto_next_sibling(&c));
  }
}

std::vector<Child> children_with_fields(Node n) {
  std::vector<Child> out;
  if (n.null()) return out;
  TSTreeCursor c = ts_tree_cursor_new(n.raw());
  if (ts_tree_cursor_goto_first_child(&c)) {
    do {
      out.push_back({Node(ts_tree_cursor_current_node(&c)), ts_tree_cursor_current_field_id(&c)});
    } while (ts_tree_cursor_goto_next_sibling(&c));
  }
  ts_tree_cursor_delete(&c);
  return out;
}

// The smell rules and the flow detector, riding together on the summary's walk: each walk of its
// own would cost a fifth of the parse. Both are handed the symbol the walk has read.
class Riders {
 public:
  Riders(std::string_view text, bool flows) : rules_(text) {
    if (flows) detector_.emplace(text);
  }
  void visit(Node node, TSSymbol symbol, std::span<const Node> ancestors) {
    rules_.visit(node, symbol, ancestors);
    if (detector_) detector_->visit(node, symbol);
  }
  std::vector<smells::Smell> smells() { return rules_.finish(); }
  std::shared_ptr<const flows::Found> found() const {
    if (!detector_) return nullptr;
    flows::Found result;
    detector_->finish(result);
    flows::order(result);
    return flows::kept(std::move(result));
  }

 private:
  smells::CSharpRider rules_;
  std::optional<flows::csharp::Detector> detector_;
};

class Walker {
 public:
  Walker(std::string_view text, Summary& out, Riders* also)
      : text_(text), out_(out), v_(vocabulary()), also_(also) {}

  void run(Node root) {
    struct Cursor {
      TSTreeCursor c;
      ~Cursor() { ts_tree_cursor_delete(&c); }
    } cursor{ts_tree_cursor_new(root.raw())};
    cursor_ = &cursor.c;
    stack_.push_back(Frame{root, -1, 0, -1, 0});
    while (!stack_.empty()) {
      Frame f = stack_.back();
      stack_.pop_back();
      visit(f);
    }
    std::erase_if(out_.refs, [&](const Ref& r) { return r.receiver && locals_.contains(r.name); });
  }

 private:
  // Whether the full name of namespace entry `ns` (or of the global namespace, -1) is empty.
  bool unnamed(int32_t ns) const { return ns < 0 || unnamed_[static_cast<size_t>(ns)]; }

  void add_type(int32_t ns, std::string name) {
    if (unnamed(ns) && name == "Program") program_listed_ = true;
    out_.types.emplace_back(ns, std::move(name));
  }

  // Pushes the children of `f.node` (up to and including a first file-scoped namespace
  // declaration) so that they pop in document order.
  void push_children(const Frame& f, int32_t ns, uint32_t depth) {
    std::vector<Child>& kids = kids_;
    walked_children(f.node, v_, *cursor_, kids);
    if (kids.empty()) return;
    auto parent = static_cast<int32_t>(ancestors_.size());
    Ancestor a{f.node, f.parent, f.field};
    if (v_.of(f.node) == Kind::qualified_name) {
      bool nested = f.parent >= 0 && v_.of(ancestors_[f.parent].node) == Kind::qualified_name;
      a.beyond_names = f.parent >= 0 ? ancestors_[f.parent].beyond_names : -1;
      a.outer_name = nested ? ancestors_[f.parent].outer_name : parent;
    } else {
      a.beyond_names = parent;
    }
    ancestors_.push_back(a);
    if (also_) {
      path_ids_.push_back(parent);
      path_.push_back(f.node);
    }
    size_t n = kids.size();
    for (size_t i = 0; i < kids.size(); ++i) {
      if (v_.of(kids[i].node) == Kind::file_scoped_namespace_declaration) {
        n = i + 1;
        break;
      }
    }
    for (size_t i = n; i-- > 0;) stack_.push_back(Frame{kids[i].node, parent, kids[i].field, ns, depth});
  }

  // Hands the node to the reader riding on the walk, with the chain of its ancestors.
  void feed(const Frame& f, TSSymbol symbol) {
    while (!path_ids_.empty() && path_ids_.back() != f.parent) {
      path_ids_.pop_back();
      path_.pop_back();
    }
    if (f.node.named()) also_->visit(f.node, symbol, path_);
  }

  void visit(const Frame& f) {
    TSSymbol symbol = f.node.symbol();
    if (also_) feed(f, symbol);
    switch (v_.of(symbol)) {
      case Kind::identifier:
        identifier(f);
        break;
      case Kind::using_directive:
        using_directive(f);
        return;
      case Kind::namespace_declaration:
      case Kind::file_scoped_namespace_declaration:
        namespace_declaration(f);
        return;
      case Kind::type_declaration:
        type_declaration(f);
        push_children(f, f.ns, f.depth + 1);
        return;
      case Kind::global_statement:
        if (f.depth == 0 && f.ns < 0 && !program_listed_) add_type(-1, "Program");
        break;
      case Kind::method_declaration:
        extension_method(f);
        break;
      case Kind::parameter:
      case Kind::local_name:
        if (Node name = f.node.field(v_.name)) locals_.insert(strip_at(text_of(name, text_)));
        break;
      default:
        break;
    }
    push_children(f, f.ns, f.depth);
  }

  Kind parent_kind(int32_t a) const { return a < 0 ? Kind::other : v_.of(ancestors_[a].node); }

  // Climbing from the node whose parent is ancestor `a` through qualified names, whether the
  // first other ancestor is a using directive or a namespace declaration.
  bool inside_namespace_or_using_name(int32_t a) const {
    if (a >= 0) a = ancestors_[a].beyond_names;
    Kind k = parent_kind(a);
    return k == Kind::using_directive || k == Kind::namespace_declaration ||
           k == Kind::file_scoped_namespace_declaration;
  }

  // Whether the qualified name at ancestor `q`, climbing through enclosing qualified names, is
  // the name of an attribute.
  bool in_attribute_name(int32_t q) const {
    q = ancestors_[q].outer_name;
    return parent_kind(ancestors_[q].parent) == Kind::attribute && ancestors_[q].field == v_.name;
  }

  // Whether an identifier with no field of its own, under `parent`, is the name a clause,
  // statement or member initialiser declares.
  bool declared_unlabelled(Node ident, Node parent, Kind pk) const {
    auto prev = [&] { return Node(ts_node_prev_sibling(ident.raw())).kind(); };
    auto next = [&] { return Node(ts_node_next_sibling(ident.raw())).kind(); };
    switch (pk) {
      case Kind::let_clause:
        return prev() == "let";
      case Kind::join_clause:
        return next() == "in";
      case Kind::join_into_clause:
      case Kind::query_expression:
        return prev() == "into";
      case Kind::labeled_statement:
        return parent.child(0) == ident;
      case Kind::goto_statement:
        return prev() == "goto";
      case Kind::explicit_interface_specifier:
        return true;
      case Kind::anonymous_object_creation_expression:
        return next() == "=";
      case Kind::subpattern:
        return next() == ":";
      default:
        return false;
    }
  }

  void add_ref(std::string name, std::string qualifier, uint32_t offset, bool receiver, RefKind kind) {
    out_.refs.push_back(Ref{std::move(name), std::move(qualifier), offset, receiver, kind});
  }

  void identifier(const Frame& f) {
    if (f.parent < 0) return;
    const Ancestor& up = ancestors_[f.parent];
    Node parent = up.node;
    Kind pk = v_.of(parent);
    TSFieldId field = f.field;
    std::string_view written = text_of(f.node, text_);
    std::string name(strip_at(written));
    uint32_t offset = f.node.start();

    bool declaration = (field == v_.name && v_.declares(parent)) || v_.is_designation(parent) ||
                       (pk == Kind::foreach_statement && field == v_.left) ||
                       (field == 0 && declared_unlabelled(f.node, parent, pk));
    if (!declaration) {
      bool receiver = pk == Kind::member_access_expression && field == v_.expression;
      switch (pk) {
        case Kind::attribute:
          add_ref(name, "", offset, receiver, field == v_.name ? RefKind::attribute : RefKind::plain);
          break;
        case Kind::generic_name: {
          Kind gk = parent_kind(up.parent);
          bool member = up.field == v_.name &&
                        (gk == Kind::member_access_expression || gk == Kind::member_binding_expression);
          add_ref(name, "", offset, receiver, member ? RefKind::member : RefKind::plain);
          break;
        }
        case Kind::qualified_name:
          if (field != v_.name) {
            if (!inside_namespace_or_using_name(f.parent)) add_ref(name, "", offset, receiver, RefKind::plain);
          } else if (!inside_namespace_or_using_name(up.parent)) {
            Node q = parent.field(v_.qualifier);
            if (q && q.end() - q.start() <= MAX_QUALIFIER_BYTES) {
              std::string qualifier(strip_global(dotted(q, text_)));
              add_ref(name, std::move(qualifier), offset, receiver,
                      in_attribute_name(f.parent) ? RefKind::attribute : RefKind::plain);
            }
          }
          break;
        case Kind::assignment_expression:
          if (field != v_.left) add_ref(name, "", offset, receiver, RefKind::plain);
          break;
        case Kind::member_access_expression:
        case Kind::member_binding_expression:
          add_ref(name, "", offset, receiver, field == v_.name ? RefKind::member : RefKind::plain);
          break;
        default:
          add_ref(name, "", offset, receiver, RefKind::plain);
          break;
      }
    }

    // `Foo.Bar.Baz` also names `Baz` inside `Foo.Bar`, which may be a namespace or a type.
    if (pk == Kind::member_access_expression && field == v_.name) {
      Node object = parent.field(v_.expression);
      Kind ok = v_.of(object);
      if ((ok == Kind::identifier || ok == Kind::member_access_expression) &&
          object.end() - object.start() <= MAX_QUALIFIER_BYTES) {
        std::string whole = dotted(object, text_);
        std::string_view t = strip_global(whole);
        bool simple = !t.empty();
        size_t pos = 0;
        while (simple && pos < t.size()) {
          char32_t c = unicode::decode(t, pos);
          simple = unicode::is_alphanumeric(c) || c == '.' || c == '@' || c == '_';
        }
        if (simple) {
          std::string qualifier;
          for (char c : t) {
            if (c != '@') qualifier += c;
          }
          add_ref(std::string(written), std::move(qualifier), offset, false, RefKind::plain);
        }
      }
    }
  }

  void using_directive(const Frame& f) {
    Using u;
    u.scope = f.ns < 0 ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(f.ns));
    bool is_static = false;
    Node target;
    Node alias;
    for (const Child& c : children_with_fields(f.node)) {
      std::string_view kind = c.node.kind();
      if (kind == "static") is_static = true;
      if (c.node.named() && kind == "global") u.global = true;
      if (c.field == v_.name) {
        if (!alias) alias = c.node;
        continue;
      }
      if (!c.node.named()) continue;
      Kind k = v_.of(c.node);
      if (k == Kind::identifier || k == Kind::qualified_name || k == Kind::generic_name ||
          k == Kind::alias_qualified_name) {
        target = c.node;
      }
    }
    std::string_view whole = text_of(f.node, text_);
    size_t lead = 0;
    while (lead < whole.size()) {
      size_t at = lead;
      if (!unicode::is_white_space(unicode::decode(whole, at))) break;
      lead = at;
    }
    if (whole.substr(lead).starts_with("global")) u.global = true;
    u.kind.target = target ? std::string(strip_global(dotted(target, text_))) : std::string();
    if (alias) {
      u.kind.tag = UsingKind::Tag::alias;
      u.kind.alias = std::string(text_of(alias, text_));
    } else if (is_static) {
      u.kind.tag = UsingKind::Tag::static_;
    }
    out_.usings.push_back(std::move(u));
  }

  void namespace_declaration(const Frame& f) {
    bool file_scoped = v_.of(f.node) == Kind::file_scoped_namespace_declaration;
    int32_t ns = f.ns;
    if (Node name = f.node.field(v_.name)) {
      std::string own = dotted(name, text_);
      uint32_t end = file_scoped ? static_cast<uint32_t>(text_.size()) : f.node.end();
      unnamed_.push_back(own.empty() && unnamed(f.ns));
      ns = static_cast<int32_t>(out_.namespaces.size());
      out_.namespaces.push_back(NamespaceEntry{std::move(own), f.ns, f.node.start(), end});
    }
    if (!file_scoped) {
      push_children(f, ns, f.depth);
      return;
    }
    // Everything after a file-scoped declaration lies inside it.
    if (f.parent < 0) return;
    bool after = false;
    for (const Child& c : children_with_fields(ancestors_[f.parent].node)) {
      if (after) stack_.push_back(Frame{c.node, f.parent, c.field, ns, 0});
      if (c.node == f.node) after = true;
    }
  }

  void type_declaration(const Frame& f) {
    if (f.depth == 0) {
      if (Node name = f.node.field(v_.name)) {
        add_type(f.ns, std::string(text_of(name, text_)));
      }
    }
    handled_messages(f.node);
  }

  // The messages a class handles: the first type argument of a MediatR handler interface in its
  // base list.
  void handled_messages(Node decl) {
    static constexpr std::string_view HANDLERS[] = {"IRequestHandler", "INotificationHandler",
                                                    "IStreamRequestHandler"};
    for (Node list : code::syntax::named_children(decl)) {
      if (v_.of(list) != Kind::base_list) continue;
      for (Node base : code::syntax::named_children(list)) {
        if (v_.of(base) == Kind::qualified_name) base = base.field(v_.name);
        if (v_.of(base) != Kind::generic_name) continue;
        Node head;
        Node args;
        for (Node c : code::syntax::named_children(base)) {
          if (!head && v_.of(c) == Kind::identifier) head = c;
          if (!args && v_.of(c) == Kind::type_argument_list) args = c;
        }
        if (!head) continue;
        std::string_view h = text_of(head, text_);
        if (std::find(std::begin(HANDLERS), std::end(HANDLERS), h) == std::end(HANDLERS)) continue;
        if (!args) continue;
        Node message = args.named_child(0);
        if (v_.of(message) == Kind::qualified_name) {
          message = message.field(v_.name);
          if (v_.of(message) != Kind::identifier) continue;
        } else if (v_.of(message) != Kind::identifier) {
          continue;
        }
        out_.handlers.emplace_back(std::string(text_of(message, text_)), message.start());
      }
    }
  }

  void extension_method(const Frame& f) {
    Node m = f.node;
    bool is_static = false;
    for (Node c : code::syntax::named_children(m)) {
      if (v_.of(c) == Kind::modifier && text_of(c, text_) == "static") is_static = true;
    }
    if (!is_static) return;
    Node first;
    for (Node c : code::syntax::named_children(m.field(v_.parameters))) {
      if (v_.of(c) == Kind::parameter) {
        first = c;
        break;
      }
    }
    if (!first) return;
    bool is_this = false;
    for (Node c : code::syntax::named_children(first)) {
      if (v_.of(c) == Kind::modifier && text_of(c, text_) == "this") is_this = true;
    }
    Node name = m.field(v_.name);
    if (is_this && name) out_.extensions.emplace_back(f.ns, std::string(text_of(name, text_)));
  }

  std::string_view text_;
  Summary& out_;
  const Vocabulary& v_;
  std::vector<Frame> stack_;
  std::vector<Ancestor> ancestors_;
  std::vector<Child> kids_;  // reused by push_children
  TSTreeCursor* cursor_ = nullptr;  // the one cursor of `run`, reused by push_children
  Riders* also_;
  // The ancestors of the node being visited, root first, and their entries in `ancestors_`:
  // kept only for the reader riding on the walk.
  std::vector<Node> path_;
  std::vector<int32_t> path_ids_;
  std::vector<bool> unnamed_;  // per namespace entry: its full name is empty
  bool program_listed_ = false;  // a type "Program" stands in the global namespace
  std::unordered_set<std::string_view> locals_;  // slices of the text, which outlives the walk
};

bool is_space(char32_t c) { return unicode::is_white_space(c); }

// The summary of the tree, with `also`, when given, fed along the walk.
Summary summarize_with(code::syntax::Node root, std::string_view text, Riders* also) {
  Summary out;
  if (root.null()) return out;
  Walker(text, out, also).run(root);
  return out;
}

}  // namespace

Summary summarize(code::syntax::Node root, std::string_view text) { return summarize_with(root, text, nullptr); }

std::vector<std::string> includes(std::string_view text, std::string_view element) {
  std::vector<std::string> out;
  std::string open = "<" + std::string(element);
  size_t pos = 0;
  while ((pos = text.find(open, pos)) != std::string_view::npos) {
    size_t after = pos + open.size();
    pos = after;
    if (after >= text.size()) break;
    size_t next = after;
    if (!is_space(unicode::decode(text, next))) continue;
    size_t close = text.find('>', after);
    std::string_view attrs = text.substr(after, close == std::string_view::npos ? std::string_view::npos : close - after);
    if (element == "Using" && (attrs.find("Alias=") != std::string_view::npos ||
                               attrs.find("Static=") != std::string_view::npos)) {
      continue;
    }
    size_t inc = attrs.find("Include=\"");
    if (inc == std::string_view::npos) continue;
    size_t begin = inc + 9;
    size_t end = attrs.find('"', begin);
    if (end == std::string_view::npos) continue;
    std::string value(attrs.substr(begin, end - begin));
    std::replace(value.begin(), value.end(), '\\', '/');
    out.push_back(std::move(value));
  }
  return out;
}

std::string join(std::string_view folder, std::string_view relative) {
  std::vector<std::string_view> parts;
  if (!folder.empty()) {
    size_t start = 0;
    while (true) {
      size_t slash = folder.find('/', start);
      parts.push_back(folder.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
  }
  size_t start = 0;
  while (start <= relative.size()) {
    size_t slash = relative.find('/', start);
    std::string_view seg = relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

}  // namespace tiravelon::csharp

namespace tiravelon::code {

CSharpSummary csharp_summary(syntax::Node root, std::string_view text, std::shared_ptr<const flows::Found>* flows) {
  csharp::Riders riders(text, flows != nullptr);
  csharp::Summary summary = csharp::summarize_with(root, text, &riders);
  summary.smells = riders.smells();
  if (flows) *flows = riders.found();
  auto shared = std::make_shared<const csharp::Summary>(std::move(summary));
  return CSharpSummary{shared, shared->smells};
}

}  // namespace tiravelon::code
