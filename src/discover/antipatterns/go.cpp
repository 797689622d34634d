/*
 * Finds four smells in Go syntax trees: SQL text built by concatenation or formatting, calls by
 * network or database method names inside loops, an `http.Transport` built inside a function, and
 * empty `!= nil` branches. A visitor receives nodes one at a time and sends calls, composite
 * literals and `if` statements to their rules, which look outward through the ancestors or search
 * the enclosing function's body. The rules share one vocabulary of grammar ids, one lazily
 * gathered set of constant names and one budget. Once that budget is spent, the searches that draw
 * on it give up and their rule reports nothing.
 */
#include "discover/antipatterns/go.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/unicode.hpp"

namespace tiravelon::antipatterns::go {

namespace {

constexpr std::string_view SQL_CONCATENATION = "go.sql-concatenation@1";
constexpr std::string_view IO_IN_LOOP = "go.io-in-loop@1";
constexpr std::string_view TRANSPORT_PER_CALL = "go.transport-per-call@1";
constexpr std::string_view EMPTY_ERROR_BRANCH = "go.empty-error-branch@1";

// Each enumerator stands for the grammar kind of the same name. `other` has to stay first, because
// `Kinds` uses the value 0 for every node kind that is not listed.
enum class K : uint8_t {
  other,
  call_expression, selector_expression, composite_literal, if_statement, binary_expression,
  for_statement, for_clause, range_clause, assignment_statement, short_var_declaration, var_spec,
  expression_list, return_statement, keyed_element, literal_value, literal_element,
  unary_expression, parenthesized_expression, argument_list, function_declaration,
  method_declaration, func_literal, source_file, identifier, raw_string_literal,
  interpreted_string_literal, comment, const_spec,
};

// Grammar ids resolved once, so that the rules compare small integers instead of names. A new kind
// needs both an enumerator in `K` and an entry in the constructor's table. A name the grammar
// lacks matches no symbol and raises no error, so its case would never be taken.
struct Vocab {
  Kinds<K> kinds;
  TSFieldId function, arguments, operand, field, type, condition, consequence, alternative, left,
      operator_, right, body, name, value;

