/*
 * Judges JavaScript and TypeScript trees through `Rules::visit`, which sends each node to a rule
 * by its symbol. The two SQL rules split the work: one reads the topmost '+' sum, the other a
 * template string outside any sum, and both pardon generated placeholder lists. To stay cheap on
 * large files, the rules share `clues_`, which remembers where telling words occur, `memo_`, which
 * remembers how climbs ended, and `budget_`. `Clues::sql_word` relies on being asked in source
 * order, as a top-down walk does.
 */
#include "discover/antipatterns/js.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/unicode.hpp"

namespace tiravelon::antipatterns::js {

using code::syntax::F;
using code::syntax::K;

namespace {

constexpr std::string_view EMPTY_CATCH = "js.empty-catch@1";
constexpr std::string_view SQL_CONCATENATION = "js.sql-concatenation@1";
constexpr std::string_view AWAIT_IN_LOOP = "js.await-in-loop@1";

// An `await` belongs to the nearest function around it, so a climb in search of a loop must not
// pass any of these.
constexpr K FUNCTION_BOUNDARIES[] = {
    K::function_,           K::arrow_function,       K::method_definition,
    K::generator_function,  K::function_expression,  K::function_declaration,
    K::generator_function_declaration,
};

bool is_function_boundary(const Vocabulary& v, Node node) {
  for (K k : FUNCTION_BOUNDARIES) {
    if (v.is(node, k)) return true;
  }
  return false;
}

bool is_plus(const Vocabulary& v, Node node, std::string_view text) {
  if (!v.is(node, K::binary_expression)) return false;
  Node op = v.field(node, F::operator_);
  return !op.null() && op.text(text) == "+";
}

// Stops at the first substitution that puts in something other than placeholders. `${ids.map(() =>
// '?').join(',')}` does not count, `${id}` does.
bool has_non_placeholder_substitution(const Vocabulary& v, Node tmpl, std::string_view text,
                                      Clues* clues, Budget* budget) {
  for (Node child : code::syntax::named_children(tmpl)) {
    if (v.is(child, K::template_substitution) && !placeholders(v, child, text, clues, budget)) {
      return true;
    }
  }
  return false;
}

bool is_sql(std::string_view text) { return sql_pattern().is_match(without_line_feeds(text)); }

void empty_catch(const Vocabulary& v, Node clause, std::string_view text, std::vector<Smell>& out) {
  Node body = v.field(clause, F::body);
  // Comments are named nodes, so a block that holds only a comment is not empty here.
  if (body.null() || body.named_child_count() != 0) return;
  std::string_view braces = body.text(text);
  // A body repaired after a syntax error may lack its braces: no smell.
  if (braces.size() < 2) return;
  if (!unicode::trim(braces.substr(1, braces.size() - 2)).empty()) return;
  // Null for `catch { }`, which binds no name; the message then uses general wording.
  Node parameter = v.field(clause, F::parameter);
  std::string hole = parameter.null()
                         ? std::string("l'exception")
                         : fmt::format("`{}`", unicode::lossy(parameter.text(text)));
  out.push_back(Smell{fmt::format("`catch` vide : {} ignorée sans trace", hole), EMPTY_CATCH,
                      line_of(body), col_of(body), false});
}

void sql_smell(Node node, std::string_view text, std::vector<Smell>& out) {
  out.push_back(Smell{fmt::format("Texte SQL construit à l'exécution (`{}`) : risque d'injection SQL",
                                  short_(node.text(text))),
                      SQL_CONCATENATION, line_of(node), col_of(node), true});
}

void sql_concatenation(const Vocabulary& v, Node node, Node parent, std::string_view text,
                       Clues& clues, Budget& budget, std::vector<Smell>& out) {
  if (!is_plus(v, node, text)) return;
  // `a + b + c` is parsed as `(a + b) + c`. Judging only the outermost sum gives one smell for the
  // whole text instead of one per '+'.
  if (v.is(parent, K::binary_expression) || v.is(parent, K::parenthesized_expression)) return;
  // A sum inside `${…}` is part of a template, which `sql_template` judges as a whole.
  if (v.is(parent, K::template_substitution)) return;
  std::string buffer;
  bool dynamic = false;
  bool literal = false;
  if (!concat_parts(v, node, text, buffer, dynamic, literal, &clues, &budget)) return;
  // A literal is required because other operands enter the buffer as source text: a sum of
  // variables, one of them named `select`, could otherwise look like SQL.
  if (!dynamic || !literal || !is_sql(buffer)) return;
  sql_smell(node, text, out);
}

void sql_template(const Vocabulary& v, Node node, Node parent, std::string_view text,
                  Clues& clues, Budget& budget, std::vector<Smell>& out) {
  // A template directly under a call expression is a tagged one, whose tag function receives the
  // values apart from the text. Ordinary arguments have an argument list in between. A template in
  // a sum is read by `concat_parts`.
  if (v.is(parent, K::call_expression) || v.is(parent, K::binary_expression)) return;
  // The cheapest test comes first: most templates hold no SQL keyword and leave here without
  // touching the budget.
  if (!clues.sql_word(node.start(), node.end())) return;
  // Nested templates each test their whole text: the budget bounds what that costs in all.
  if (!budget.take(node.end() - node.start())) return;
  // With the budget gone, `placeholders` answers false and the substitution looks dynamic, so a
  // true result counts only while budget is left.
  if (!has_non_placeholder_substitution(v, node, text, &clues, &budget) || budget.spent()) return;
  if (!is_sql(trim_chars(node.text(text), "`"))) return;
  sql_smell(node, text, out);
}

std::string_view loop_label(const Vocabulary& v, Node loop) {
  if (v.is(loop, K::for_statement)) return "for";
  if (v.is(loop, K::while_statement)) return "while";
  if (v.is(loop, K::for_in_statement)) return "for…of/in";
  return "do…while";
}

// Whether `child` is the node held in one of the fields of `loop` in which a wait repeats.
bool in_counted_field(const Vocabulary& v, Node loop, Node child) {
  auto holds = [&](F f) { return v.field(loop, f) == child; };
  if (v.is(loop, K::do_statement)) return holds(F::body) || holds(F::condition);
  // The initializer is left out because it runs once: in `for (let i = await a(); …)` that wait
  // does not repeat.
  if (v.is(loop, K::for_statement)) {
    return holds(F::condition) || holds(F::increment) || holds(F::body);
  }
  if (v.is(loop, K::while_statement)) return holds(F::condition) || holds(F::body);
  // Only the body repeats; the iterated expression is evaluated once, before the first round.
  if (v.is(loop, K::for_in_statement)) return !is_for_await(v, loop) && holds(F::body);
  return false;
}

}  // namespace

// Needs `hits` sorted by position, as it starts with a binary search. With `whole`, a hit must
// also end inside the range: one at 10 of length 5 does not count for `to` = 12, though it does
// without `whole`.
bool Clues::any(const std::vector<Hit>& hits, uint32_t from, uint32_t to, bool whole) {
  auto it = std::lower_bound(hits.begin(), hits.end(), from,
                             [](const Hit& h, uint32_t at) { return h.at < at; });
  for (; it != hits.end() && it->at < to; ++it) {
    if (!whole || it->at + it->len <= to) return true;
  }
  return false;
}

bool Clues::list_builder(uint32_t from, uint32_t to) {
  if (!lists_) {
    lists_.emplace();
    for (std::string_view needle : {"join(", "repeat(", "fill("}) {
      for (size_t at = text_.find(needle); at != std::string_view::npos; at = text_.find(needle, at + 1)) {
        lists_->push_back(Hit{static_cast<uint32_t>(at), static_cast<uint32_t>(needle.size())});
      }
    }
    // The needles are searched one after the other, giving three ascending runs; `any` needs them
    // merged into one order.
    std::sort(lists_->begin(), lists_->end(), [](const Hit& a, const Hit& b) { return a.at < b.at; });
  }
  return any(*lists_, from, to, true);
}

bool Clues::sql_word(uint32_t from, uint32_t to) {
  static constexpr std::string_view WORDS[] = {"select", "delete", "insert", "replace", "update"};
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Reading moves only forward: after a question about [100, 200), one about [150, 300) reads just
  // 200 to 300. The hits therefore stay sorted without a sort.
  to = std::min<uint32_t>(to, static_cast<uint32_t>(text_.size()));
  // The text before `from` is never asked about again: reading resumes at the later of the two.
  for (uint32_t at = std::max(from, sql_read_); at < to; ++at) {
    char first = text_[at];
    // U+017F (long s) folds to 's' under the pattern's Unicode caseless matching.
    if (first == '\xC5' && at + 1 < text_.size() && text_[at + 1] == '\xBF') {
      // Recorded without checking the letters that follow. This is only a first filter, so one hit
      // too many costs time, while a missed one would hide a smell.
      sql_.push_back(Hit{at, 1});
      continue;
    }
    char c = lower(first);
    // The five words start with different letters, so the first letter leaves at most one
    // candidate to compare.
    std::string_view word = c == 's' ? WORDS[0] : c == 'd' ? WORDS[1] : c == 'i' ? WORDS[2]
                          : c == 'r' ? WORDS[3] : c == 'u' ? WORDS[4] : std::string_view();
    if (word.empty() || at + word.size() > text_.size()) continue;
    bool same = true;
    for (size_t k = 1; k < word.size() && same; ++k) same = lower(text_[at + k]) == word[k];
    if (same) sql_.push_back(Hit{at, 1});
  }
  sql_read_ = std::max(sql_read_, to);
  return any(sql_, from, to, false);
}

bool is_for_await(const Vocabulary& v, Node node) {
  if (!v.is(node, K::for_in_statement)) return false;
  // All children are read, not just the named ones, because the `await` of `for await` is a bare
  // keyword token.
  for (Node child : code::syntax::children(node)) {
    if (v.is(child, K::await_)) return true;
  }
  return false;
}

void await_in_loop(const Vocabulary& v, Node node, std::span<const Node> ancestors,
                   std::vector<Smell>& out) {
  // A fresh memo makes this form fit for a single question; a walk should pass one memo along to
  // save repeated climbs.
  AwaitMemo memo;
  await_in_loop(v, node, ancestors, out, memo);
}

void await_in_loop(const Vocabulary& v, Node node, std::span<const Node> ancestors,
                   std::vector<Smell>& out, AwaitMemo& memo) {
  // The climb from `current` (ancestors[depth], or the node itself) ends at the same loop, or at
  // nothing, whoever started it; the memo keeps that end per ancestor, so nested waits climb
  // each level once.
  if (memo.ends.size() < ancestors.size()) memo.ends.resize(ancestors.size());
  Node current = node;
  std::vector<size_t> climbed;
  std::optional<Node> loop;
  for (size_t i = ancestors.size(); i-- > 0;) {
    Node parent = ancestors[i];
    if (is_function_boundary(v, parent) || is_for_await(v, parent)) break;
    // This test has to precede the memo. A wait in the initializer of a `for` passes that loop and
    // records an outer end for it, but a wait in the body must still stop at the loop itself.
    if (in_counted_field(v, parent, current)) {
      loop = parent;
      break;
    }
    current = parent;
    const AwaitMemo::End& known = memo.ends[i];
    // Entries are filed by depth, and another branch of the tree reuses the same depths. An entry
    // counts only if it was recorded for this very ancestor.
    if (known.from == current) {
      loop = known.loop;
      break;
    }
    climbed.push_back(i);
  }
  // The end is stored for each level climbed, "no loop" included. The loop found is not among
  // them, since whether it counts depends on the field one comes from.
  for (size_t i : climbed) memo.ends[i] = AwaitMemo::End{ancestors[i], loop};
  if (!loop) return;
  std::string_view what = v.is(node, K::await_expression) ? "`await`" : "`for await`";
  out.push_back(Smell{
      fmt::format("{} dans une boucle `{}` (ligne {}) : les attentes s'enchaînent une par une "
                  "au lieu d'être lancées ensemble",
                  what, loop_label(v, *loop), line_of(*loop)),
      AWAIT_IN_LOOP, line_of(node), col_of(node), true});
}

// Flattens a sum into one text for the SQL pattern. `"a=" + x` gives `a= x ` with `dynamic` and
// `literal` both true; the result is usable only if the function returns true.
bool concat_parts(const Vocabulary& v, Node node, std::string_view text, std::string& buffer,
                  bool& dynamic, bool& literal, Clues* clues, Budget* budget) {
  auto take = [&](std::string_view piece) { return !budget || budget->take(piece.size()); };
  bool read = read_sum(node, v.id(F::left), v.id(F::right), budget, [&](Node part) {
    if (v.is(part, K::string)) {
      literal = true;
      std::string_view piece = trim_chars(part.text(text), "'\"");
      if (!take(piece)) return Part::stop;
      buffer.append(piece);
    } else if (v.is(part, K::template_string)) {
      literal = true;
      if (has_non_placeholder_substitution(v, part, text, clues, budget)) dynamic = true;
      std::string_view piece = trim_chars(part.text(text), "`");
      if (!take(piece)) return Part::stop;
      buffer.append(piece);
    } else if (is_plus(v, part, text)) {
      return Part::sum;
    } else if (v.is(part, K::parenthesized_expression)) {
      return Part::group;
    } else if (placeholders(v, part, text, clues, budget)) {
      // A generated list such as `ids.map(() => '?').join(',')` adds a mark but leaves `dynamic`
      // alone, because it brings no values into the text.
      buffer.append(" ? ");
    } else {
      dynamic = true;
      std::string_view piece = part.text(text);
      if (!take(piece)) return Part::stop;
      buffer.push_back(' ');
      buffer.append(piece);
      buffer.push_back(' ');
    }
    return Part::taken;
  });
  // The sum may have been read to its end while a nested question ran out of budget and gave a
  // false "dynamic"; such a reading is refused too.
  return read && (!budget || !budget->spent());
}

bool literals(const Vocabulary& v, Node node, std::string_view text, std::vector<std::string>& out,
              Budget* budget) {
  // An explicit stack replaces recursion, so a deeply nested expression cannot exhaust the call
  // stack.
  std::vector<Node> stack{node};
  while (!stack.empty()) {
    Node part = stack.back();
    stack.pop_back();
    bool literal = v.is(part, K::string) || v.is(part, K::template_string);
    if (budget && !budget->take(literal ? 1 + part.end() - part.start() : 1)) return false;
    if (v.is(part, K::string)) {
      out.emplace_back(trim_chars(part.text(text), "'\""));
    } else if (v.is(part, K::template_string)) {
      // The text between the back-quotes, substitutions cut out.
      uint32_t from = part.start() + 1;
      // For `a${x}b` in back-quotes starting at 10, `from` is 11 and `to` is 17. The substitution
      // covers 12 to 16, so "a" and "b" are kept and the result is "ab".
      uint32_t to = part.end() > part.start() + 1 ? part.end() - 1 : from;
      std::string pieces;
      for (Node child : code::syntax::named_children(part)) {
        if (!v.is(child, K::template_substitution)) continue;
        if (child.start() > from) pieces.append(text.substr(from, child.start() - from));
        from = std::max(from, child.end());
      }
      if (to > from) pieces.append(text.substr(from, to - from));
      out.push_back(std::move(pieces));
    } else {
      std::vector<Node> inner = code::syntax::named_children(part);
      // Pushed in reverse so that they are popped, and their literals listed, in source order.
      for (size_t i = inner.size(); i-- > 0;) stack.push_back(inner[i]);
    }
  }
  return true;
}

bool placeholders(const Vocabulary& v, Node node, std::string_view text, Clues* clues,
                  Budget* budget) {
  // A quick refusal before any tree is read: an expression without one of the list-building calls
  // cannot be a generated list.
  if (clues) {
    if (!clues->list_builder(node.start(), node.end())) return false;
  } else {
    std::string_view s = node.text(text);
    if (s.find("join(") == std::string_view::npos && s.find("repeat(") == std::string_view::npos &&
        s.find("fill(") == std::string_view::npos) {
      return false;
    }
  }
  std::vector<std::string> found;
  if (!literals(v, node, text, found, budget)) return false;
  bool marker = false;
  for (const std::string& l : found) {
    if (l.find_first_of("$:?@") != std::string::npos) marker = true;
  }
  // At least one literal must hold a placeholder sign. `names.join(',')` has only a comma, so it
  // joins real values and is refused.
  if (!marker) return false;
  auto placeholder = [](std::string_view token) {
    // A lone `$` is accepted because the number is often added separately, as in `'$' + (i + 1)`.
    // A lone `:` or `@` is not.
    if (token == "$" || token == "?") return true;
    if (token.size() < 2 || std::string_view("$:?@").find(token[0]) == std::string_view::npos) {
      return false;
    }
    for (char c : token.substr(1)) {
      bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_';
      if (!word) return false;
    }
    return true;
  };
  for (const std::string& l : found) {
    std::string_view rest = l;
    size_t pos = 0;
    size_t token_start = 0;
    // Runs one step past the last character, so that the end of the text closes the last token.
    // "?, ?" gives "?", an empty token that is skipped, and "?".
    while (pos <= rest.size()) {
      size_t at = pos;
      bool separator = true;
      if (pos < rest.size()) {
        char32_t c = unicode::decode(rest, pos);
        separator = c == ',' || unicode::is_white_space(c);
      } else {
        ++pos;
      }
      if (!separator) continue;
      std::string_view token = rest.substr(token_start, at - token_start);
      if (!token.empty() && !placeholder(token)) return false;
      token_start = pos;
    }
  }
  return true;
}

Rules::Rules(code::Lang lang, std::string_view text)
    : FileVisitor(text), v_(code::syntax::vocabulary(lang)), clues_(text) {}

bool Rules::acted_kinds(std::vector<TSSymbol>& out) const {
  // Plain `for…of` and `for…in` loops share their node kind with `for await`, so they arrive as
  // well and `visit` sorts them out.
  for (K k : {K::catch_clause, K::binary_expression, K::template_string, K::await_expression, K::for_in_statement}) {
    out.push_back(v_.id(k));
  }
  return true;
}

void Rules::visit(Node node, std::span<const Node> ancestors) {
  TSSymbol kind = node.symbol();
  Node parent = ancestors.empty() ? Node() : ancestors.back();
  if (v_.is(kind, K::catch_clause)) {
    empty_catch(v_, node, text_, out_);
  } else if (v_.is(kind, K::binary_expression)) {
    sql_concatenation(v_, node, parent, text_, clues_, budget_, out_);
  } else if (v_.is(kind, K::template_string)) {
    sql_template(v_, node, parent, text_, clues_, budget_, out_);
  } else if (v_.is(kind, K::await_expression)) {
    await_in_loop(v_, node, ancestors, out_, memo_);
  } else if (v_.is(kind, K::for_in_statement) && is_for_await(v_, node)) {
    await_in_loop(v_, node, ancestors, out_, memo_);
  }
}

void from_tree(code::Lang lang, Node root, std::string_view text, std::vector<Smell>& out) {
  std::unique_ptr<code::SmellVisitor> rules = antipatterns::rules(root, text, lang);
  walk_named(root, *rules);
  std::vector<Smell> found = rules->finish();
  out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

}  // namespace tiravelon::antipatterns::js
