/*
 * Finds five kinds of smell in a Python syntax tree: exceptions swallowed by a lone `pass`,
 * blocking calls in coroutines, SQL text built at run time, HTTP clients created per call and I/O
 * repeated in loops. `from_tree` first reads the file's imports into an alias map, then walks the
 * tree with a `Visitor` and sorts what it found; `rules` hands out the same visitor for a walk
 * made elsewhere. The aliases have to be complete before the first visit, because a call is judged
 * by the imported name its callee resolves to. Climbs through ancestors and walks over function
 * bodies draw on the visitor's shared `budget_`, and a rule whose climb or walk is cut short
 * reports nothing.
 */
#include "discover/antipatterns/python.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>

#include "core/unicode.hpp"

namespace tiravelon::antipatterns::python {

// `qualified` and `io_call` of a call whose callee (its "function" field) is already at hand.
std::optional<std::string> callee_name(Node function, std::string_view text, const Aliases& aliases);
std::optional<std::string> io_label(Node function, std::string_view text, const std::optional<std::string>& qualified);

namespace {

constexpr std::string_view EMPTY_EXCEPT = "python.empty-except@1";
constexpr std::string_view BLOCKING_IN_ASYNC = "python.blocking-in-async@1";
constexpr std::string_view SQL_CONCATENATION = "python.sql-concatenation@1";
constexpr std::string_view HTTPCLIENT_PER_CALL = "python.httpclient-per-call@1";
constexpr std::string_view IO_IN_LOOP = "python.io-in-loop@1";

// The node kinds the rules tell apart; everything else is `other`.
enum class K : uint8_t {
  other,
  except_clause, call, string, binary_operator, concatenated_string, block, comment,
  pass_statement, attribute, identifier, function_definition, async_, string_start, string_end,
  string_content, interpolation, parenthesized_expression, import_statement,
  import_from_statement, aliased_import, decorated_definition, decorator, global_statement,
  nonlocal_statement, argument_list, yield, return_statement, keyword_argument, assignment,
  augmented_assignment, with_item, as_pattern, as_pattern_target, with_clause, with_statement,
  expression_statement, lambda, class_definition, while_statement, for_statement,
  comprehension,  // list, set and dictionary comprehensions and generator expressions
  not_text,       // values that are never text: numbers, booleans, containers, tests
  compound,       // the other nodes that hold statements: module, conditionals, clauses, …
};

// Node kinds and field ids of the Python grammar, looked up by name once in the constructor so
// that the rules compare ids and enum values instead of strings at each node.
struct Vocab {
  Kinds<K> kinds;
  TSFieldId function, attribute, object, name, alias, module_name, value, operator_, left, right,
      body;