  Vocab()
      : kinds(code::syntax::grammar(code::Lang::go),
              {
                  {"call_expression", K::call_expression},
                  {"selector_expression", K::selector_expression},
                  {"composite_literal", K::composite_literal},
                  {"if_statement", K::if_statement},
                  {"binary_expression", K::binary_expression},
                  {"for_statement", K::for_statement},
                  {"for_clause", K::for_clause},
                  {"range_clause", K::range_clause},
                  {"assignment_statement", K::assignment_statement},
                  {"short_var_declaration", K::short_var_declaration},
                  {"var_spec", K::var_spec},
                  {"expression_list", K::expression_list},
                  {"return_statement", K::return_statement},
                  {"keyed_element", K::keyed_element},
                  {"literal_value", K::literal_value},
                  {"literal_element", K::literal_element},
                  {"unary_expression", K::unary_expression},
                  {"parenthesized_expression", K::parenthesized_expression},
                  {"argument_list", K::argument_list},
                  {"function_declaration", K::function_declaration},
                  {"method_declaration", K::method_declaration},
                  {"func_literal", K::func_literal},
                  {"source_file", K::source_file},
                  {"identifier", K::identifier},
                  {"raw_string_literal", K::raw_string_literal},
                  {"interpreted_string_literal", K::interpreted_string_literal},
                  {"comment", K::comment},
                  {"const_spec", K::const_spec},
              }) {
    const TSLanguage* lang = code::syntax::grammar(code::Lang::go);
    function = field_id(lang, "function");
    arguments = field_id(lang, "arguments");
    operand = field_id(lang, "operand");
    field = field_id(lang, "field");
    type = field_id(lang, "type");
    condition = field_id(lang, "condition");
    consequence = field_id(lang, "consequence");
    alternative = field_id(lang, "alternative");
    left = field_id(lang, "left");
    operator_ = field_id(lang, "operator");
    right = field_id(lang, "right");
    body = field_id(lang, "body");
    name = field_id(lang, "name");
    value = field_id(lang, "value");
  }
  K of(Node n) const { return kinds.of(n); }
};

const Vocab& vocab() {
  // Built on first use and kept for the life of the program, which is why the visitor can hold a
  // plain reference to it.
  static const Vocab V;
  return V;
}

bool is_function(K k) {
  return k == K::function_declaration || k == K::method_declaration || k == K::func_literal;
}

// The nodes of one side of an assignment: an expression list's named children, or the node.
std::vector<Node> side(const Vocab& v, Node node) {
  if (v.of(node) == K::expression_list) return code::syntax::named_children(node);
  return {node};
}

// A method name that marks a database call, with the zero-based position of its SQL text. The
// receiver's type is not known from the syntax, so the name alone decides.
struct DbMethod {
  std::string_view name;
  size_t sql_argument;
};
// The `Context` variants take the context first, which moves the SQL text one place: in
// `db.QueryContext(ctx, q)` the arguments are `ctx` and `q`, so `q` is at index 1.
constexpr DbMethod DB_METHODS[] = {
    {"Query", 0},        {"QueryRow", 0},        {"Exec", 0},        {"Prepare", 0},
    {"QueryContext", 1}, {"QueryRowContext", 1}, {"ExecContext", 1}, {"PrepareContext", 1},
};

// Takes a decoded code point, not a byte, so that accented and other non-ASCII letters count as
// parts of a name.
bool word_byte(char32_t c) { return c == '_' || unicode::is_alphanumeric(c); }

// Whether `name` stands in `s` as a whole token (a maximal run of letters, digits and '_').
bool holds_token(std::string_view s, std::string_view name) {
  // For the name `tr`, the text `&http.Client{Transport: tr}` yields the tokens `http`, `Client`,
  // `Transport` and `tr`, and the last one matches. In `retry(x)` the token is `retry`, so the
  // `tr` inside it does not count.
  size_t pos = 0;
  while (pos < s.size()) {
    size_t start = pos;
    char32_t c = unicode::decode(s, pos);
    if (!word_byte(c)) continue;
    size_t end = pos;
    while (end < s.size()) {
      // `decode` advances `next`, and `end` follows only once the character is accepted, so the
      // token leaves out the character that ended it.
      size_t next = end;
      if (!word_byte(unicode::decode(s, next))) break;
      end = next;
    }
    if (s.substr(start, end - start) == name) return true;
    pos = end;
  }
  return false;
}

// Serves one file: the smells, the budget and the constant names all build up across calls to
// `visit`. The order of visits does not affect what a rule sees in the tree, since each rule
// starts from its own node and ancestors, but it does decide which searches reach the budget
// first.
class Visitor final : public FileVisitor {
 public:
  Visitor(Node root, std::string_view text) : FileVisitor(text), v_(vocab()), root_(root) {}

  // These must be the same kinds as the cases of `visit`; a rule added there for another kind
  // needs that kind here too. The static list can be shared by all visitors because they use the
  // same vocabulary.
  bool acted_kinds(std::vector<TSSymbol>& out) const override {
    static const std::vector<TSSymbol> KINDS =
        v_.kinds.symbols({K::call_expression, K::composite_literal, K::if_statement});
    out.insert(out.end(), KINDS.begin(), KINDS.end());
    return true;
  }

  void visit(Node node, std::span<const Node> ancestors) override {
    switch (v_.of(node)) {
      case K::call_expression:
        // Both rules want a method call; calls are everywhere, so the callee is read once.
        if (auto m = method(node, text_)) {
          sql(node, *m, ancestors);
          io_in_loop(node, *m, ancestors);
        }
        return;
      case K::composite_literal:
        transport(node, ancestors);
        return;
      case K::if_statement:
        empty_error_branch(node);
        return;
      default:
        return;
    }
  }

 private:
  // The names of the file's declared constants, gathered on first need.
  const std::set<std::string, std::less<>>& constants() {
    // An empty optional means not gathered yet, while an empty set means the file declares no
    // constants. The distinction keeps a file without constants from being walked again for each
    // candidate.
    if (!constants_) {
      constants_.emplace();
      antipatterns::walk(root_, [&](Node n, std::span<const Node>) {
        if (v_.of(n) != K::const_spec) return;
        // One spec can declare several names, as in `const a, b = 1, 2`, so every child under the
        // name field is taken. Constants declared inside functions are gathered as well, since the
        // walk covers the whole tree.
        for (Node name : code::syntax::children_by_field(n, v_.name)) constants_->emplace(name.text(text_));
      });
    }
    return *constants_;
  }

