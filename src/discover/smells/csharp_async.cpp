// Tasks in C# code: which expressions hold a task (by syntax alone), `async void` methods that
// are no event handlers, and code that blocks its thread until a task completes.
#include <fmt/format.h>

#include "core/unicode.hpp"
#include "discover/smells/csharp_rules.hpp"

namespace tiravelon::smells {

using csharp::K;

namespace {

constexpr std::string_view ASYNC_VOID = "csharp.async-void@1";
constexpr std::string_view SYNC_OVER_ASYNC = "csharp.sync-over-async@1";

}  // namespace

// The text is trimmed and stripped of its namespace before the comparison, so
// `System.Threading.Tasks.Task<int>` is judged as `Task<int>` and accepted, while `Task[]` and
// `List<Task>` are not.
bool is_task_type(std::string_view text) {
  text = unicode::trim(text);
  constexpr std::string_view PREFIX = "System.Threading.Tasks.";
  while (text.starts_with(PREFIX)) text.remove_prefix(PREFIX.size());
  return text == "Task" || text == "ValueTask" || text.starts_with("Task<") || text.starts_with("ValueTask<");
}

// Goes by the callee's name, since no types are resolved here. A null `budget` means unmetered
// reading. False can also mean that the budget ran out, so a caller that needs the difference must
// ask `spent()`.
bool starts_task(Node node, std::string_view text, Budget* budget) {
  const csharp::Vocab& v = csharp::vocab();
  // `X.ConfigureAwait(false)` starts a task when X does: a loop down such chains.
  for (;;) {
    while (v.of(node) == K::parenthesized_expression && node.named_child_count() > 0) {
      if (budget && !budget->take()) return false;
      node = node.named_child(0);
    }
    if (budget && !budget->take()) return false;
    if (v.of(node) != K::invocation_expression) return false;
    Node function = node.field(v.function);
    if (function.null()) return false;
    K k = v.of(function);
    std::string_view called;
    if (k == K::identifier || k == K::generic_name) {
      called = function.text(text);
    } else if (k == K::member_access_expression) {
      called = function.field(v.name).text(text);
    }
    // Generic arguments are dropped from the name: `LoadAsync<Item>` is tested as `LoadAsync`.
    called = called.substr(0, called.find('<'));
    if (called == "ConfigureAwait") {
      Node inner = function.field(v.expression);
      // `LoadAsync().ConfigureAwait(false)` goes round the loop again with `LoadAsync()`. Without
      // a receiver the name falls through to the tests below and fails them.
      if (!inner.null()) {
        node = inner;
        continue;
      }
    }
    std::string_view whole = function.text(text);
    return (called.size() >= 5 && called.ends_with("Async")) || whole == "Task.Run" ||
           whole == "Task.WhenAll" || whole == "Task.WhenAny" || whole.ends_with(".Factory.StartNew");
  }
}

// A call that starts a task counts by itself; a name counts when `names` holds it. `this._load` is
// looked up as `_load`, but `other._load` is not, because the names say nothing about another
// object's members.
bool is_task_expr(Node node, std::string_view text, const std::set<std::string, std::less<>>& names,
                  Budget* budget) {
  const csharp::Vocab& v = csharp::vocab();
  if (starts_task(node, text, budget)) return true;
  K k = v.of(node);
  if (k == K::identifier) return names.contains(node.text(text));
  if (k == K::member_access_expression && node.text(text).starts_with("this.")) {
    return names.contains(node.field(v.name).text(text));
  }
  return false;
}

namespace csharp {

// Fills `p.tasks`, which `judge_waits` reads after the walk. The set has no scopes: a name
// declared as a task in one method counts for the whole file.
void gather_tasks(Pass& p, Node node, K kind) {
  switch (kind) {
    case K::parameter:
    case K::property_declaration: {
      Node type = node.field(p.v.type);
      Node name = node.field(p.v.name);
      if (!type.null() && !name.null() && is_task_type(p.of(type))) p.tasks.emplace(p.of(name));
      return;
    }
    case K::variable_declaration: {
      Node type = node.field(p.v.type);
      // The declared type covers each declarator of the statement, as in `Task a = X(), b = Y();`.
      // With `var` it says nothing, and the initializer has to decide.
      bool typed = !type.null() && is_task_type(p.of(type));
      for (Node d : code::syntax::named_children(node)) {
        if (p.v.of(d) != K::variable_declarator) continue;
        uint32_t count = d.named_child_count();
        Node name = d.field(p.v.name);
        if (name.null()) name = d.named_child(0);
        if (name.null()) continue;
        // The last named child is the initializer, or the name itself when there is none. In `var
        // a = b` it is an identifier too. Both are plain: they show no task being started, so the
        // declared type alone can mark the name.
        Node value = count == 0 ? Node() : d.named_child(count - 1);
        bool plain = count == 0 || p.v.of(value) == K::identifier;
        if (typed || (!plain && starts_task(value, p.text, &p.budget))) p.tasks.emplace(p.of(name));
      }
      return;
    }
    case K::invocation_expression: {
      Node function = node.field(p.v.function);
      // `ContinueWith` hands the finished task to its lambda, so the lambda's parameter holds a
      // task even though no type says so.
      if (p.v.of(function) != K::member_access_expression || p.of(function.field(p.v.name)) != "ContinueWith") {
        return;
      }
      Node lambda = node.field(p.v.arguments).named_child(0).named_child(0);
      if (p.v.of(lambda) != K::lambda_expression) return;
      Node parameters = lambda.field(p.v.parameters);
      if (parameters.null()) parameters = lambda.named_child(0);
      // `(t)` gives `t`, and `(Task t)` gives the word after the last blank, again `t`. A comma,
      // as in `(t, state)`, makes the text ambiguous and nothing is recorded.
      std::string_view t = unicode::trim(antipatterns::trim_chars(p.of(parameters), "()"));
      if (t.empty() || t.find(',') != std::string_view::npos) return;
      size_t blank = t.find_last_of(" \t\r\n");
      p.tasks.emplace(blank == std::string_view::npos ? t : t.substr(blank + 1));
      return;
    }
    default:
      return;
  }
}

namespace {

// Accepts the usual .NET handler shape by the text of its types, as in `(object sender,
// RoutedEventArgs e)`. There must be exactly two typed parameters.
bool event_handler_signature(Pass& p, Node method) {
  Node parameters = method.field(p.v.parameters);
  if (parameters.null()) return false;
  std::vector<std::string_view> types;
  for (Node child : code::syntax::named_children(parameters)) {
    if (p.v.of(child) != K::parameter) continue;
    if (Node type = child.field(p.v.type)) types.push_back(p.of(type));
  }
  return types.size() == 2 &&
         (types[0] == "object" || types[0] == "Object" || types[0] == "object?" || types[0] == "System.Object") &&
         types[1].ends_with("EventArgs");
}

// The names that the code of the type `type` hands on as handlers (`x.Event += Name`,
// `Subscribe(Name)`), read once per type. Nothing when the budget ran out first.
const std::set<std::string_view>* handlers_of(Pass& p, Node type) {
  auto known = p.handlers.find(type.start());
  if (known != p.handlers.end()) return &known->second;
  std::set<std::string_view> names;
  // The walk enters nested types, so an outer type's set includes the names its nested types hand
  // on. A method in a nested type is checked against that nested type's set alone.
  bool complete = antipatterns::walk_metered(type, p.budget, [&](Node n, std::span<const Node>) {
    K k = p.v.of(n);
    if (k == K::assignment_expression && p.of(n.field(p.v.operator_)) == "+=") {
      Node right = n.field(p.v.right);
      if (p.v.of(right) == K::identifier) names.insert(p.of(right));
    } else if (k == K::argument) {
      // An identifier passed as an argument is taken whether or not it names a method. A name too
      // many can only silence the rule, never raise a smell.
      Node first = n.named_child(0);
      if (p.v.of(first) == K::identifier) names.insert(p.of(first));
    }
    return antipatterns::Step::enter;
  });
  // A partial set is not cached, and the null tells `async_void` to stay silent, since the
  // subscription may lie in the part that was not read.
  if (!complete) return nullptr;
  // The pointer outlives later insertions because `std::map` does not move its elements.
  return &p.handlers.emplace(type.start(), std::move(names)).first->second;
}

bool is_awaiter_getter(Pass& p, Node node) {
  K k = p.v.of(node);
  if (k == K::member_access_expression || k == K::member_binding_expression) {
    return p.of(node.field(p.v.name)) == "GetAwaiter";
  }
  // A conditional access is judged by its whole text, so its length is charged before the text is
  // copied without white space.
  return k == K::conditional_access_expression && p.budget.take(node.end() - node.start()) &&
         unicode::without_white_space(p.of(node)).ends_with(".GetAwaiter");
}

}  // namespace

// The exemptions that need just the method's own syntax come first; the costly walk over the
// enclosing type runs for what is left.
void async_void(Pass& p, Node node, std::span<const Node> ancestors) {
  if (!has_modifier(node, p.text, "async")) return;
  Node returns = node.field(p.v.returns);
  if (returns.null()) returns = node.field(p.v.type);
  if (p.of(returns) != "void") return;
  // An override takes its `void` from the base member and cannot change it alone.
  if (event_handler_signature(p, node) || has_modifier(node, p.text, "override")) return;
  Node name = node.field(p.v.name);
  std::string_view n = p.of(name);
  // `OnClick` is exempt by convention, while `Once` and `On` are not: a capital from A to Z must
  // follow the prefix.
  if (n.size() > 2 && n.starts_with("On") && n[2] >= 'A' && n[2] <= 'Z') return;
  for (size_t i = ancestors.size(); i-- > 0;) {
    if (!p.budget.take()) return;
    K k = p.v.of(ancestors[i]);
    if (k == K::class_declaration || k == K::struct_declaration || k == K::record_declaration ||
        k == K::interface_declaration) {
      const std::set<std::string_view>* handlers = handlers_of(p, ancestors[i]);
      if (!handlers || handlers->contains(n)) return;
      break;
    }
  }
  p.add(fmt::format("`async void {}` : ses exceptions échappent à l'appelant", antipatterns::shown(n)), ASYNC_VOID,
        name, false);
}

// `Wait` and `Result` are common member names, so they are parked in `p.waits` until the task
// names are known. `Task.WaitAll`, `Task.WaitAny` and `GetAwaiter().GetResult()` are recognised by
// their shape and reported at once.
void sync_wait(Pass& p, Node node, std::span<const Node> ancestors) {
  // Most member accesses name another member: the name is read first.
  Node name = node.field(p.v.name);
  if (name.null()) return;
  std::string_view n = p.of(name);
  if (n != "Wait" && n != "Result" && n != "WaitAll" && n != "WaitAny" && n != "GetResult") return;
  Node receiver = node.field(p.v.expression);
  if (receiver.null()) return;
  Node parent = ancestors.empty() ? Node() : ancestors.back();
  // True when this member access is itself the callee, not merely somewhere under a call.
  bool called = p.v.of(parent) == K::invocation_expression && parent.field(p.v.function) == node;
  std::string message;
  if (n == "Wait") {
    if (called) p.waits.push_back(Pass::Wait{node, name});
    return;
  } else if (n == "Result") {
    // `x.Result()` calls a method and `x.Result = y` writes a property. Neither reads
    // `Task.Result`, which is a read-only property.
    if (called) return;
    if (p.v.of(parent) == K::assignment_expression && parent.field(p.v.left) == node) return;
    p.waits.push_back(Pass::Wait{node, name});
    return;
  } else if (n == "WaitAll" || n == "WaitAny") {
    if (!called || p.of(receiver) != "Task") return;
    message = fmt::format("`Task.{}(…)` bloque le fil en attendant des tâches", n);
  } else if (n == "GetResult") {
    // In `t.GetAwaiter().GetResult()` the receiver is the call `t.GetAwaiter()`, and its callee
    // must name `GetAwaiter`.
    if (!called || p.v.of(receiver) != K::invocation_expression) return;
    if (!is_awaiter_getter(p, receiver.field(p.v.function))) return;
    message = fmt::format("`{}()` attend la tâche de façon synchrone", short_(p.of(node)));
  } else {
    return;
  }
  if (p.budget.spent()) return;
  p.add(std::move(message), SYNC_OVER_ASYNC, name, false);
}

// Must run after the walk that feeds `p.tasks`: a `Task` property declared at the bottom of a
// class also counts for a `.Result` read at its top.
void judge_waits(Pass& p) {
  for (const Pass::Wait& w : p.waits) {
    if (!is_task_expr(w.member.field(p.v.expression), p.text, p.tasks, &p.budget) || p.budget.spent()) continue;
    std::string excerpt = short_(p.of(w.member));
    p.add(p.of(w.name) == "Wait" ? fmt::format("`{}()` attend la tâche de façon synchrone", excerpt)
                                 : fmt::format("`{}` attend la tâche de façon synchrone", excerpt),
          SYNC_OVER_ASYNC, w.name, false);
  }
}

// Handles `task?.GetAwaiter().GetResult()`, where the part after `?.` forms a call whose callee
// starts with a dot. The ending is compared without white space, so a chain split over several
// lines matches too.
void sync_wait_conditional(Pass& p, Node node) {
  Node function = node.field(p.v.function);
  if (p.v.of(function) != K::member_binding_expression && !p.of(function).starts_with(".")) return;
  if (!p.budget.take(node.end() - node.start())) return;
  std::string s = unicode::without_white_space(p.of(node));
  if (!s.ends_with(".GetAwaiter().GetResult()") || s.find("?.GetResult") != std::string::npos) return;
  p.add(fmt::format("`{}` attend la tâche de façon synchrone", short_(p.of(node))), SYNC_OVER_ASYNC, node, false);
}

}  // namespace csharp

}  // namespace tiravelon::smells
