// SQL command text built at run time and handed to an ADO.NET command: as the first argument of
// a command's creation, or assigned to its `CommandText`, directly or through a local variable.
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "discover/smells/csharp_rules.hpp"

namespace tiravelon::smells {

using csharp::K;

namespace {

constexpr std::string_view SQL_CONCATENATION = "csharp.sql-concatenation@1";

// Compared with the type's last name part, so `System.Data.SqlClient.SqlCommand` matches as
// `SqlCommand`.
constexpr std::string_view COMMAND_TYPES[] = {
    "SqlCommand",    "OleDbCommand",  "MySqlCommand",  "SqlCeCommand", "OracleCommand",
    "NpgsqlCommand", "SQLiteCommand", "SqliteCommand", "OdbcCommand",
};

std::string_view simple_name(std::string_view type) {
  size_t dot = type.rfind('.');
  return dot == std::string_view::npos ? type : type.substr(dot + 1);
}

bool is_literal(K k) {
  // `null` counts as a literal because it brings no run-time text into a sum.
  return k == K::string_literal || k == K::verbatim_string_literal || k == K::raw_string_literal ||
         k == K::null_literal;
}

// An interpolated string without holes, such as `$"SELECT 1"`, is fixed text.
bool without_holes(const csharp::Vocab& v, Node interpolated) {
  for (Node child : code::syntax::named_children(interpolated)) {
    if (v.of(child) == K::interpolation) return false;
  }
  return true;
}

}  // namespace

// The callback classifies one node at a time: a literal is accepted, parentheses are opened, a `+`
// has both sides read, and the rest ends the reading. `"a" + ("b" + x)` fails at `x`. The result
// is also false when the budget runs out, so callers must check that before treating false as
// run-time text.
bool is_constant(Node node, std::string_view text, Budget* budget) {
  const csharp::Vocab& v = csharp::vocab();
  // Every operand must be constant: a reading that stops at the first one that is not.
  return antipatterns::read_sum(node, v.left, v.right, budget, [&](Node n) {
    K k = v.of(n);
    if (is_literal(k)) return antipatterns::Part::taken;
    if (k == K::interpolated_string_expression) {
      return without_holes(v, n) ? antipatterns::Part::taken : antipatterns::Part::stop;
    }
    if (k == K::parenthesized_expression) {
      return n.named_child_count() == 0 ? antipatterns::Part::stop : antipatterns::Part::first;
    }
    if (k == K::binary_expression && n.field(v.operator_).text(text) == "+" && !n.field(v.left).null() &&
        !n.field(v.right).null()) {
      return antipatterns::Part::sum;
    }
    return antipatterns::Part::stop;
  });
}

// Tells an expression that assembles text on the spot: `"SELECT " + id` is built, `"SELECT " +
// "1"` is not. A bare identifier gives false, and `command_text` traces it through `origin`
// instead.
bool built_sql(Node node, std::string_view text, Budget* budget) {
  const csharp::Vocab& v = csharp::vocab();
  while (v.of(node) == K::parenthesized_expression) {
    if (budget && !budget->take()) return false;
    node = node.named_child(0);
    if (node.null()) return false;
  }
  switch (v.of(node)) {
    case K::binary_expression:
    case K::interpolated_string_expression: {
      bool constant = is_constant(node, text, budget);
      // Without the second test, an exhausted budget would pass for a non-constant operand and
      // raise a false smell.
      return !constant && (!budget || !budget->spent());
    }
    case K::invocation_expression: {
      std::string_view f = node.field(v.function).text(text);
      // The callee's spelling is enough here; the arguments are not examined.
      return f == "string.Format" || f == "String.Format" || f == "string.Concat" || f == "String.Concat";
    }
    default:
      return false;
  }
}

namespace csharp {

void command_creation(Pass& p, Node node) {
  std::string_view type = simple_name(p.of(node.field(p.v.type)));
  if (std::find(std::begin(COMMAND_TYPES), std::end(COMMAND_TYPES), type) == std::end(COMMAND_TYPES)) return;
  Node argument;
  // Takes the first real argument; other named children of the list, such as comments, are passed
  // over.
  for (Node child : code::syntax::named_children(node.field(p.v.arguments))) {
    if (p.v.of(child) == K::argument) {
      argument = child;
      break;
    }
  }
  uint32_t count = argument.named_child_count();
  if (count == 0) return;
  // In a named argument like `cmdText: sql` the name comes first, so the last named child is the
  // expression in both forms.
  Node expression = argument.named_child(count - 1);
  if (!built_sql(expression, p.text, &p.budget)) return;
  p.add(fmt::format("`new {}(…)` reçoit un texte SQL construit à l'exécution (risque d'injection SQL)",
                    antipatterns::shown(type)),
        SQL_CONCATENATION, expression, false);
}

namespace {

// `nothing` also stands for an origin that could not be settled within the budget.
enum class Origin : uint8_t { nothing, built, parameter };

// Where the text of `name`, assigned to a command's text by `assignment`, comes from, looking
// only at the code of the enclosing method before the assignment.
Origin origin(Pass& p, Node assignment, std::string_view name, std::span<const Node> ancestors) {
  Node scope;
  for (size_t i = ancestors.size(); i-- > 0;) {
    if (!p.budget.take()) return Origin::nothing;
    K k = p.v.of(ancestors[i]);
    // Lambdas are not scopes here: an assignment inside one climbs to the surrounding method,
    // whose locals the lambda can capture.
    if (k == K::method_declaration || k == K::accessor_declaration || k == K::constructor_declaration ||
        k == K::local_function_statement) {
      scope = ancestors[i];
      break;
    }
  }
  if (scope.null()) return Origin::nothing;
  bool built = false;
  std::optional<Origin> decided;
  bool complete = walk_csharp(scope, p.budget, [&](Node n) {
    // Position in the text stands in for order of execution: a subtree that starts after the
    // assignment is pruned, so later changes to the variable do not count.
    if (n.start() > assignment.start()) return antipatterns::Step::skip;
    switch (p.v.of(n)) {
      case K::parameter:
        if (p.of(n.field(p.v.name)) == name) {
          std::string_view type = p.of(n.field(p.v.type));
          // A string parameter gets its own answer because its text comes from callers, which
          // cannot be seen from this method. Another type, such as `int`, ends the search with
          // nothing.
          decided = type == "string" || type == "String" || type == "string?" ? Origin::parameter
                                                                              : Origin::nothing;
          return antipatterns::Step::stop;
        }
        break;
      case K::variable_declarator: {
        Node declared = n.field(p.v.name);
        if (declared.null()) declared = n.named_child(0);
        if (p.of(declared) != name) break;
        uint32_t count = n.named_child_count();
        Node value = count == 0 ? Node() : n.named_child(count - 1);
        // With a single named child there is no initializer, and that identifier is the declared
        // name, not a value.
        if (p.v.of(value) == K::identifier && count < 2) value = Node();
        if (!value.null() && built_sql(value, p.text, &p.budget)) built = true;
        break;
      }
      case K::assignment_expression: {
        Node right = n.field(p.v.right);
        if (right.null() || p.of(n.field(p.v.left)) != name) break;
        // `sql += id` counts although `id` alone is not built text, because appending a
        // non-constant makes the sum a run-time one. `sql += " ORDER BY name"` leaves `built` as
        // it was.
        if (built_sql(right, p.text, &p.budget) ||
            (p.of(n.field(p.v.operator_)) == "+=" && !is_constant(right, p.text, &p.budget))) {
          built = true;
        }
        break;
      }
      default:
        break;
    }
    return antipatterns::Step::enter;
  });
  // `built_sql` and `is_constant` can use up the budget without ending the walk, so a complete
  // walk is not proof enough.
  if (!complete || p.budget.spent()) return Origin::nothing;
  // Last children are visited first, so the body may have set `built` before the parameter list is
  // reached. The parameter's verdict still wins.
  if (decided) return *decided;
  return built ? Origin::built : Origin::nothing;
}

}  // namespace

// Judges the assigned expression itself first, and traces a variable back through the method only
// when the right side is a bare identifier.
void command_text(Pass& p, Node node, std::span<const Node> ancestors) {
  Node target = node.field(p.v.left);
  Node right = node.field(p.v.right);
  if (right.null() || p.v.of(target) != K::member_access_expression) return;
  if (p.of(target.field(p.v.name)) != "CommandText") return;
  bool compound = p.of(node.field(p.v.operator_)) == "+=";
  bool built = built_sql(right, p.text, &p.budget) || (compound && !is_constant(right, p.text, &p.budget));
  // Must precede the use of `built`: a `+=` whose constant check ran out of budget would otherwise
  // look like built text.
  if (p.budget.spent()) return;
  if (built) {
    p.add("texte de commande SQL construit à l'exécution (risque d'injection SQL)", SQL_CONCATENATION, target,
          false);
    return;
  }
  if (p.v.of(right) != K::identifier) return;
  std::string_view name = p.of(right);
  switch (origin(p, node, name, ancestors)) {
    case Origin::built:
      p.add(fmt::format("texte de commande SQL `{}` construit à l'exécution plus haut (risque d'injection SQL)",
                        antipatterns::shown(name)),
            SQL_CONCATENATION, target, false);
      return;
    // Reported as weak, since whether the text is built depends on the callers.
    case Origin::parameter:
      p.add(fmt::format("texte de commande SQL reçu en paramètre `{}` : sûr seulement si aucun appelant ne le "
                        "construit",
                        antipatterns::shown(name)),
            SQL_CONCATENATION, target, true);
      return;
    case Origin::nothing:
      return;
  }
}

}  // namespace csharp

}  // namespace tiravelon::smells
