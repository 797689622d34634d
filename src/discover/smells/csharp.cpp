// The frame of the C# smell pass: its two walks, the dispatch of the second, the excerpt of C#
// code, and the empty `catch` rule.
#include <fmt/format.h>

#include "core/unicode.hpp"
#include "discover/code/specs.hpp"
#include "discover/smells/csharp_rules.hpp"

namespace tiravelon::smells {

namespace csharp {

Vocab::Vocab()
    : kinds(code::syntax::grammar(code::Lang::csharp),
            {
                {"catch_clause", K::catch_clause},
                {"block", K::block},
                {"catch_declaration", K::catch_declaration},
                {"method_declaration", K::method_declaration},
                {"member_access_expression", K::member_access_expression},
                {"invocation_expression", K::invocation_expression},
                {"assignment_expression", K::assignment_expression},
                {"object_creation_expression", K::object_creation_expression},
                {"string_literal", K::string_literal},
                {"verbatim_string_literal", K::verbatim_string_literal},
                {"raw_string_literal", K::raw_string_literal},
                {"null_literal", K::null_literal},
                {"interpolated_string_expression", K::interpolated_string_expression},
                {"interpolation", K::interpolation},
                {"parenthesized_expression", K::parenthesized_expression},
                {"binary_expression", K::binary_expression},
                {"identifier", K::identifier},
                {"generic_name", K::generic_name},
                {"member_binding_expression", K::member_binding_expression},
                {"conditional_access_expression", K::conditional_access_expression},
                {"parameter", K::parameter},
                {"property_declaration", K::property_declaration},
                {"variable_declaration", K::variable_declaration},
                {"variable_declarator", K::variable_declarator},
                {"lambda_expression", K::lambda_expression},
                {"argument", K::argument},
                {"class_declaration", K::class_declaration},
                {"struct_declaration", K::struct_declaration},
                {"record_declaration", K::record_declaration},
                {"interface_declaration", K::interface_declaration},
                {"modifier", K::modifier},
                {"for_statement", K::for_statement},
                {"foreach_statement", K::foreach_statement},
                {"while_statement", K::while_statement},
                {"do_statement", K::do_statement},
                {"local_function_statement", K::local_function_statement},
                {"accessor_declaration", K::accessor_declaration},
                {"constructor_declaration", K::constructor_declaration},
                {"field_declaration", K::field_declaration},
                {"equals_value_clause", K::equals_value_clause},
            }) {
  const TSLanguage* lang = code::syntax::grammar(code::Lang::csharp);
  using antipatterns::field_id;
  body = field_id(lang, "body");
  type = field_id(lang, "type");
  name = field_id(lang, "name");
  expression = field_id(lang, "expression");
  function = field_id(lang, "function");
  arguments = field_id(lang, "arguments");
  left = field_id(lang, "left");
  right = field_id(lang, "right");
  operator_ = field_id(lang, "operator");
  returns = field_id(lang, "returns");
  parameters = field_id(lang, "parameters");
}

const Vocab& vocab() {
  static const Vocab V;
  return V;
}

void Pass::add(std::string message, std::string_view rule, Node anchor, bool weak) {
  out.push_back(Smell{std::move(message), rule, antipatterns::line_of(anchor), antipatterns::col_of(anchor), weak});
}

namespace {

constexpr std::string_view EMPTY_CATCH = "csharp.empty-catch@1";

void empty_catch(Pass& p, Node clause) {
  Node block = clause.field(p.v.body);
  if (block.null()) {
    for (Node child : code::syntax::named_children(clause)) {
      if (p.v.of(child) == K::block) {
        block = child;
        break;
      }
    }
  }
  if (block.null() || block.named_child_count() != 0) return;
  std::string_view braces = p.of(block);
  // A block whose braces error recovery left out has no text between braces to judge: no smell.
  if (braces.size() < 2 || braces.front() != '{' || braces.back() != '}') return;
  if (!unicode::trim(braces.substr(1, braces.size() - 2)).empty()) return;
  std::string what = "toute exception";
  for (Node child : code::syntax::named_children(clause)) {
    if (p.v.of(child) != K::catch_declaration) continue;
    if (Node type = child.field(p.v.type)) what = antipatterns::shown(p.of(type));
    break;
  }
  p.add(fmt::format("`catch` vide : {} ignorée sans trace", what), EMPTY_CATCH, block, false);
}

void dispatch(Pass& p, Node node, K kind, std::span<const Node> ancestors) {
  switch (kind) {
    case K::catch_clause:
      empty_catch(p, node);
      return;
    case K::method_declaration:
      async_void(p, node, ancestors);
      return;
    case K::member_access_expression:
      sync_wait(p, node, ancestors);
      return;
    case K::invocation_expression:
      io_in_loop(p, node, ancestors);
      sync_wait_conditional(p, node);
      return;
    case K::assignment_expression:
      command_text(p, node, ancestors);
      return;
    case K::object_creation_expression:
      command_creation(p, node);
      client_per_call(p, node, ancestors);
      return;
    default:
      return;
  }
}

}  // namespace

}  // namespace csharp

// The rules over the nodes of a walk that the caller makes: the task-holding names are gathered
// and the rules run at each node; the waits on a name are judged after the walk, once every name
// is known, so a use may come before its declaration. Any pre-order serves: every rule anchors
// inside the node it runs on, so two smells at one position come from nested nodes, which a
// pre-order meets outer first. (No anonymous node of the grammar holds a named one.)
CSharpRider::CSharpRider(std::string_view text) : p_(std::make_unique<csharp::Pass>(text)) {}

CSharpRider::~CSharpRider() = default;

void CSharpRider::visit(Node node, TSSymbol symbol, std::span<const Node> ancestors) {
  csharp::K kind = p_->v.kinds.of(symbol);
  csharp::gather_tasks(*p_, node, kind);
  csharp::dispatch(*p_, node, kind, ancestors);
}

std::vector<Smell> CSharpRider::finish() {
  csharp::judge_waits(*p_);
  code::sort_and_thin(p_->out);
  return std::move(p_->out);
}

std::vector<Smell> from_tree(Node root, std::string_view text) {
  if (root.null()) return {};
  CSharpRider rules(text);
  code::syntax::walk(
      root,
      [&](Node node, std::span<const Node> ancestors) {
        rules.visit(node, node.symbol(), ancestors);
        return true;
      },
      /*named_only=*/true);
  return rules.finish();
}

std::string short_(std::string_view code) {
  // Only the first 81 characters of the one-line form can matter, so the reading stops there: a
  // long expression costs no more than a short one.
  constexpr size_t KEEP = 80;
  std::string out;
  size_t count = 0;
  size_t cut = 0;  // byte length of the first KEEP - 3 characters
  bool blank = false;
  auto emit = [&](char32_t c) {
    if (count == KEEP) return false;  // an 81st character: the text is longer
    unicode::append_utf8(out, c);
    if (++count == KEEP - 3) cut = out.size();
    return true;
  };
  size_t pos = 0;
  while (pos < code.size()) {
    char32_t c = unicode::decode(code, pos);
    if (unicode::is_white_space(c)) {
      blank = count > 0;
      continue;
    }
    if ((blank && !emit(U' ')) || !emit(c)) return out.substr(0, cut) + "…";
    blank = false;
  }
  return out;
}

bool has_modifier(Node node, std::string_view text, std::string_view word) {
  const csharp::Vocab& v = csharp::vocab();
  for (Node child : code::syntax::children(node)) {
    if (v.of(child) == csharp::K::modifier && child.text(text) == word) return true;
  }
  return false;
}

}  // namespace tiravelon::smells