  // The index of the nearest enclosing function in `ancestors`, or nothing (none, or the budget
  // spent on the climb).
  std::optional<size_t> enclosing_function(std::span<const Node> ancestors) {
    // Counts down because the ancestors run from the root to the parent, so the innermost function
    // is met first.
    for (size_t i = ancestors.size(); i-- > 0;) {
      if (!budget_.take()) return std::nullopt;
      if (is_function(v_.of(ancestors[i]))) return i;
    }
    return std::nullopt;
  }

  // The value `name` was last given before `call` in the body of its function, or nothing.
  std::optional<Node> last_value(Node call, std::string_view name, std::span<const Node> ancestors) {
    // "Last" goes by position in the text, not by control flow. For `q := "a" + x`, then `q =
    // "b"`, then `db.Query(q)`, the candidate is first `"a" + x` and then `"b"`, which is
    // returned. A parameter that is never assigned gives nothing.
    std::optional<size_t> f = enclosing_function(ancestors);
    if (!f) return std::nullopt;
    Node body = ancestors[*f].field(v_.body);
    if (body.null()) return std::nullopt;
    std::optional<Node> candidate;
    bool complete = walk_before(body, call, budget_, [&](Node n) {
      K k = v_.of(n);
      Node left;
      Node right;
      if (k == K::short_var_declaration || k == K::assignment_statement) {
        left = n.field(v_.left);
        right = n.field(v_.right);
      } else if (k == K::var_spec) {
        left = n.field(v_.name);
        right = n.field(v_.value);
      }
      if (left.null() || right.null()) return;
      std::vector<Node> lefts = side(v_, left);
      std::vector<Node> rights = side(v_, right);
      // Names and values pair up by position and stop at the shorter side: `a, b := f()` pairs `a`
      // with `f()` and leaves `b` without a value.
      for (size_t k2 = 0; k2 < lefts.size() && k2 < rights.size(); ++k2) {
        if (lefts[k2].text(text_) == name) candidate = rights[k2];
      }
    });
    // A walk cut short may have missed a later assignment, so the candidate found so far cannot be
    // relied on.
    if (!complete) return std::nullopt;
    return candidate;
  }

  using Method = std::pair<std::string_view, std::string_view>;

  // Follows the SQL argument back through at most one variable, then accepts two shapes: a `+`
  // chain mixing SQL text with a run-time value, or a `fmt` call whose first argument is SQL text.
  // A bare literal, or a variable with no known value, ends in the final `else` without a smell.
  void sql(Node call, const Method& m, std::span<const Node> ancestors) {
    const DbMethod* db = nullptr;
    for (const DbMethod& d : DB_METHODS) {
      if (d.name == m.second) db = &d;
    }
    if (!db) return;
    std::vector<Node> a = args(call);
    if (a.size() <= db->sql_argument) return;
    Node value = a[db->sql_argument];
    if (v_.of(value) == K::identifier) {
      // From here on `value` is the assigned expression, and the smell is anchored there rather
      // than at the call. Two calls that use the same variable therefore report the same line and
      // rule, and thinning keeps one of them.
      if (std::optional<Node> given = last_value(call, value.text(text_), ancestors)) value = *given;
      if (budget_.spent()) return;
    }
    std::string_view manner;
    if (v_.of(value) == K::binary_expression) {
      std::vector<std::string_view> literals;
      bool dynamic = false;
      if (!sql_concat::parts(value, text_, literals, dynamic, constants(), &budget_)) return;
      // `"SELECT * FROM t WHERE id=" + id` is dynamic because of `id`. If `table` is a declared
      // constant, `"SELECT * FROM " + table` is fixed text and stops here.
      if (!dynamic) return;
      bool word = std::any_of(literals.begin(), literals.end(), [&](std::string_view l) {
        // Each literal is paid for by its length before it is searched. When the budget cannot
        // cover one, it counts as not matching, so no smell follows.
        return budget_.take(l.size()) && sql_word().is_match(l);
      });
      if (!word) return;
      manner = "concaténé";
    } else if (v_.of(value) == K::call_expression) {
      auto f = method(value, text_);
      if (!f || f->first != "fmt" || (f->second != "Sprintf" && f->second != "Sprint")) return;
      std::vector<Node> fa = args(value);
      // With a single argument nothing is spliced into the text, so `fmt.Sprintf("SELECT 1 ")` is
      // passed over. The format must be a literal for its words to be readable here.
      if (fa.size() < 2 || !is_literal(fa[0]) || !sql_word().is_match(fa[0].text(text_))) return;
      manner = "formaté par fmt.Sprintf";
    } else {
      return;
    }
    add(fmt::format("Texte SQL {} puis passé à `{}` (`{}`) : risque d'injection SQL ; passer les "
                    "valeurs en paramètres (`$1`, `?`)",
                    manner, shown(m.second), short_(value.text(text_))),
        SQL_CONCATENATION, value, false);
  }

