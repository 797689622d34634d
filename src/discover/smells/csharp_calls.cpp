// Costs that grow with use in C# code: an `HttpClient` created inside a method and not kept, and
// a database or network call made once per iteration of a loop.
#include <fmt/format.h>

#include <algorithm>

#include "core/unicode.hpp"
#include "discover/smells/csharp_rules.hpp"

namespace tiravelon::smells {

using csharp::K;

namespace {

constexpr std::string_view HTTPCLIENT_PER_CALL = "csharp.httpclient-per-call@1";
constexpr std::string_view IO_IN_LOOP = "csharp.io-in-loop@1";

// Matched by exact method name, whatever the receiver's type. `Find` and `FindAsync` get a further
// test in `io_in_loop`, because in-memory collections have a `Find` as well.
constexpr std::string_view IO_CALLS[] = {
    "ExecuteReader", "ExecuteNonQuery", "ExecuteScalar", "ExecuteReaderAsync", "ExecuteNonQueryAsync",
    "ExecuteScalarAsync", "SaveChanges", "SaveChangesAsync", "Find", "FindAsync", "SqlQuery",
    "ExecuteSqlCommand", "FromSqlRaw", "GetAsync", "PostAsync", "PutAsync", "DeleteAsync", "SendAsync",
    "GetStringAsync", "GetFromJsonAsync", "DownloadString", "UploadString",
};

// Calls that put an argument into a collection; `client_per_call` takes a client passed to one of
// them as kept.
constexpr std::string_view STORE_METHODS[] = {"Add", "Set", "TryAdd", "GetOrAdd", "AddOrUpdate"};

template <size_t N>
bool listed(const std::string_view (&list)[N], std::string_view s) {
  return std::find(std::begin(list), std::end(list), s) != std::end(list);
}

std::string_view after_last_dot(std::string_view s) {
  size_t dot = s.rfind('.');
  return dot == std::string_view::npos ? s : s.substr(dot + 1);
}

// An empty result means that `k` is no loop, which tells the caller to keep climbing.
std::string_view loop_keyword(K k) {
  switch (k) {
    case K::for_statement:
      return "for";
    case K::foreach_statement:
      return "foreach";
    case K::while_statement:
      return "while";
    case K::do_statement:
      return "do";
    default:
      return {};
  }
}

}  // namespace

// The nearest listed ancestor decides. Lambdas are not listed, so a creation inside the lambda of
// a field such as `Lazy<HttpClient>` still belongs to the field's initializer.
bool in_field_initializer(std::span<const Node> ancestors) {
  const csharp::Vocab& v = csharp::vocab();
  for (size_t i = ancestors.size(); i-- > 0;) {
    switch (v.of(ancestors[i])) {
      case K::field_declaration:
        return true;
      case K::class_declaration:
      case K::method_declaration:
      case K::accessor_declaration:
      case K::constructor_declaration:
      case K::local_function_statement:
        return false;
      default:
        break;
    }
  }
  return false;
}

namespace csharp {

// Climbs from the call to the nearest loop and reports when the call lies in that loop's body.
void io_in_loop(Pass& p, Node node, std::span<const Node> ancestors) {
  Node function = node.field(p.v.function);
  if (p.v.of(function) != K::member_access_expression) return;
  Node name = function.field(p.v.name);
  if (name.null()) return;
  std::string_view called = p.of(name);
  if (!listed(IO_CALLS, called)) return;
  if (called == "Find" || called == "FindAsync") {
    std::string_view receiver = p.of(function.field(p.v.expression));
    // A long call chain repeats its prefix in every receiver: the budget bounds the reading.
    if (!p.budget.take(receiver.size())) return;
    // With syntax alone, the receiver's text has to suggest a database:
    // `_dbContext.Users.Find(id)` passes through `Context`, `items.Find(f)` does not.
    if (receiver.find("Context") == std::string_view::npos && receiver.find("Db") == std::string_view::npos &&
        receiver.find("Set<") == std::string_view::npos) {
      return;
    }
  }
  for (size_t i = ancestors.size(); i-- > 0;) {
    if (!p.budget.take()) return;
    Node a = ancestors[i];
    K k = p.v.of(a);
    // A function boundary ends the search, since a lambda written inside a loop need not run there
    // once per iteration.
    if (k == K::lambda_expression || k == K::method_declaration || k == K::local_function_statement ||
        k == K::class_declaration) {
      return;
    }
    std::string_view keyword = loop_keyword(k);
    if (keyword.empty()) continue;
    Node body = a.field(p.v.body);
    // A call in the loop's header is not reported; the source of a `foreach`, for one, is
    // evaluated once. The nearest loop settles the matter and outer loops are not consulted.
    if (body.null() || !antipatterns::within(node, body)) return;
    p.add(fmt::format("`{}` appelé dans une boucle `{}` (ligne {}) : un aller-retour par itération",
                      antipatterns::shown(called), keyword, antipatterns::line_of(a)),
          IO_IN_LOOP, name, true);
    return;
  }
}

// Finds the enclosing function, gathers the names declared in it, then looks for a sign that the
// client outlives the call. A creation under another kind of parent, such as a `return`, skips
// that search and goes on to the field test.
void client_per_call(Pass& p, Node node, std::span<const Node> ancestors) {
  if (after_last_dot(p.of(node.field(p.v.type))) != "HttpClient") return;
  Node scope;
  for (size_t i = ancestors.size(); i-- > 0;) {
    if (!p.budget.take()) return;
    K k = p.v.of(ancestors[i]);
    if (k == K::lambda_expression || k == K::method_declaration || k == K::accessor_declaration ||
        k == K::local_function_statement) {
      scope = ancestors[i];
      break;
    }
    // A client made in a constructor or a field initializer belongs to an object, not to a call.
    if (k == K::field_declaration || k == K::class_declaration || k == K::constructor_declaration) return;
  }
  if (scope.null() || ancestors.empty()) return;

  auto declared_name = [&](Node declarator) {
    Node name = declarator.field(p.v.name);
    return p.of(name.null() ? declarator.child(0) : name);
  };
  // An assignment target missing from this set is taken as a field or property: `_client` and
  // `this.client` count as kept, a declared local does not.
  std::set<std::string_view> locals;
  bool complete = walk_csharp(scope, p.budget, [&](Node n) {
    K k = p.v.of(n);
    if (k == K::variable_declarator) {
      locals.insert(declared_name(n));
    } else if (k == K::parameter) {
      if (Node name = n.field(p.v.name)) locals.insert(p.of(name));
    }
    return antipatterns::Step::enter;
  });
  if (!complete) return;

  Node parent = ancestors.back();
  K pk = p.v.of(parent);
  if (pk == K::assignment_expression && !parent.field(p.v.left).null()) {
    if (!locals.contains(p.of(parent.field(p.v.left)))) return;  // stored beyond the call
  } else if (pk == K::variable_declarator || pk == K::equals_value_clause) {
    Node declarator = parent;
    // The clause sits between the declarator and the creation, so the declarator is one ancestor
    // further up.
    if (pk == K::equals_value_clause) declarator = ancestors.size() > 1 ? ancestors[ancestors.size() - 2] : Node();
    std::string_view v = declared_name(declarator);
    bool escapes = false;
    // A second walk over the same function follows the variable. `cache.TryAdd(key, client)` and
    // `_shared = client` both let it escape, which drops the smell.
    complete = walk_csharp(scope, p.budget, [&](Node n) {
      K k = p.v.of(n);
      if (k == K::invocation_expression && listed(STORE_METHODS, after_last_dot(p.of(n.field(p.v.function))))) {
        for (Node argument : code::syntax::named_children(n.field(p.v.arguments))) {
          if (unicode::trim(p.of(argument)) == v) escapes = true;
        }
      } else if (k == K::assignment_expression) {
        Node left = n.field(p.v.left);
        Node right = n.field(p.v.right);
        if (!left.null() && !right.null() && unicode::trim(p.of(right)) == v && !locals.contains(p.of(left))) {
          escapes = true;
        }
      }
      // Stopping early still counts as a complete walk, so `complete` is false only when the
      // budget ran out.
      return escapes ? antipatterns::Step::stop : antipatterns::Step::enter;
    });
    if (!complete || escapes) return;
  }
  // The check on `scope` above has ruled out empty ancestors, so the subtraction cannot wrap. This
  // exempts a client created by a lambda in a field initializer.
  if (in_field_initializer(ancestors.first(ancestors.size() - 1))) return;
  p.add("`new HttpClient()` à chaque appel : les connexions ne sont pas réutilisées (épuisement des sockets sous "
        "charge)",
        HTTPCLIENT_PER_CALL, node, true);
}

}  // namespace csharp

}  // namespace tiravelon::smells
