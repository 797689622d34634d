/*
 * Judges a parsed Java tree by feeding each node, together with its ancestors, to
 * `Visitor::visit`, which picks the rules by node kind. A rule climbs the ancestors to learn where
 * the node stands, rewalks the enclosing body when it must follow a variable, and hands its
 * finding to `add`; `finish` returns what was gathered. The rules of one visitor draw on the same
 * `budget_`, and a question cut short by an empty budget ends without a smell. Node kinds and
 * field ids come from one `Vocab` shared by the visitors and the free functions.
 */
#include "discover/antipatterns/java.hpp"

#include <fmt/format.h>

#include <optional>

#include "core/unicode.hpp"

namespace tiravelon::antipatterns::java {

namespace {

constexpr std::string_view EMPTY_CATCH = "java.empty-catch@1";
constexpr std::string_view SQL_CONCATENATION = "java.sql-concatenation@1";
constexpr std::string_view IO_IN_LOOP = "java.io-in-loop@1";
constexpr std::string_view HTTPCLIENT_PER_CALL = "java.httpclient-per-call@1";

// The node kinds the rules tell apart. A kind needs an entry both here and in the name table of
// `Vocab` before a rule can test for it.
enum class K : uint8_t {
  other,
  catch_clause, catch_formal_parameter, catch_type, method_invocation, object_creation_expression,
  local_variable_declaration, field_declaration, modifiers, variable_declarator, string_literal,
  text_block, decimal_integer_literal, identifier, method_declaration, constructor_declaration,
  lambda_expression, assignment_expression, parenthesized_expression, binary_expression,
  for_statement, enhanced_for_statement, while_statement, do_statement, class_body,
  static_initializer, argument_list, return_statement, comment,
};

// Grammar names resolved once to numeric ids, so that the rules compare integers instead of
// strings on every node. Three comment spellings map to the single `K::comment`, which lets the
// argument readers skip comments with one test.
struct Vocab {
  Kinds<K> kinds;
  TSFieldId body, name, value, object, arguments, type, left, right, operator_;