  // First decides from the names whether the call is of interest and builds its label, then climbs
  // to the nearest loop. The label comes first because most of the work, the climb, is needed only
  // for calls that pass.
  void io_in_loop(Node call, const Method& m, std::span<const Node> ancestors) {
    auto [receiver, name] = m;
    std::string label;
    if (name == "Query" || name == "QueryRow" || name == "Exec" || name == "QueryContext" ||
        name == "QueryRowContext" || name == "ExecContext") {
      label = fmt::format("{}.{}", short_(receiver), name);
    } else if (receiver == "http" && (name == "Get" || name == "Post" || name == "Head" || name == "PostForm")) {
      label = fmt::format("http.{}", name);
    } else if (name == "Do") {
      // A long call chain repeats its prefix in every receiver: the budget bounds the reading.
      if (!budget_.take(receiver.size())) return;
      std::string lower(receiver);
      for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      // `Do` is a common method name, so the receiver's text must mention a client in any ASCII
      // letter case: `httpClient.Do(req)` counts and `once.Do(f)` does not.
      if (lower.find("client") == std::string::npos) return;
      label = fmt::format("{}.Do", short_(receiver));
    } else {
      return;
    }
    for (size_t i = ancestors.size(); i-- > 0;) {
      if (!budget_.take()) return;
      Node a = ancestors[i];
      K k = v_.of(a);
      // A function met before any loop ends the climb: a call inside a function literal belongs to
      // that function, even when the literal itself stands in a loop.
      if (is_function(k)) return;
      if (k != K::for_statement) continue;
      bool counted = false;
      for (Node child : code::syntax::named_children(a)) {
        K c = v_.of(child);
        if (c == K::for_clause || c == K::range_clause) counted = true;
      }
      Node body = a.field(v_.body);
      // The nearest loop alone decides, and outer loops are not consulted. It must have a `for` or
      // `range` clause, so `for {}` and `for cond {}` give nothing. The call must also sit in the
      // body: in `for _, x := range c.Query(q)` it belongs to the clause and is left out.
      if (!counted || body.null() || !within(call, body)) return;
      add(fmt::format("`{}` appelé dans une boucle `for` (ligne {}) : un aller-retour par itération",
                      label, line_of(a)),
          IO_IN_LOOP, call, true);
      return;
    }
  }

  // Reports a transport built inside a function unless the code shows that it may outlive the
  // call: the function is named as a constructor or start-up function, or the value is returned,
  // passed as an argument, or stored through a selector or index. The climb to the function comes
  // first, since a transport at package level is never reported.
  void transport(Node literal, std::span<const Node> ancestors) {
    if (literal.field(v_.type).text(text_) != "http.Transport") return;
    std::optional<size_t> at;
    for (size_t i = ancestors.size(); i-- > 0;) {
      if (!budget_.take()) return;
      K k = v_.of(ancestors[i]);
      if (k == K::source_file) return;
      if (is_function(k)) {
        at = i;
        break;
      }
    }
    if (!at) return;
    Node f = ancestors[*at];
    // A function literal has no name field, so it gets an empty name and none of the name
    // exemptions below applies to it.
    std::string_view fname = v_.of(f) == K::func_literal ? std::string_view() : f.field(v_.name).text(text_);
    if (fname == "main" || fname == "init" || fname.starts_with("New") || fname.starts_with("new")) return;

    // Up through the literals and operators the transport is wrapped in.
    size_t x = ancestors.size();  // index of X's parent in `ancestors` is x - 1
    // For `c := &http.Client{Transport: &http.Transport{}}` the climb passes the inner `&`, the
    // keyed element, the outer literal and its `&`, and stops with the expression list at `x - 1`.
    // The declaration is then at `x - 2`.
    while (x > 0) {
      if (!budget_.take()) return;
      K k = v_.of(ancestors[x - 1]);
      if (k != K::keyed_element && k != K::literal_value && k != K::literal_element &&
          k != K::unary_expression && k != K::composite_literal && k != K::parenthesized_expression) {
        break;
      }
      --x;
    }
    std::optional<Node> declaration;
    if (x > 0) {
      Node p = ancestors[x - 1];
      K k = v_.of(p);
      if (k == K::argument_list || k == K::return_statement) return;
      if (k == K::expression_list) {
        K q = x > 1 ? v_.of(ancestors[x - 2]) : K::other;
        if (q == K::return_statement) return;
        if (q == K::assignment_statement || q == K::short_var_declaration) declaration = ancestors[x - 2];
      } else if (k == K::assignment_statement || k == K::short_var_declaration) {
        declaration = p;
      }
    }
    if (declaration) {
      std::string_view names = declaration->field(v_.left).text(text_);
      // A dot or bracket on the left, as in `s.transport = ...` or `pool[i] = ...`, means the
      // value goes into a field or element that can outlive the call.
      if (names.find('.') != std::string_view::npos || names.find('[') != std::string_view::npos) return;
      Node body = f.field(v_.body);
      if (!body.null()) {
        std::optional<bool> keeps = kept(body, *declaration, names, text_, budget_);
        // No answer because of a spent budget is treated like a kept transport: the smell is
        // reported only when the search finished and found no use that keeps it.
        if (!keeps || *keeps) return;
      }
    }
    add(fmt::format("`http.Transport` créé à chaque appel de `{}` : son pool de connexions est perdu à "
                    "chaque fois (les transports sont faits pour être réutilisés)",
                    shown(fname)),
        TRANSPORT_PER_CALL, literal, true);
  }