  // Several grammar names may share one `K`, which is how a rule treats them alike. `async` is the
  // one entry with a third argument, false: in the grammar it is a bare keyword token, not a named
  // node.
  Vocab()
      : kinds(code::syntax::grammar(code::Lang::python),
              {
                  {"except_clause", K::except_clause},
                  {"call", K::call},
                  {"string", K::string},
                  {"binary_operator", K::binary_operator},
                  {"concatenated_string", K::concatenated_string},
                  {"block", K::block},
                  {"comment", K::comment},
                  {"pass_statement", K::pass_statement},
                  {"attribute", K::attribute},
                  {"identifier", K::identifier},
                  {"function_definition", K::function_definition},
                  {"async", K::async_, false},
                  {"string_start", K::string_start},
                  {"string_end", K::string_end},
                  {"string_content", K::string_content},
                  {"interpolation", K::interpolation},
                  {"parenthesized_expression", K::parenthesized_expression},
                  {"import_statement", K::import_statement},
                  {"import_from_statement", K::import_from_statement},
                  {"aliased_import", K::aliased_import},
                  {"decorated_definition", K::decorated_definition},
                  {"decorator", K::decorator},
                  {"global_statement", K::global_statement},
                  {"nonlocal_statement", K::nonlocal_statement},
                  {"argument_list", K::argument_list},
                  {"yield", K::yield},
                  {"return_statement", K::return_statement},
                  {"keyword_argument", K::keyword_argument},
                  {"assignment", K::assignment},
                  {"augmented_assignment", K::augmented_assignment},
                  {"with_item", K::with_item},
                  {"as_pattern", K::as_pattern},
                  {"as_pattern_target", K::as_pattern_target},
                  {"with_clause", K::with_clause},
                  {"with_statement", K::with_statement},
                  {"expression_statement", K::expression_statement},
                  {"lambda", K::lambda},
                  {"class_definition", K::class_definition},
                  {"while_statement", K::while_statement},
                  {"for_statement", K::for_statement},
                  {"list_comprehension", K::comprehension},
                  {"set_comprehension", K::comprehension},
                  {"dictionary_comprehension", K::comprehension},
                  {"generator_expression", K::comprehension},
                  {"set", K::not_text},
                  {"true", K::not_text},
                  {"none", K::not_text},
                  {"list", K::not_text},
                  {"float", K::not_text},
                  {"false", K::not_text},
                  {"tuple", K::not_text},
                  {"integer", K::not_text},
                  {"ellipsis", K::not_text},
                  {"dictionary", K::not_text},
                  {"not_operator", K::not_text},
                  {"boolean_operator", K::not_text},
                  {"comparison_operator", K::not_text},
                  {"module", K::compound},
                  {"if_statement", K::compound},
                  {"elif_clause", K::compound},
                  {"else_clause", K::compound},
                  {"try_statement", K::compound},
                  {"except_group_clause", K::compound},
                  {"finally_clause", K::compound},
                  {"match_statement", K::compound},
                  {"case_clause", K::compound},
              }) {
    const TSLanguage* lang = code::syntax::grammar(code::Lang::python);
    function = field_id(lang, "function");
    attribute = field_id(lang, "attribute");
    object = field_id(lang, "object");
    name = field_id(lang, "name");
    alias = field_id(lang, "alias");
    module_name = field_id(lang, "module_name");
    value = field_id(lang, "value");
    operator_ = field_id(lang, "operator");
    left = field_id(lang, "left");
    right = field_id(lang, "right");
    body = field_id(lang, "body");
  }
  // Callers also pass null nodes (the missing parent of a root, an absent first child) and count
  // on an answer that matches none of the kinds they test for.
  K of(Node n) const { return kinds.of(n); }
};

// Built on the first call and constant afterwards; the language makes that first construction
// happen once even with several threads. The reference stays valid for the rest of the program, so
// `Visitor` can keep it.
const Vocab& vocab() {
  static const Vocab V;
  return V;
}

// The first segments of a dotted name and how many it has in all: the rules that read them look
// at names of at most three segments, and every call with a qualified name asks.
struct Segments {
  // Views into the name that was split, so that name must outlive this object. Entries past
  // `count` stay empty.
  std::array<std::string_view, 3> first;
  size_t count = 0;
  // There is no range check: `i` must be below 3 even when `count` is larger. The rules compare
  // `size()` before they index.
  std::string_view operator[](size_t i) const { return first[i]; }
  size_t size() const { return count; }
};

// Splits at the dots without allocating. For "urllib.request.urlopen" the dots are found at 6 and
// 14, the segments start at 0, 7 and 15, and the count is 3. An empty name gives one empty
// segment, not zero.
Segments segments(std::string_view dotted) {
  Segments out;
  size_t start = 0;
  for (;;) {
    size_t dot = dotted.find('.', start);
    // Segments after the third are counted but not stored. "a.b.c.d" thus has size 4 and fails a
    // test for exactly three, instead of passing as "a.b.c".
    if (out.count < out.first.size()) {
      out.first[out.count] = dotted.substr(start, dot == std::string_view::npos ? dotted.npos : dot - start);
    }
    ++out.count;
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

bool one_of(std::string_view s, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The text of the string prefix (letters and opening quote), or empty without one.
std::string_view prefix(const Vocab& v, Node node, std::string_view text) {
  // Strings are everywhere: the usual shape, a string_start first, is read without a list.
  Node first = node.child(0);
  if (v.of(first) == K::string_start) return first.text(text);
  if (first.null()) return {};
  // Reached when the first child is something other than the opening token; the search then goes
  // through the named children, and a string without that token yields an empty prefix.
  for (Node child : code::syntax::named_children(node)) {
    if (v.of(child) == K::string_start) return child.text(text);
  }
  return {};
}

// Whether an import statement may sit among the children of a node of kind `k`: statements live
// only in the module, blocks and compound statements and their clauses (and in the error nodes
// of a damaged file), never inside an expression.
bool holds_statements(K k) {
  switch (k) {
    case K::compound:
    case K::block:
    case K::except_clause:
    case K::for_statement:
    case K::while_statement:
    case K::with_statement:
    case K::function_definition:
    case K::class_definition:
    case K::decorated_definition:
      return true;
    default:
      return false;
  }
}

// `lower` must be a lower-case ASCII letter; its capital is derived from it, as 'f' (102) - 'a'
// (97) + 'A' (65) = 'F' (70). The quotes that the prefix also contains cannot equal a letter.
bool prefix_holds(std::string_view prefix, char lower) {
  return std::any_of(prefix.begin(), prefix.end(),
                     [&](char c) { return c == lower || c == lower - 'a' + 'A'; });
}

// Writes a line feed as the two characters `\` and `n`, so a triple-quoted string spread over
// several lines becomes a single line of test text. Appends to `out` without clearing it, which
// lets callers gather several pieces.
void escape_line_feeds(std::string_view piece, std::string& out) {
  for (char c : piece) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
}

// The rules' view of one file.
class Visitor final : public FileVisitor {
 public:
  // `aliases` is taken over as it is and not changed during the visits, so it must already cover
  // the whole file.
  Visitor(std::string_view text, Aliases aliases)
      : FileVisitor(text), v_(vocab()), aliases_(std::move(aliases)) {}

  bool acted_kinds(std::vector<TSSymbol>& out) const override {
    // Computed once and shared by later visitors, which is right because `v_` refers to the same
    // `vocab()` object in each of them. The list has to name the same kinds as the cases of
    // `visit`; a new case there needs its kind added here.
    static const std::vector<TSSymbol> KINDS = v_.kinds.symbols(
        {K::except_clause, K::call, K::string, K::binary_operator, K::concatenated_string});
    out.insert(out.end(), KINDS.begin(), KINDS.end());
    return true;
  }

  void visit(Node node, std::span<const Node> ancestors) override {
    switch (v_.of(node)) {
      case K::except_clause:
        empty_except(node);
        return;
      case K::call: {
        // Calls are everywhere: their callee is looked up once for all the rules.
        Node function = node.field(v_.function);
        sql(node, ancestors, function);
        // Without a resolved name `blocking` and `client_per_call` return at once, but `io_label`
        // can still recognise a call such as `cursor.execute(...)` by the shape of its callee.
        std::optional<std::string> name = callee_name(function, text_, aliases_);
        blocking(node, ancestors, name);
        client_per_call(node, ancestors, name);
        io_in_loop(node, ancestors, io_label(function, text_, name));
        return;
      }
      case K::string:
      case K::binary_operator:
      case K::concatenated_string:
        sql(node, ancestors);
        return;
      default:
        return;
    }
  }

 private:
  // Reports a clause whose block holds a single `pass` and nothing else but comments, provided no
  // `#` stands on the lines it covers: a remark there counts as a reason for ignoring the
  // exception.
  void empty_except(Node clause) {
    Node block;
    for (Node child : code::syntax::named_children(clause)) {
      if (v_.of(child) == K::block) {
        block = child;
        break;
      }
    }
    if (block.null()) return;
    std::vector<Node> statements;
    for (Node child : code::syntax::named_children(block)) {
      if (v_.of(child) != K::comment) statements.push_back(child);
    }
    if (statements.size() != 1 || v_.of(statements[0]) != K::pass_statement) return;
    // The search runs to the end of the line on which the block ends, since a remark after the
    // last statement, as in `pass  # optional`, may lie outside the block's node.
    size_t e = text_.find('\n', std::min<size_t>(block.end(), text_.size()));
    if (e == std::string_view::npos) e = text_.size();
    // Both `min` calls keep the offsets inside the text: `from` never exceeds `e`, so the length
    // below cannot wrap around and `substr` cannot throw.
    size_t from = std::min<size_t>(clause.start(), e);
    if (text_.substr(from, e - from).find('#') != std::string_view::npos) return;
    Node caught = clause.field(v_.value);
    // When the clause has no `value` field, the first named child that is neither the block nor a
    // comment is taken as the caught expression. A bare `except:` has none and keeps the default
    // wording.
    if (caught.null()) {
      for (Node child : code::syntax::named_children(clause)) {
        K k = v_.of(child);
        if (k != K::block && k != K::comment) {
          caught = child;
          break;
        }
      }
    }
    std::string what = "toute exception";
    if (!caught.null()) {
      std::string_view t = caught.text(text_);
      // Drops the bound name: `ValueError as e` is shown as `ValueError`. Without " as ", `find`
      // returns `npos` and the whole text is kept.
      t = unicode::trim(t.substr(0, t.find(" as ")));
      what = shown(t);
    }
    add(fmt::format("`except` qui ne fait que `pass` : {} ignorée sans trace", what), EMPTY_EXCEPT,
        clause, false);
  }

  // The nearest ancestor of kind `k` (its index in `ancestors`), or nothing; each step of the
  // climb takes from the budget.
  std::optional<size_t> nearest(std::span<const Node> ancestors, K k) {
    // Goes from the innermost ancestor outwards; `i-- > 0` tests before it decrements, so the
    // unsigned index ends cleanly at 0. A spent budget looks the same to the caller as no such
    // ancestor, and the callers then report nothing.
    for (size_t i = ancestors.size(); i-- > 0;) {
      if (!budget_.take()) return std::nullopt;
      if (v_.of(ancestors[i]) == k) return i;
    }
    return std::nullopt;
  }

  // The name is looked up in the table before the climb, so calls that do not block cost no
  // budget.
  void blocking(Node call, std::span<const Node> ancestors, const std::optional<std::string>& name) {
    if (!name) return;
    std::optional<std::string_view> reason = blocking_reason(*name);
    if (!reason) return;
    // Only the nearest function counts: a plain `def` nested in an `async def` is judged as the
    // plain function it is.
    std::optional<size_t> f = nearest(ancestors, K::function_definition);
    if (!f) return;
    // The grammar puts the `async` keyword first among the children of a function definition; for
    // an ordinary function the first child is `def`.
    if (v_.of(ancestors[*f].child(0)) != K::async_) return;
    add(fmt::format("`{}` dans une coroutine (`async def`) : {}, toute la boucle d'événements attend",
                    shown(*name), *reason),
        BLOCKING_IN_ASYNC, call, false);
  }

  // SQL text built at run time: the candidate's test text, or nothing when it is no candidate.
  std::optional<std::string> sql_test(Node node, std::span<const Node> ancestors, Node function) {
    Node parent = ancestors.empty() ? Node() : ancestors.back();
    switch (v_.of(node)) {
      case K::call: {
        // `"...".format(...)`: the receiver must be a literal without run-time parts, and only its
        // text is tested, not the arguments.
        if (v_.of(function) != K::attribute) return std::nullopt;
        Node method = function.field(v_.attribute);
        Node object = function.field(v_.object);
        if (method.null() || method.text(text_) != "format" || !plain_literal(object, text_)) {
          return std::nullopt;
        }
        return literal_value(object, text_);
      }
      case K::string:
        // An f-string that is one piece of an implicit concatenation is left to the enclosing
        // `concatenated_string`, which reads the pieces together; otherwise the same text would be
        // reported twice.
        if (!is_fstring(node, text_) || v_.of(parent) == K::concatenated_string) return std::nullopt;
        return fstring_content(node, text_);
      case K::concatenated_string: {
        bool any = false;
        // One f-string among the pieces is enough to make the text dynamic. Plain pieces alone
        // form a constant and are no candidate.
        for (Node child : code::syntax::named_children(node)) any = any || is_fstring(child, text_);
        if (!any) return std::nullopt;
        return fstring_content(node, text_);
      }
      case K::binary_operator: {
        Node op = node.field(v_.operator_);
        std::string_view o = op.text(text_);
        if (o == "%") {
          // With `"..." % values` the text to test is the left literal; the values on the right
          // are not read.
          Node left = node.field(v_.left);
          if (!plain_literal(left, text_)) return std::nullopt;
          return literal_value(left, text_);
        }
        // `a + b + c` parses as `(a + b) + c`, so the inner sum has a `binary_operator` as parent
        // and is skipped: the chain is tested once, from its outermost node.
        if (o != "+" || v_.of(parent) == K::binary_operator) return std::nullopt;
        // `undecided` is not enough: a sum of two plain names may be arithmetic, so at least one
        // operand must show that text is being joined.
        if (concatenation(node, text_, &budget_) != Joined::yes) return std::nullopt;
        return flattened(node);
      }
      default:
        return std::nullopt;
    }
  }

  // `function` is the callee of a call, unused for other nodes.
  void sql(Node node, std::span<const Node> ancestors, Node function = Node()) {
    // Nested candidates each read their whole text: the budget bounds what that costs in all.
    if (budget_.spent()) return;
    std::optional<std::string> test = sql_test(node, ancestors, function);
    // The order matters: the length of the test text is paid for before the pattern runs over it,
    // so a candidate the budget cannot cover is dropped without being matched.
    if (!test || !budget_.take(test->size()) || !sql_pattern().is_match(*test)) return;
    add(fmt::format("Texte SQL construit à l'exécution (`{}`) : risque d'injection SQL",
                    short_(node.text(text_))),
        SQL_CONCATENATION, node, false);
  }

  // The text a sum is tested by: string contents as written, every other token between spaces.
  std::string flattened(Node node) {
    // For `"SELECT " + cols` the content `SELECT ` is copied as it is, then ` + ` and ` cols `
    // follow. Quotes and prefixes are left out, and the added spaces keep a name from fusing with
    // the SQL word next to it.
    std::string out;
    bool complete = walk_metered(node, budget_, [&](Node n, std::span<const Node>) {
      K k = v_.of(n);
      if (k == K::string_content) {
        escape_line_feeds(n.text(text_), out);
      } else if (n.child_count() == 0 && k != K::string && k != K::string_start &&
                 k != K::string_end) {
        out += ' ';
        out += n.text(text_);
        out += ' ';
      }
      return Step::enter;
    });
    // A text cut short by the budget is discarded whole, so the pattern never judges half a sum.
    if (!complete) return {};
    return out;
  }

  // Reports a client that is built inside a function and, as far as the body shows, does not
  // outlive the call. It rules out set-up functions first, then climbs from the call to see where
  // the value goes, and last searches the body for the name it was bound to. A missing answer at
  // any step means no report.
  void client_per_call(Node call, std::span<const Node> ancestors,
                       const std::optional<std::string>& name) {
    if (!name || !one_of(*name, {"httpx.Client", "httpx.AsyncClient", "requests.Session",
                                 "urllib3.PoolManager", "aiohttp.ClientSession"})) {
      return;
    }
    // A client made at module level has no enclosing function: it is created once, when the module
    // loads.
    std::optional<size_t> at = nearest(ancestors, K::function_definition);
    if (!at) return;
    Node f = ancestors[*at];
    std::string_view fname = f.field(v_.name).text(text_);
    // These methods prepare an object, a context or a test, so a client created there is expected
    // to serve more than one use.
    if (one_of(fname, {"setUp", "__init__", "__enter__", "__aenter__", "setUpClass", "__post_init__"})) {
      return;
    }
    // The grammar wraps a decorated function in a `decorated_definition` that is its direct
    // parent, so only the ancestor just above needs a look.
    if (*at > 0 && v_.of(ancestors[*at - 1]) == K::decorated_definition) {
      for (Node d : code::syntax::named_children(ancestors[*at - 1])) {
        if (v_.of(d) != K::decorator) continue;
        std::string_view t = d.text(text_);
        for (std::string_view word : {"fixture", "property", "cache", "lru_cache", "contextmanager",
                                      "asynccontextmanager", "classmethod"}) {
          // A search for the word anywhere in the decorator's text, so
          // `@pytest.fixture(scope="module")` matches "fixture" and `@functools.cached_property`
          // matches "cache".
          if (t.find(word) != std::string_view::npos) return;
        }
      }
    }
    Node body = f.field(v_.body);
    if (body.null()) return;

    // Names declared `global` or `nonlocal` anywhere in the body. They are gathered before the
    // climb because an assignment to one of them stores the client beyond the call.
    std::set<std::string_view> globals;
    bool complete = walk_metered(body, budget_, [&](Node n, std::span<const Node>) {
      K k = v_.of(n);
      if (k == K::global_statement || k == K::nonlocal_statement) {
        for (Node name_node : code::syntax::named_children(n)) globals.insert(name_node.text(text_));
      }
      return Step::enter;
    });
    // With an incomplete set a global could pass for a local name, so the rule stops here.
    if (!complete) return;

    // How the new client is used, climbing from the call.
    std::optional<std::string_view> bound;
    bool search = true;
    for (size_t i = ancestors.size(); i-- > 0;) {
      if (!budget_.take()) return;
      Node a = ancestors[i];
      K k = v_.of(a);
      // Meeting one of these before an assignment means the value is handed to other code or to
      // the caller, whose use of it cannot be followed here.
      if (k == K::call || k == K::argument_list || k == K::yield || k == K::return_statement ||
          k == K::keyword_argument) {
        return;
      }
      if (k == K::assignment || k == K::augmented_assignment) {
        Node left = a.field(v_.left);
        if (left.null()) {
          search = false;
        } else if (v_.of(left) == K::identifier) {
          // A plain local name is followed further below. A global name, or a target such as
          // `self.client` or a tuple, may keep the client after the function ends, so nothing is
          // reported.
          if (globals.contains(left.text(text_))) return;
          bound = left.text(text_);
        } else {
          return;
        }
        break;
      }
      if (k == K::with_item || k == K::as_pattern) {
        // In `with httpx.Client() as c:` the climb meets the `as_pattern` first and binds `c`. A
        // `with_item` without a target binds nothing and lets the climb go on to the
        // `with_clause`, which ends it.
        for (Node child : code::syntax::named_children(a)) {
          if (v_.of(child) == K::as_pattern_target) {
            bound = child.text(text_);
            break;
          }
        }
        if (k == K::as_pattern) break;
        continue;
      }
      // The edge of the statement: nothing further out says what happens to the value.
      if (k == K::with_clause || k == K::with_statement || k == K::expression_statement ||
          k == K::block) {
        break;
      }
    }

    // A local name can still leave the function later on. `return c`, `yield c` and `self.c = c`
    // count as escapes; `return c.get(url)` does not, because the returned text is not exactly
    // `c`.
    if (search && bound) {
      bool escapes = false;
      complete = walk_metered(body, budget_, [&](Node n, std::span<const Node>) {
        K k = v_.of(n);
        if (k == K::return_statement || k == K::yield) {
          for (Node child : code::syntax::named_children(n)) {
            if (unicode::trim(child.text(text_)) == *bound) escapes = true;
          }
        } else if (k == K::assignment) {
          Node left = n.field(v_.left);
          Node right = n.field(v_.right);
          if (!left.null() && !right.null() && unicode::trim(right.text(text_)) == *bound &&
              (v_.of(left) != K::identifier || globals.contains(left.text(text_)))) {
            escapes = true;
          }
        }
        // One escape settles the question. The test after the walk checks `escapes` as well as
        // `complete`, so it holds whatever a stopped walk returns.
        return escapes ? Step::stop : Step::enter;
      });
      if (!complete || escapes) return;
    }
    add(fmt::format("`{}()` créé à chaque appel de `{}` : les connexions ne sont jamais réutilisées",
                    shown(*name), shown(fname)),
        HTTPCLIENT_PER_CALL, call, true);
  }

  // Climbs to the nearest loop and reports the call only when it stands in the part that is
  // repeated.
  void io_in_loop(Node call, std::span<const Node> ancestors, const std::optional<std::string>& label) {
    if (!label) return;
    for (size_t i = ancestors.size(); i-- > 0;) {
      if (!budget_.take()) return;
      Node a = ancestors[i];
      switch (v_.of(a)) {
        // The body of a function or lambda runs when it is called, not when the loop around it
        // turns, so the climb must not go past one. A `while` ends it too: this rule speaks only
        // of `for` loops and comprehensions.
        case K::lambda:
        case K::function_definition:
        case K::class_definition:
        case K::while_statement:
          return;
        case K::for_statement: {
          Node body = a.field(v_.body);
          // In `for x in requests.get(url).json():` the request belongs to the iterable and is
          // made once for the loop; it lies outside the body and is not reported.
          if (body.null() || !within(call, body)) return;
          add(fmt::format("`{}` appelé dans une boucle `for` (ligne {}) : un aller-retour par itération",
                          *label, line_of(a)),
              IO_IN_LOOP, call, true);
          return;
        }
        case K::comprehension: {
          // Here the body is the element expression, as in `[requests.get(u) for u in urls]`.
          // Calls in the `for` and `if` parts lie outside it.
          Node body = a.field(v_.body);
          if (body.null() || !within(call, body)) return;
          add(fmt::format("`{}` appelé pour chaque élément d'une compréhension (ligne {}) : un "
                          "aller-retour par élément",
                          *label, line_of(a)),
              IO_IN_LOOP, call, true);
          return;
        }
        default:
          break;
      }
    }
  }

  const Vocab& v_;
  Aliases aliases_;
};

}  // namespace

// Maps each name that an import binds to the dotted path it stands for: `import requests as rq`
// gives rq -> requests, and `from time import sleep` gives sleep -> time.sleep. Scopes are not
// told apart: imports inside functions land in the same map, and a later binding of a name
// replaces an earlier one.
Aliases imports(Node root, std::string_view text) {
  const Vocab& v = vocab();
  Aliases out;
  // Every import statement holds the word "import": a node holding statements is entered only
  // when that word stands somewhere inside it, so the function bodies without one (most of them)
  // cost nothing.
  std::vector<uint32_t> words;
  // The offsets are collected in ascending order, which the binary search in `holds_word` relies
  // on.
  for (size_t at = text.find("import"); at != std::string_view::npos; at = text.find("import", at + 1)) {
    words.push_back(static_cast<uint32_t>(at));
  }
  if (words.empty()) return out;
  auto holds_word = [&](Node node) {
    // Finds the first occurrence at or after the node's start; the node holds the word if that
    // occurrence begins before the node's end.
    auto it = std::lower_bound(words.begin(), words.end(), node.start());
    return it != words.end() && *it < node.end();
  };
  code::syntax::walk(root, [&](Node node, std::span<const Node>) {
    K k = v.of(node);
    // The returned value decides whether the walk enters the node's children. Error nodes are
    // treated like blocks so that imports in a damaged file are still found.
    if (holds_statements(k) || ts_node_is_error(node.raw())) return holds_word(node);
    if (k == K::import_statement) {
      for (Node child : code::syntax::children_by_field(node, v.name)) {
        if (v.of(child) == K::aliased_import) {
          Node name = child.field(v.name);
          Node alias = child.field(v.alias);
          if (!name.null() && !alias.null()) {
            out.insert_or_assign(std::string(alias.text(text)), std::string(name.text(text)));
          }
        } else {
          std::string_view t = child.text(text);
          // `import os.path` binds only `os` in Python, so the first segment is mapped to itself
          // and the rest comes from the attributes written at the call.
          std::string first(t.substr(0, t.find('.')));
          out.insert_or_assign(first, first);
        }
      }
    } else if (k == K::import_from_statement) {
      Node module = node.field(v.module_name);
      if (module.null()) return false;
      std::string_view m = module.text(text);
      // A relative import (`from . import x`) names a module of the program's own package, which
      // the rules' tables of library names cannot contain.
      if (!m.empty() && m.front() == '.') return false;
      for (Node child : code::syntax::children_by_field(node, v.name)) {
        if (v.of(child) == K::aliased_import) {
          Node name = child.field(v.name);
          Node alias = child.field(v.alias);
          if (!name.null() && !alias.null()) {
            out.insert_or_assign(std::string(alias.text(text)), fmt::format("{}.{}", m, name.text(text)));
          }
        } else {
          out.insert_or_assign(std::string(child.text(text)), fmt::format("{}.{}", m, child.text(text)));
        }
      }
    }
    return false;
  });
  return out;
}

std::optional<std::string> qualified(Node call, std::string_view text, const Aliases& aliases) {
  return callee_name(call.field(vocab().function), text, aliases);
}

// Resolves a callee to its full dotted name by collecting the attributes from the outside in, then
// replacing the root by what its import stands for. With `import requests as rq`, `rq.get` is
// collected as get, rq and becomes "requests.get". A chain that passes through anything but names
// and attributes, such as `f().get`, has no name.
std::optional<std::string> callee_name(Node function, std::string_view text, const Aliases& aliases) {
  const Vocab& v = vocab();
  Node current = function;
  if (current.null()) return std::nullopt;
  // Every call asks: the parts of a usual callee fit in place, a longer chain goes to the heap.
  std::array<std::string_view, 8> few;
  std::vector<std::string_view> more;
  size_t count = 0;
  auto add = [&](std::string_view part) {
    if (count < few.size()) {
      few[count] = part;
    } else {
      // The ninth part moves the first eight to the heap, after which `more` holds the whole
      // chain. `part` relies on this when it picks one container by `count` alone.
      if (more.empty()) more.assign(few.begin(), few.end());
      more.push_back(part);
    }
    ++count;
  };
  for (;;) {
    K k = v.of(current);
    if (k == K::identifier) {
      add(current.text(text));
      break;
    }
    if (k != K::attribute) return std::nullopt;
    Node attribute = current.field(v.attribute);
    Node object = current.field(v.object);
    if (attribute.null() || object.null()) return std::nullopt;
    add(attribute.text(text));
    current = object;
  }
  auto part = [&](size_t i) { return count <= few.size() ? few[i] : more[i]; };  // outermost first
  std::string_view root = part(count - 1);
  std::string out;
  auto found = aliases.find(root);
  // Imports are tried before the builtin, so after `from io import open` a bare `open` resolves to
  // "io.open".
  if (found != aliases.end()) {
    out = found->second;
  } else if (count == 1 && root == "open") {
    out = "open";
  } else {
    // A root that no import binds is a local variable or a parameter; its methods must not be
    // taken for those of a library with the same name.
    return std::nullopt;
  }
  // The first index used is `count - 2`, since the root is already in `out`; going down to 0
  // restores the written order.
  for (size_t i = count - 1; i-- > 0;) {
    out += '.';
    out += part(i);
  }
  return out;
}

// Matches exact names by their number of segments, so "urllib.request.urlopen" is tested apart
// from the two-part names. The reasons are views of string literals and remain valid after the
// return.
std::optional<std::string_view> blocking_reason(std::string_view qualified) {
  Segments s = segments(qualified);
  constexpr std::string_view FILE = "fichier ouvert de façon bloquante";
  constexpr std::string_view WAIT = "attente bloquante";
  constexpr std::string_view HTTP = "requête HTTP bloquante";
  constexpr std::string_view PROCESS = "processus lancé ou attendu de façon bloquante";
  constexpr std::string_view STARTED = "processus lancé de façon bloquante";
  if (s.size() == 1) {
    if (s[0] == "open") return FILE;
    return std::nullopt;
  }
  if (s.size() == 3) {
    if (s[0] == "urllib" && s[1] == "request" && s[2] == "urlopen") return HTTP;
    return std::nullopt;
  }
  if (s.size() != 2) return std::nullopt;
  std::string_view m = s[0];
  std::string_view f = s[1];
  if ((m == "io" && (f == "open" || f == "open_code")) || (m == "codecs" && f == "open")) return FILE;
  if (m == "time" && f == "sleep") return WAIT;
  // `io_label` has its own, shorter list of HTTP methods (without "trace", "connect" and
  // "options"); a change here does not carry over to the loop rule.
  if ((m == "requests" || m == "httpx") &&
      one_of(f, {"get", "put", "post", "head", "patch", "trace", "delete", "connect", "options", "request"})) {
    return HTTP;
  }
  if (m == "urllib3" && f == "request") return HTTP;
  if (m == "subprocess" &&
      one_of(f, {"run", "call", "Popen", "getoutput", "check_call", "check_output", "getstatusoutput"})) {
    return PROCESS;
  }
  if (m == "os") {
    if (one_of(f, {"system", "popen", "wait", "wait3", "wait4", "waitid", "waitpid", "posix_spawn",
                   "posix_spawnp"})) {
      return PROCESS;
    }
    // Covers the families of variants such as `os.spawnl` and `os.execvp`. The `posix_spawn` names
    // do not begin with "spawn" and are therefore listed above.
    if (f.starts_with("spawn") || f.starts_with("exec")) return STARTED;
  }
  return std::nullopt;
}

bool is_fstring(Node node, std::string_view text) {
  const Vocab& v = vocab();
  return v.of(node) == K::string && prefix_holds(prefix(v, node, text), 'f');
}

// Does not test the node's kind: the caller has to know that it is a string.
bool is_bytes(Node node, std::string_view text) { return prefix_holds(prefix(vocab(), node, text), 'b'); }

// True for text fixed in the source: neither an f-string nor bytes. In an implicit concatenation
// each string piece must pass, while a comment between the pieces is ignored.
bool plain_literal(Node node, std::string_view text) {
  const Vocab& v = vocab();
  K k = v.of(node);
  if (k == K::string) return !is_fstring(node, text) && !is_bytes(node, text);
  if (k != K::concatenated_string) return false;
  for (Node child : code::syntax::named_children(node)) {
    if (v.of(child) == K::string && !plain_literal(child, text)) return false;
  }
  return true;
}

// Joins the contents without quotes or prefixes, so `"SELECT " "a"` gives `SELECT a`. Line feeds
// are escaped here, whereas `fstring_content` keeps them as written.
std::string literal_value(Node node, std::string_view text) {
  const Vocab& v = vocab();
  std::string out;
  antipatterns::walk(node, [&](Node n, std::span<const Node>) {
    if (v.of(n) == K::string_content) escape_line_feeds(n.text(text), out);
  });
  return out;
}

// Keeps the placeholders in their braces: `f"SELECT {c} FROM t"` gives `SELECT {c} FROM t`, so the
// pattern sees where a run-time value goes.
std::string fstring_content(Node node, std::string_view text) {
  const Vocab& v = vocab();
  std::string out;
  // An interpolation is taken whole, so a nested f-string inside it is not entered.
  code::syntax::walk(node, [&](Node n, std::span<const Node>) {
    K k = v.of(n);
    if (k == K::interpolation || k == K::string_content) {
      out += n.text(text);
      return false;
    }
    return true;
  });
  return out;
}

// Tells whether a sum joins text: `yes` when an operand is text, `no` when an operand rules it
// out, `undecided` when the operands do not tell or the budget runs out. A null `budget` sets no
// limit.
Joined concatenation(Node node, std::string_view text, Budget* budget) {
  const Vocab& v = vocab();
  // Post-order over the operands with an explicit stack: a sum can be as deep as the file is
  // long. A frame is visited twice: first to push its operands, then to combine their answers.
  struct Frame {
    Node node;
    bool expanded;
  };
  std::vector<Frame> stack{{node, false}};
  std::vector<Joined> answers;
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    // Only the first visit of a frame is paid for, so combining the answers costs nothing extra.
    if (!f.expanded && budget && !budget->take()) return Joined::undecided;
    if (f.node.null()) {
      answers.push_back(Joined::undecided);
      continue;
    }
    K k = v.of(f.node);
    if (k == K::binary_operator) {
      if (!f.expanded) {
        // The stack is last in, first out: the left operand is handled first, then the right, and
        // the node itself comes back once both have left their answer.
        stack.push_back({f.node, true});
        stack.push_back({f.node.field(v.right), false});
        stack.push_back({f.node.field(v.left), false});
        continue;
      }
      // Each operand leaves exactly one answer, so two are present here, with the right one on
      // top.
      Joined r = answers.back();
      answers.pop_back();
      Joined l = answers.back();
      answers.pop_back();
      // A `no` on either side wins, a `yes` survives an undecided right side, and an undecided
      // left side takes over the right answer. In `"a" + x + 1` the inner sum is yes with
      // undecided, hence yes; the number then turns the whole into no.
      Joined joined = l == Joined::no                ? Joined::no
                      : l == Joined::yes             ? (r == Joined::no ? Joined::no : Joined::yes)
                                                     : r;
      answers.push_back(joined);
      continue;
    }
    if (k == K::parenthesized_expression) {
      // The inner answer stands for the parentheses.
      stack.push_back({f.node.named_child(0), false});
      continue;
    }
    switch (k) {
      case K::string:
        answers.push_back(is_bytes(f.node, text) ? Joined::no : Joined::yes);
        break;
      case K::concatenated_string:
        answers.push_back(Joined::yes);
        break;
      case K::not_text:
      case K::lambda:
      case K::comprehension:
        answers.push_back(Joined::no);
        break;
      default:
        // Names, calls, attributes and the like may hold text or a number; the other operand has
        // to settle it.
        answers.push_back(Joined::undecided);
        break;
    }
  }
  return answers.empty() ? Joined::undecided : answers.back();
}

std::optional<std::string> io_call(Node call, std::string_view text,
                                   const std::optional<std::string>& qualified) {
  return io_label(call.field(vocab().function), text, qualified);
}

// Gives the label of a call that makes a round trip to a server or database, or nothing. Library
// functions are known by their resolved name; the remaining cases go by the method's name and the
// text of its receiver, with no need for an import.
std::optional<std::string> io_label(Node function, std::string_view text,
                                    const std::optional<std::string>& qualified) {
  const Vocab& v = vocab();
  if (qualified) {
    Segments s = segments(*qualified);
    if (s.size() == 3 && s[0] == "urllib" && s[1] == "request" && s[2] == "urlopen") return *qualified;
    if (s.size() == 2 && (s[0] == "requests" || s[0] == "httpx") &&
        one_of(s[1], {"get", "put", "post", "head", "patch", "delete", "request"})) {
      return *qualified;
    }
  }
  if (v.of(function) != K::attribute) return std::nullopt;
  Node method = function.field(v.attribute);
  Node object = function.field(v.object);
  if (method.null() || object.null()) return std::nullopt;
  std::string_view m = method.text(text);
  std::string_view o = object.text(text);
  // `execute` counts on any receiver; the methods below have common names and need a telling
  // receiver as well.
  if (m == "execute") return short_(o) + ".execute";
  auto label = [&] { return fmt::format("{}.{}", short_(o), shown(m)); };
  // Matches query sets such as `User.objects.filter(...)`, where the receiver is itself an
  // attribute named `objects`.
  if (v.of(object) == K::attribute && object.field(v.attribute).text(text) == "objects" &&
      one_of(m, {"get", "last", "count", "first", "filter", "create", "exists", "exclude",
                 "get_or_create", "update_or_create"})) {
    return label();
  }
  // Only the last part of the receiver is compared, so `self.db_session.query(...)` is recognised
  // by `db_session` just as a bare `session.get(...)` is by `session`.
  size_t dot = o.rfind('.');
  std::string_view last = dot == std::string_view::npos ? o : o.substr(dot + 1);
  if (one_of(m, {"get", "query", "scalar", "scalars"}) &&
      one_of(last, {"session", "_session", "db_session"})) {
    return label();
  }
  return std::nullopt;
}

// The visitor keeps a view of `text`, which must outlive it. The imports are read here, before the
// caller's walk begins.
std::unique_ptr<code::SmellVisitor> rules(Node root, std::string_view text) {
  return std::make_unique<Visitor>(text, imports(root, text));
}

std::vector<Smell> from_tree(Node root, std::string_view text) {
  Visitor visitor(text, imports(root, text));
  walk_named(root, visitor);
  // To be called after the walk, since the smells are gathered during the visits; sorting and
  // thinning then work on the complete list.
  std::vector<Smell> found = visitor.finish();
  code::sort_and_thin(found);
  return found;
}

}  // namespace tiravelon::antipatterns::python