  Vocab()
      : kinds(code::syntax::grammar(code::Lang::java),
              {
                  {"catch_clause", K::catch_clause},
                  {"catch_formal_parameter", K::catch_formal_parameter},
                  {"catch_type", K::catch_type},
                  {"method_invocation", K::method_invocation},
                  {"object_creation_expression", K::object_creation_expression},
                  {"local_variable_declaration", K::local_variable_declaration},
                  {"field_declaration", K::field_declaration},
                  {"modifiers", K::modifiers},
                  {"variable_declarator", K::variable_declarator},
                  {"string_literal", K::string_literal},
                  {"text_block", K::text_block},
                  {"decimal_integer_literal", K::decimal_integer_literal},
                  {"identifier", K::identifier},
                  {"method_declaration", K::method_declaration},
                  {"constructor_declaration", K::constructor_declaration},
                  {"lambda_expression", K::lambda_expression},
                  {"assignment_expression", K::assignment_expression},
                  {"parenthesized_expression", K::parenthesized_expression},
                  {"binary_expression", K::binary_expression},
                  {"for_statement", K::for_statement},
                  {"enhanced_for_statement", K::enhanced_for_statement},
                  {"while_statement", K::while_statement},
                  {"do_statement", K::do_statement},
                  {"class_body", K::class_body},
                  {"static_initializer", K::static_initializer},
                  {"argument_list", K::argument_list},
                  {"return_statement", K::return_statement},
                  {"line_comment", K::comment},
                  {"block_comment", K::comment},
                  {"comment", K::comment},
              }) {
    const TSLanguage* lang = code::syntax::grammar(code::Lang::java);
    body = field_id(lang, "body");
    name = field_id(lang, "name");
    value = field_id(lang, "value");
    object = field_id(lang, "object");
    arguments = field_id(lang, "arguments");
    type = field_id(lang, "type");
    left = field_id(lang, "left");
    right = field_id(lang, "right");
    operator_ = field_id(lang, "operator");
  }
  K of(Node n) const { return kinds.of(n); }
};

const Vocab& vocab() {
  // Built on the first call and kept until the program ends, which is why visitors may hold a
  // plain reference to it.
  static const Vocab V;
  return V;
}

bool one_of(std::string_view s, std::initializer_list<std::string_view> list) {
  for (std::string_view l : list) {
    if (s == l) return true;
  }
  return false;
}

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> list) {
  for (std::string_view l : list) {
    if (s.starts_with(l)) return true;
  }
  return false;
}

// Only A to Z change. Bytes of multi-byte UTF-8 characters pass through untouched, so text can be
// compared byte by byte.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `s` equals the lower-case `word` with ASCII case ignored.
bool same_lowered(std::string_view s, std::string_view word) {
  // The length test comes first because the loop indexes `word` by positions of `s`. Only `s` is
  // lowered: a capital letter in `word` would never match.
  if (s.size() != word.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (ascii_lower(s[i]) != word[i]) return false;
  }
  return true;
}

// Whether `s` holds the lower-case `word` with ASCII case ignored; every method call asks, so no
// lowered copy is made.
bool holds_lowered(std::string_view s, std::string_view word) {
  // Written as a sum because `s.size() - word.size()` would wrap around for a short `s`. With "em"
  // and "jdbc", 0 + 4 <= 2 is false and the loop does not run.
  for (size_t at = 0; at + word.size() <= s.size(); ++at) {
    if (same_lowered(s.substr(at, word.size()), word)) return true;
  }
  return false;
}

bool ends_lowered(std::string_view s, std::string_view word) {
  // The size test must stay on the left: it keeps the subtraction from wrapping when `s` is
  // shorter than `word`.
  return s.size() >= word.size() && same_lowered(s.substr(s.size() - word.size()), word);
}

// Turns `this.userRepo` into `userRepo`, so that a receiver or type is judged by its own name and
// not by its qualifier. Text without a dot comes back whole.
std::string_view last_piece(std::string_view s) {
  size_t dot = s.rfind('.');
  return dot == std::string_view::npos ? s : s.substr(dot + 1);
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// The state of the rules for one file. It keeps the root because `constants` walks the whole tree
// again, so the tree and its text must outlive the visitor.
class Visitor final : public FileVisitor {
 public:
  Visitor(Node root, std::string_view text) : FileVisitor(text), v_(vocab()), root_(root) {}

  // These are the kinds `visit` has a case for; a case added there belongs in this list too. The
  // list can be static because every visitor uses the same `Vocab`.
  bool acted_kinds(std::vector<TSSymbol>& out) const override {
    static const std::vector<TSSymbol> KINDS =
        v_.kinds.symbols({K::catch_clause, K::method_invocation, K::object_creation_expression});
    out.insert(out.end(), KINDS.begin(), KINDS.end());
    return true;
  }

  void visit(Node node, std::span<const Node> ancestors) override {
    switch (v_.of(node)) {
      case K::catch_clause:
        empty_catch(node);
        return;
      case K::method_invocation:
        // One call passes through three independent rules and may be reported by more than one,
        // for instance for its SQL text and for standing in a loop. They share the budget, so what
        // the first spends is gone for the next.
        sql(node, ancestors);
        io_in_loop(node, ancestors);
        client_per_call(node, ancestors);
        return;
      case K::object_creation_expression:
        client_per_call(node, ancestors);
        return;
      default:
        return;
    }
  }

 private:
  // The names of the file's final variables and fields holding a literal, gathered on first need.
  const std::set<std::string, std::less<>>& constants() {
    // The optional tells "not gathered yet" from "gathered, but empty", so a file without such
    // names is still walked only once.
    if (!constants_) {
      constants_.emplace();
      antipatterns::walk(root_, [&](Node n, std::span<const Node>) {
        K k = v_.of(n);
        if (k != K::local_variable_declaration && k != K::field_declaration) return;
        bool final = false;
        for (Node child : code::syntax::named_children(n)) {
          if (v_.of(child) == K::modifiers && contains(child.text(text_), "final")) final = true;
        }
        if (!final) return;
        // One declaration may hold several declarators, each judged alone: `final String A = "t",
        // B = f();` adds `A` but not `B`.
        for (Node child : code::syntax::named_children(n)) {
          if (v_.of(child) != K::variable_declarator) continue;
          Node name = child.field(v_.name);
          K value = v_.of(child.field(v_.value));
          if (!name.null() && (value == K::string_literal || value == K::text_block ||
                               value == K::decimal_integer_literal)) {
            constants_->emplace(name.text(text_));
          }
        }
      });
    }
    return *constants_;
  }

  void empty_catch(Node clause) {
    Node body = clause.field(v_.body);
    // Comments are named nodes in this grammar, so a `catch` that holds only a comment counts as
    // explained and is left alone.
    if (body.null() || body.named_child_count() != 0) return;
    std::string_view braces = body.text(text_);
    // A body repaired after a syntax error may lack its braces: no smell.
    if (braces.size() < 2 || !unicode::trim(braces.substr(1, braces.size() - 2)).empty()) return;
    // Stands in the message when no caught type can be read from the clause.
    std::string what = "l'exception";
    for (Node child : code::syntax::named_children(clause)) {
      if (v_.of(child) != K::catch_formal_parameter) continue;
      std::string_view name = child.field(v_.name).text(text_);
      // These two parameter names declare that the exception is dropped on purpose. The match is
      // exact: `ignoredException` is still reported.
      if (name == "expected" || name == "ignored") return;
      for (Node part : code::syntax::named_children(child)) {
        if (v_.of(part) == K::catch_type) what = shown(part.text(text_));
      }
      break;
    }
    add(fmt::format("`catch` vide : {} ignorée sans trace", what), EMPTY_CATCH, clause, false);
  }

  // The value the name `name` was last given before `call` in the enclosing method, constructor
  // or lambda, or nothing.
  std::optional<Node> last_value(Node call, std::string_view name, std::span<const Node> ancestors) {
    Node scope;
    // Climbs from the nearest ancestor outwards, so a call inside a lambda is searched for in the
    // lambda's body and not in the method around it.
    for (size_t i = ancestors.size(); i-- > 0;) {
      if (!budget_.take()) return std::nullopt;
      K k = v_.of(ancestors[i]);
      if (k == K::method_declaration || k == K::constructor_declaration || k == K::lambda_expression) {
        scope = ancestors[i];
        break;
      }
    }
    Node body = scope.field(v_.body);
    if (body.null()) return std::nullopt;
    std::optional<Node> found;
    // Each match overwrites the previous one, so the last before the call wins: for `String q =
    // "a"; q = "b" + x; run(q);` the result is `"b" + x`. A declarator without a value changes
    // nothing, and `+=` is not taken because the operator must be a plain "=".
    bool complete = walk_before(body, call, budget_, [&](Node n) {
      K k = v_.of(n);
      if (k == K::variable_declarator && n.field(v_.name).text(text_) == name) {
        if (Node value = n.field(v_.value)) found = value;
      } else if (k == K::assignment_expression && n.field(v_.operator_).text(text_) == "=" &&
                 n.field(v_.left).text(text_) == name) {
        if (Node right = n.field(v_.right)) found = right;
      }
    });
    // A walk cut short may have missed a later assignment, so no value is given rather than an
    // outdated one.
    if (!complete) return std::nullopt;
    return found;
  }

  // "String.format" with a literal SQL statement and at least one value.
  bool formatting_call(Node call) {
    if (v_.of(call) != K::method_invocation) return false;
    if (call.field(v_.object).text(text_) != "String" || call.field(v_.name).text(text_) != "format") {
      return false;
    }
    // Comments are dropped first, so that `args[0]` is the real format string and the count covers
    // real arguments only.
    std::vector<Node> args;
    for (Node child : code::syntax::named_children(call.field(v_.arguments))) {
      if (v_.of(child) != K::comment) args.push_back(child);
    }
    // Two arguments are the minimum: `String.format("SELECT 1")` inserts nothing and is not a
    // run-time text.
    return args.size() >= 2 && is_text(args[0]) &&
           sql_pattern().is_match(without_line_feeds(args[0].text(text_)));
  }

  // Judges the first argument of a database call. It is swapped for its last assigned value if it
  // is a variable, then tested as a `String.format` call, and otherwise read as a '+' sum.
  void sql(Node call, std::span<const Node> ancestors) {
    std::string_view name = call.field(v_.name).text(text_);
    // These names are specific enough to be judged whatever the receiver is. The more general ones
    // below also need a JDBC-looking receiver: `digest.update(x)` is passed over,
    // `jdbcTemplate.update(x)` is judged.
    bool always = one_of(name, {"addBatch", "prepareCall", "createQuery", "nativeQuery", "executeQuery",
                                "executeUpdate", "createSQLQuery", "prepareStatement", "createNativeQuery",
                                "executeLargeUpdate"});
    if (!always) {
      if (!one_of(name, {"query", "update", "execute", "queryForMap", "batchUpdate", "queryForList",
                         "queryForObject", "queryForRowSet"})) {
        return;
      }
      Node receiver = call.field(v_.object);
      // A long call chain repeats its prefix in every receiver: the budget bounds the reading.
      if (receiver.null() || !budget_.take(receiver.end() - receiver.start())) return;
      if (!is_jdbc_receiver(receiver.text(text_))) return;
    }
    Node judged;
    for (Node child : code::syntax::named_children(call.field(v_.arguments))) {
      if (v_.of(child) != K::comment) {
        judged = child;
        break;
      }
    }
    if (judged.null()) return;
    // Without a known value the identifier itself stays judged. It is then read as a lone " ? " or
    // " x ", which carries no statement text.
    if (v_.of(judged) == K::identifier) {
      if (std::optional<Node> value = last_value(call, judged.text(text_), ancestors)) judged = *value;
      // `last_value` returns nothing both when there is no assignment and when the budget ran out;
      // this test separates the two.
      if (budget_.spent()) return;
    }
    std::string_view way;
    // Must come before the sum reader, to which a `String.format` call is one opaque operand: its
    // SQL text would be lost in a " ? ".
    if (formatting_call(judged)) {
      way = "formaté par String.format";
    } else {
      std::string buffer;
      bool dynamic = false;
      if (!built_sql::parts(judged, text_, constants(), buffer, dynamic, &budget_)) return;
      // For `"SELECT * FROM t WHERE id=" + id` the buffer is `SELECT * FROM t WHERE id= ? ` and
      // `dynamic` is true. For `"SELECT * FROM " + TABLE` with `TABLE` among the constants,
      // `dynamic` stays false and nothing is reported.
      if (!dynamic || !budget_.take(buffer.size()) || !sql_pattern().is_match(without_line_feeds(buffer))) {
        return;
      }
      way = "concaténé";
    }
    // The smell is placed on `judged`: when the call was given a variable, that is the expression
    // assigned to it, not the call.
    add(fmt::format("Texte SQL {} puis passé à `{}` (`{}`) : risque d'injection SQL ; utiliser des "
                    "paramètres (`?`, `:nom`)",
                    way, shown(name), short_(judged.text(text_))),
        SQL_CONCATENATION, judged, true);
  }

  // `receiver` is the last piece of the receiver's text, compared with ASCII case ignored.
  static bool round_trip(std::string_view name, std::string_view receiver) {
    // Any receiver will do for these names. The list is narrower than the one in `sql`:
    // `addBatch`, `prepareCall` and `prepareStatement` are not counted as round trips.
    if (one_of(name, {"executeQuery", "executeUpdate", "executeLargeUpdate", "createQuery",
                      "createNativeQuery", "createSQLQuery", "nativeQuery"})) {
      return true;
    }
    if (one_of(name, {"query", "update", "execute", "queryForMap", "queryForList", "queryForObject",
                      "queryForRowSet", "batchUpdate"}) &&
        is_jdbc_receiver(receiver)) {
      return true;
    }
    if ((ends_lowered(receiver, "repository") || ends_lowered(receiver, "repo")) &&
        starts_with_any(name, {"find", "save", "get", "delete", "exists", "count"})) {
      return true;
    }
    // "em" has to be the whole name, because as a mere part it would also match `item` or
    // `system`.
    if ((same_lowered(receiver, "em") || holds_lowered(receiver, "entitymanager")) &&
        one_of(name, {"find", "merge", "remove", "persist", "getReference"})) {
      return true;
    }
    if (holds_lowered(receiver, "resttemplate") &&
        starts_with_any(name, {"get", "post", "put", "delete", "patch", "head", "options", "exchange"})) {
      return true;
    }
    return holds_lowered(receiver, "httpclient") && (name == "send" || name == "execute");
  }

  void io_in_loop(Node call, std::span<const Node> ancestors) {
    Node receiver = call.field(v_.object);
    if (receiver.null()) return;
    std::string_view name = call.field(v_.name).text(text_);
    std::string_view written = receiver.text(text_);
    // Only the last piece is judged: `this.jdbcTemplate` counts as `jdbcTemplate`, and words in
    // the qualifier do not matter.
    if (!round_trip(name, last_piece(written))) return;
    for (size_t i = ancestors.size(); i-- > 0;) {
      if (!budget_.take()) return;
      Node a = ancestors[i];
      K k = v_.of(a);
      // Reaching one of these before a `for` ends the search. The body of a lambda or of a nested
      // class runs when it is called, not where it is written, so a `for` around it proves
      // nothing.
      if (k == K::while_statement || k == K::do_statement || k == K::lambda_expression ||
          k == K::method_declaration || k == K::constructor_declaration || k == K::class_body) {
        return;
      }
      if (k != K::for_statement && k != K::enhanced_for_statement) continue;
      Node body = a.field(v_.body);
      // The header does not count: the iterable in `for (User u : repo.findAll())` is evaluated
      // once for the whole loop.
      if (body.null() || !within(call, body)) return;
      add(fmt::format("`{}.{}` appelé dans une boucle `for` (ligne {}) : un aller-retour par itération",
                      short_(written), shown(name), line_of(a)),
          IO_IN_LOOP, call, true);
      // The nearest `for` settles the matter, so a call in nested loops gives one smell, with the
      // line of the inner loop.
      return;
    }
  }

  // The label of a client creation, or nothing for any other node.
  std::optional<std::string_view> client_label(Node node) {
    if (v_.of(node) == K::object_creation_expression) {
      // A fully qualified type is recognised by its last piece. `new OkHttpClient.Builder()` gives
      // `Builder` and so has no label.
      std::string_view type = last_piece(node.field(v_.type).text(text_));
      if (type == "RestTemplate") return "new RestTemplate()";
      if (type == "OkHttpClient") return "new OkHttpClient()";
      if (type == "DefaultHttpClient") return "new DefaultHttpClient()";
      return std::nullopt;
    }
    Node receiver = node.field(v_.object);
    if (receiver.null()) return std::nullopt;
    std::string_view r = last_piece(receiver.text(text_));
    std::string_view name = node.field(v_.name).text(text_);
    if (r == "HttpClients" && name == "createDefault") return "HttpClients.createDefault()";
    if (r == "HttpClients" && name == "createSystem") return "HttpClients.createSystem()";
    if (r == "HttpClient" && name == "newHttpClient") return "HttpClient.newHttpClient()";
    if (r == "HttpClient" && name == "newBuilder") return "HttpClient.newBuilder()…build()";
    return std::nullopt;
  }

  // Whether the client in the local `name`, declared or assigned by `declaration`, is handed on
  // later in `body`: returned or stored into a field. Nothing when the budget ran out first.
  std::optional<bool> kept(Node body, Node declaration, std::string_view name) {
    return any_after(body, declaration, budget_, [&](Node n) {
      K k = v_.of(n);
      if (k == K::return_statement) {
        for (Node child : code::syntax::named_children(n)) {
          // The returned expression has to be the bare name: `return client;` hands the client on,
          // while `return client.send(r);` only uses it.
          if (unicode::trim(child.text(text_)) == name) return true;
        }
      } else if (k == K::assignment_expression) {
        return unicode::trim(n.field(v_.right).text(text_)) == name && contains(n.field(v_.left).text(text_), ".");
      }
      return false;
    });
  }

  // Whether `body` declares a local variable `name`.
  std::optional<bool> declares(Node body, std::string_view name) {
    bool found = false;
    bool complete = walk_metered(body, budget_, [&](Node n, std::span<const Node>) {
      if (v_.of(n) == K::variable_declarator && n.field(v_.name).text(text_) == name) found = true;
      return found ? Step::stop : Step::enter;
    });
    // One declarator found is an answer even if the walk did not finish. Only the absence of any
    // needs a complete walk.
    if (found) return true;
    if (!complete) return std::nullopt;
    return false;
  }

  // Reports a client creation only if it sits in an ordinary method and the client appears to die
  // with the call. Each early return is a reason to believe that the client lives longer, or that
  // the code runs rarely.
  void client_per_call(Node node, std::span<const Node> ancestors) {
    std::optional<std::string_view> label = client_label(node);
    if (!label) return;
    std::optional<size_t> at;
    for (size_t i = ancestors.size(); i-- > 0;) {
      if (!budget_.take()) return;
      K k = v_.of(ancestors[i]);
      // Met before a method, these mean that the creation belongs to an initializer, a constructor
      // or code run elsewhere, not to each call of a method.
      if (k == K::class_body || k == K::field_declaration || k == K::static_initializer ||
          k == K::lambda_expression || k == K::constructor_declaration) {
        return;
      }
      if (k == K::method_declaration) {
        at = i;
        break;
      }
    }
    if (!at) return;
    Node method = ancestors[*at];
    for (Node child : code::syntax::named_children(method)) {
      if (v_.of(child) != K::modifiers) continue;
      std::string_view m = child.text(text_);
      // Methods with these annotations are called by the container to set up or provide objects,
      // so a client created there is normally shared.
      if (contains(m, "@Bean") || contains(m, "@PostConstruct") || contains(m, "@Produces")) return;
    }
    std::string_view method_name = method.field(v_.name).text(text_);
    if (method_name == "main") return;

    // Over the calls chained on the creation (a builder ending in build()).
    Node current = node;
    size_t up = ancestors.size();  // ancestors[up - 1] is the parent of `current`
    // Trace for `HttpClient.newBuilder().timeout(t).build()`: `node` is the `newBuilder()` call,
    // the object of `timeout`, which is the object of `build`. `current` ends as the whole chain,
    // and its parent shows what becomes of the client.
    while (up > 0 && v_.of(ancestors[up - 1]) == K::method_invocation &&
           ancestors[up - 1].field(v_.object) == current) {
      if (!budget_.take()) return;
      current = ancestors[--up];
    }
    Node parent = up > 0 ? ancestors[up - 1] : Node();
    Node body = method.field(v_.body);
    std::optional<std::pair<Node, std::string_view>> variable;
    switch (v_.of(parent)) {
      case K::argument_list:
      // Passed as an argument or returned, the client now belongs to other code, which may keep
      // it.
      case K::return_statement:
        return;
      case K::assignment_expression: {
        std::string_view left = parent.field(v_.left).text(text_);
        // A target such as `this.client` or `pool[i]` outlives the method, so the client is
        // reused.
        if (contains(left, ".") || contains(left, "[")) return;
        // A bare name can be a local or a field. Only a declarator in this body proves it a local;
        // otherwise it is taken for a field that keeps the client.
        std::optional<bool> local = body.null() ? std::optional<bool>(false) : declares(body, left);
        if (!local || !*local) return;
        variable.emplace(parent, left);
        break;
      }
      case K::variable_declarator:
        if (up > 1 && v_.of(ancestors[up - 2]) == K::field_declaration) return;
        variable.emplace(parent, parent.field(v_.name).text(text_));
        break;
      // A client used on the spot, as in the statement `new RestTemplate().delete(url);`, has no
      // name to follow and goes straight to the report.
      default:
        break;
    }
    if (variable && !body.null()) {
      // Both "kept" and "no answer" end in silence; only a proven "not kept" is reported.
      std::optional<bool> keeps = kept(body, variable->first, variable->second);
      if (!keeps || *keeps) return;
    }
    add(fmt::format("`{}` à chaque appel de `{}` : les connexions ne sont pas réutilisées (épuisement "
                    "des sockets sous charge)",
                    *label, shown(method_name)),
        HTTPCLIENT_PER_CALL, node, true);
  }

  const Vocab& v_;
  Node root_;
  std::optional<std::set<std::string, std::less<>>> constants_;
};

}  // namespace

// `sql` passes the receiver's full text, so `getJdbcTemplate()` matches as well, while
// `round_trip` passes only its last piece.
bool is_jdbc_receiver(std::string_view text) {
  return holds_lowered(text, "jdbc") || holds_lowered(text, "template") || holds_lowered(text, "stmt") ||
         holds_lowered(text, "statement");
}

bool is_text(Node node) {
  K k = vocab().of(node);
  return k == K::string_literal || k == K::text_block;
}

namespace built_sql {

bool parts(Node node, std::string_view text, const std::set<std::string, std::less<>>& constants,
           std::string& buffer, bool& dynamic, Budget* budget) {
  const Vocab& v = vocab();
  // `read_sum` does the walking and this callback classifies each node: `group` and `sum` ask it
  // to go inside, `taken` marks a finished operand and `stop` gives up. A binary expression with
  // another operator falls through to the dynamic case.
  return read_sum(node, v.left, v.right, budget, [&](Node n) {
    K k = v.of(n);
    if (k == K::parenthesized_expression) return Part::group;
    if (k == K::binary_expression && n.field(v.operator_).text(text) == "+") return Part::sum;
    if (k == K::string_literal || k == K::text_block) {
      // Trimming takes all double quotes off both ends, so the same line serves `"a"` and the
      // triple quotes of a text block.
      std::string_view literal = trim_chars(n.text(text), "\"");
      if (budget && !budget->take(literal.size())) return Part::stop;
      buffer.append(literal);
    } else if (k == K::identifier && constants.contains(n.text(text))) {
      // The blanks around the mark keep it from fusing with the words before and after it, which
      // could hide an SQL keyword from the pattern.
      buffer.append(" x ");
    } else {
      dynamic = true;
      buffer.append(" ? ");
    }
    return Part::taken;
  });
}

}  // namespace built_sql

std::unique_ptr<code::SmellVisitor> rules(Node root, std::string_view text) {
  return std::make_unique<Visitor>(root, text);
}

void from_tree(std::vector<Smell>& smells, Node root, std::string_view text) {
  Visitor visitor(root, text);
  walk_named(root, visitor);
  // The smells are sorted and thinned in a list of their own, so that entries already in `smells`
  // keep their order and are not dropped.
  std::vector<Smell> found = visitor.finish();
  code::sort_and_thin(found);
  smells.insert(smells.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

}  // namespace tiravelon::antipatterns::java