  // Matches only the exact shape `name != nil` with no `else`, where the name ends in `err` or
  // `Err`, such as `err` or `readErr`. A compound condition such as `err != nil && retry` has
  // another operator at its top and is passed over.
  void empty_error_branch(Node branch) {
    if (!branch.field(v_.alternative).null()) return;
    Node condition = branch.field(v_.condition);
    if (v_.of(condition) != K::binary_expression) return;
    if (condition.field(v_.operator_).text(text_) != "!=") return;
    if (condition.field(v_.right).text(text_) != "nil") return;
    Node left = condition.field(v_.left);
    if (v_.of(left) != K::identifier) return;
    std::string_view name = left.text(text_);
    if (!name.ends_with("err") && !name.ends_with("Err")) return;
    // The block is judged by its source text, so a comment between the braces makes it non-empty
    // and a branch with an explanation is not reported.
    std::string_view braces = branch.field(v_.consequence).text(text_);
    // A block repaired after a syntax error may lack its braces: no smell.
    if (braces.size() < 2 || !unicode::trim(braces.substr(1, braces.size() - 2)).empty()) return;
    add(fmt::format("`if {} != nil {{}}` vide : l'erreur est vérifiée puis ignorée sans trace", shown(name)),
        EMPTY_ERROR_BRANCH, branch, false);
  }

  const Vocab& v_;
  // Kept for gathering the constants, which needs the whole tree rather than the ancestors a visit
  // receives.
  Node root_;
  std::optional<std::set<std::string, std::less<>>> constants_;
};

// The shape of a call in each built-in grammar: its arguments field and its comment kind.
struct CallShape {
  const TSLanguage* lang = nullptr;
  TSFieldId arguments = 0;
  TSSymbol comment = 0;
};

const std::array<CallShape, code::LANG_COUNT - 1>& call_shapes() {
  // The array stops one short of the language count, so the last `Lang` value has no entry. The
  // entries are filled once, by index, from the language values.
  static const auto SHAPES = [] {
    std::array<CallShape, code::LANG_COUNT - 1> out{};
    for (size_t i = 0; i < out.size(); ++i) {
      const TSLanguage* lang = code::syntax::grammar(static_cast<code::Lang>(i));
      out[i] = CallShape{lang, field_id(lang, "arguments"),
                         ts_language_symbol_for_name(lang, "comment", 7, true)};
    }
    return out;
  }();
  return SHAPES;
}

}  // namespace

// Splits the callee of a method call into receiver and name: `s.db.Query(q)` gives `s.db` and
// `Query`. Package functions have the same shape, so `http.Get(u)` gives `http` and `Get`. Both
// views point into `text` and are valid only as long as it is.
std::optional<std::pair<std::string_view, std::string_view>> method(Node call, std::string_view text) {
  const Vocab& v = vocab();
  Node function = call.field(v.function);
  if (v.of(function) != K::selector_expression) return std::nullopt;
  return std::pair{function.field(v.operand).text(text), function.field(v.field).text(text)};
}

std::vector<Node> args(Node call) {
  std::vector<Node> out;
  // Has to come before the language lookup, which needs a real node.
  if (call.null()) return out;
  const TSLanguage* lang = ts_node_language(call.raw());
  CallShape shape{lang, 0, 0};
  bool known = false;
  // The grammar is taken from the node instead of being assumed to be Go. A grammar in the table
  // uses its resolved ids; any other falls back to comparing names, which gives the same kind of
  // answer more slowly.
  for (const CallShape& s : call_shapes()) {
    if (s.lang == lang) {
      shape = s;
      known = true;
    }
  }
  Node arguments = known ? call.field(shape.arguments) : call.field(std::string_view("arguments"));
  for (Node child : code::syntax::named_children(arguments)) {
    bool comment = known ? child.symbol() == shape.comment : child.kind() == "comment";
    if (!comment) out.push_back(child);
  }
  return out;
}

bool is_literal(Node node) {
  K k = vocab().of(node);
  return k == K::raw_string_literal || k == K::interpreted_string_literal;
}

const Regex& sql_word() {
  // White space must follow the keyword, so `"SELECT * "` matches while `"selected"` does not.
  static const Regex SQL_WORD("(?i)(SELECT|DELETE|INSERT|UPDATE|INTO|FROM|WHERE)( |\n|\r|\t)");
  return SQL_WORD;
}

namespace sql_concat {

// Appends the literals in source order, quotes included, and only ever raises `dynamic`, so the
// caller must start it at false. On a false return the reading was cut short and both outputs are
// partial.
bool parts(Node node, std::string_view text, std::vector<std::string_view>& parts, bool& dynamic,
           const std::set<std::string, std::less<>>& constants, Budget* budget) {
  const Vocab& v = vocab();
  return read_sum(node, v.left, v.right, budget, [&](Node n) {
    K k = v.of(n);
    if (k == K::parenthesized_expression) return Part::group;
    // An operator other than `+` does not open a sum: such an expression is taken whole and counts
    // as a run-time value.
    if (k == K::binary_expression && n.field(v.operator_).text(text) == "+") return Part::sum;
    if (is_literal(n)) {
      parts.push_back(n.text(text));
    } else if (k != K::identifier || !constants.contains(n.text(text))) {
      dynamic = true;  // a declared constant is fixed text; anything else is a run-time value
    }
    return Part::taken;
  });
}

}  // namespace sql_concat

// Looks after the declaration for three ways the value can leave the function: its name stands in
// a return statement, it is assigned to a selector or index, or it is the value of a keyed
// element, as in `Client{Transport: t}`. Nothing is returned when the budget runs out first.
std::optional<bool> kept(Node body, Node declaration, std::string_view name, std::string_view text,
                         Budget& budget) {
  const Vocab& v = vocab();
  return any_after(body, declaration, budget, [&](Node n) {
    K k = v.of(n);
    if (k == K::return_statement) {
      for (Node child : code::syntax::named_children(n)) {
        // A failed take empties the budget, so this false is not read as an answer: `any_after`
        // then finds the budget spent and returns nothing.
        if (!budget.take(child.end() - child.start())) return false;
        if (holds_token(child.text(text), name)) return true;
      }
    } else if (k == K::assignment_statement) {
      std::string_view left = n.field(v.left).text(text);
      // The whole right side must be the name: `s.t = tr` counts, while `s.t = wrap(tr)` does not.
      return unicode::trim(n.field(v.right).text(text)) == name &&
             (left.find('.') != std::string_view::npos || left.find('[') != std::string_view::npos);
    } else if (k == K::keyed_element) {
      std::vector<Node> children = code::syntax::named_children(n);
      return !children.empty() && unicode::trim(children.back().text(text)) == name;
    }
    return false;
  });
}

std::unique_ptr<code::SmellVisitor> rules(Node root, std::string_view text) {
  return std::make_unique<Visitor>(root, text);
}

std::vector<Smell> from_tree(Node root, std::string_view text) {
  Visitor visitor(root, text);
  walk_named(root, visitor);
  // `finish` moves the smells out of the visitor, so it is called once, after the walk has ended.
  // Sorting comes after that because smells are added in visiting order and may be anchored at an
  // earlier node than the one visited.
  std::vector<Smell> found = visitor.finish();
  code::sort_and_thin(found);
  return found;
}

}  // namespace tiravelon::antipatterns::go
