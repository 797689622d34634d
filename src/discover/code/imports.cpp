/*
 * Turns the import syntax of Python, Go and the JavaScript family into `Spec` facts, appended to
 * the caller's vector. `read_imports` walks a parsed tree once and hands nodes to the reader of
 * its language, together with an optional smell visitor that shares the walk; `read_import` does
 * the same dispatch for a single node. The readers look only at the node they are given and its
 * children, so they rely on the caller to reach nested imports. `markup_scan` needs no tree: it
 * searches raw text for keywords followed by a quoted value.
 */
#include "discover/code/imports.hpp"

#include <array>
#include <cstring>
#include <string>

#include "core/unicode.hpp"

namespace tiravelon::code {

using syntax::F;
using syntax::K;
using syntax::Node;
using syntax::Vocabulary;

// The text between the quotes, escapes left as written, with the offset of its first byte: for
// `"./a"` starting at byte 10, the module is `./a` at 11. Any other node kind gives nothing, so a
// computed specifier yields no fact.
std::optional<Module> js_string(const Vocabulary& v, Node node, std::string_view text) {
  if (!v.is(node, K::string)) return std::nullopt;
  std::string_view s = node.text(text);
  // Broken syntax may leave a node too short to hold both quotes; without this test `size() - 2`
  // would wrap around.
  if (s.size() < 2) return std::nullopt;
  return Module{std::string(s.substr(1, s.size() - 2)), node.start() + 1};
}

namespace {

void read_js(const Vocabulary& v, Node node, std::string_view text, std::vector<Spec>& out) {
  TSSymbol kind = node.symbol();
  if (v.is(kind, K::call_expression)) {
    Node function = v.field(node, F::function);
    // Both `import("a")` and `require("a")` arrive as calls, told apart only by the callee. A
    // member call such as `x.require("a")` does not count, its callee being no plain identifier.
    bool counts = v.is(function, K::import_) ||
                  (v.is(function, K::identifier) && function.text(text) == "require");
    if (!counts) return;
    for (Node arg : syntax::named_children(v.field(node, F::arguments))) {
      // Comments are named nodes too, so they are stepped over to reach the first real argument.
      // That argument alone decides: if it is not a string, the call adds nothing.
      if (v.is(arg, K::comment)) continue;
      if (auto m = js_string(v, arg, text)) out.emplace_back(std::move(*m));
      return;
    }
    return;
  }
  if (v.is(kind, K::import_statement) || v.is(kind, K::export_statement)) {
    if (Node source = v.field(node, F::source)) {
      if (auto m = js_string(v, source, text)) out.emplace_back(std::move(*m));
      return;
    }
    // Reached by statements with no source of their own. `import x = require("a")` keeps its
    // string inside a clause; an `export const y = 1` has no such clause and adds nothing.
    for (Node child : syntax::named_children(node)) {
      if (!v.is(child, K::import_require_clause)) continue;
      if (auto m = js_string(v, v.field(child, F::source), text)) out.emplace_back(std::move(*m));
      return;
    }
  }
}

void read_python(const Vocabulary& v, Node node, std::string_view text, std::vector<Spec>& out) {
  TSSymbol kind = node.symbol();
  if (v.is(kind, K::import_statement)) {
    // One fact per imported module: `import a.b as c, d` gives `a.b` and `d`, the alias dropped.
    for (Node child : syntax::children_by_field(node, v.id(F::name))) {
      Node module = v.is(child, K::aliased_import) ? v.field(child, F::name) : child;
      if (module.null()) continue;
      out.emplace_back(PyImport{std::string(module.text(text)), {}, 0, module.start()});
    }
    return;
  }
  if (v.is(kind, K::import_from_statement)) {
    Node module_name = v.field(node, F::module_name);
    if (module_name.null()) return;
    std::string_view written = module_name.text(text);
    // Leading dots become the level and the rest the module: `..pkg` gives level 2 and `pkg`,
    // while a lone `.` gives level 1 and an empty module. The offset stays on the first dot.
    uint32_t level = 0;
    while (level < written.size() && written[level] == '.') ++level;
    PyImport fact;
    fact.module = std::string(unicode::trim(written.substr(level)));
    fact.level = level;
    fact.offset = module_name.start();
    for (std::string_view name : python_import_names(v, node, text, v.id(F::name))) {
      fact.names.emplace_back(name);
    }
    out.emplace_back(std::move(fact));
  }
}

void read_go(const Vocabulary& v, Node node, std::string_view text, std::vector<Spec>& out) {
  TSSymbol kind = node.symbol();
  if (v.is(kind, K::import_spec)) {
    Node path = v.field(node, F::path);
    std::string_view s = path.text(text);
    // Cutting one byte at each end serves both of Go's string forms, `"…"` and backquotes; the
    // size test keeps the subtraction from wrapping.
    if (s.size() >= 2) out.emplace_back(Module{std::string(s.substr(1, s.size() - 2)), path.start() + 1});
    return;
  }
  if (v.is(kind, K::package_clause)) {
    for (Node child : syntax::named_children(node)) {
      if (v.is(child, K::package_identifier)) {
        out.emplace_back(GoPackage{std::string(child.text(text))});
        return;
      }
    }
  }
}

// The kinds of the JavaScript family under which the grammars put none of the kinds that the
// import reader, the smell rules or the flow detector look at (read off each grammar's table of
// possible children): a walk that feeds them need not step through these subtrees, unless error
// recovery put something unforeseen there.
constexpr const char* SEALED_JS[] = {
    "string",         "regex",          "import_clause",     "import_require_clause",
    "named_imports",  "namespace_import", "import_specifier", "export_clause",
    "export_specifier", "namespace_export", "break_statement", "continue_statement",
};

// A table indexed by kind id: whether the walk of a JavaScript-family tree may skip the
// children of a node of that kind.
class Sealed {
 public:
  explicit Sealed(const TSLanguage* language) {
    for (const char* name : SEALED_JS) {
      // Kind ids differ between grammars, hence the lookup by name. The result is 0 for a name the
      // grammar lacks, which is left out of the set.
      TSSymbol id = ts_language_symbol_for_name(language, name, static_cast<uint32_t>(std::strlen(name)), true);
      if (id != 0) ids_.push_back(id);
    }
    kinds_ = syntax::KindSet(ids_);
  }
  /// The kinds sealed.
  const std::vector<TSSymbol>& ids() const { return ids_; }
  // A subtree holding a syntax error is never sealed, since recovery may have placed a relevant
  // node inside it.
  bool operator()(Node node) const { return kinds_.has(node.symbol()) && !ts_node_has_error(node.raw()); }

 private:
  std::vector<TSSymbol> ids_;
  syntax::KindSet kinds_;
};

// One table per grammar, built on first use and kept for the life of the process; function-local
// statics make that first use sound across threads. Null means that nothing may be skipped.
const Sealed* sealed_of(Lang lang) {
  switch (lang) {
    case Lang::javascript: {
      static const Sealed sealed(syntax::grammar(Lang::javascript));
      return &sealed;
    }
    case Lang::typescript: {
      static const Sealed sealed(syntax::grammar(Lang::typescript));
      return &sealed;
    }
    case Lang::tsx: {
      static const Sealed sealed(syntax::grammar(Lang::tsx));
      return &sealed;
    }
    default:
      return nullptr;
  }
}

}  // namespace

void read_import(Lang lang, const Vocabulary& v, Node node, std::string_view text, std::vector<Spec>& out) {
  switch (lang) {
    case Lang::python:
      return read_python(v, node, text, out);
    case Lang::go:
      return read_go(v, node, text, out);
    default:
      return read_js(v, node, text, out);
  }
}

void read_imports(Lang lang, Node root, std::string_view text, std::vector<Spec>& out,
                  SmellVisitor* also) {
  const Vocabulary& v = syntax::vocabulary(lang);
  auto reader = lang == Lang::python ? read_python : lang == Lang::go ? read_go : read_js;
  const Sealed* sealed = sealed_of(lang);
  // The readers act on few kinds: the nodes of the others are walked through without a call, and
  // their leaves passed over.
  std::vector<TSSymbol> acted;
  if (lang == Lang::python) {
    acted = {v.id(K::import_statement), v.id(K::import_from_statement)};
  } else if (lang == Lang::go) {
    acted = {v.id(K::import_spec), v.id(K::package_clause)};
  } else {
    acted = {v.id(K::call_expression), v.id(K::import_statement), v.id(K::export_statement)};
  }
  // Sealed kinds must be in the filter as well: a node outside it returns early in the callback,
  // before the sealing test could stop the descent.
  if (sealed) acted.insert(acted.end(), sealed->ids().begin(), sealed->ids().end());
  const std::optional<syntax::KindSet> acts = kinds_acted_on(std::move(acted), also);
  syntax::walk(
      root,
      [&](Node node, std::span<const Node> ancestors) {
        if (acts && !acts->has(node.symbol())) return true;
        // The visitor and the reader see a sealed node itself before its children are skipped. So
        // `import x = require("a")` loses nothing: its clause is read from the enclosing
        // statement.
        if (also) also->visit(node, ancestors);
        reader(v, node, text, out);
        return !sealed || !(*sealed)(node);
      },
      /*named_only=*/true, acts ? &*acts : nullptr);
}

// With `field`, takes the children under that field; without it, the named children that have no
// field. Aliased names give the original name, not the alias. The views point into `text`, which
// must outlive them.
std::vector<std::string_view> python_import_names(const Vocabulary& v, Node node,
                                                  std::string_view text,
                                                  std::optional<TSFieldId> field) {
  std::vector<std::string_view> names;
  if (node.null()) return names;
  TSTreeCursor cursor = ts_tree_cursor_new(node.raw());
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      TSFieldId id = ts_tree_cursor_current_field_id(&cursor);
      // Id 0 marks a child without a field, so a requested field of 0 must match nothing;
      // otherwise it would pick up every unlabelled child, punctuation included.
      if (field ? id != *field || *field == 0 : id != 0) continue;
      Node child(ts_tree_cursor_current_node(&cursor));
      if (!field && !child.named()) continue;
      if (v.is(child, K::aliased_import)) {
        Node name = v.field(child, F::name);
        if (!name.null()) names.push_back(name.text(text));
      } else {
        names.push_back(child.text(text));
      }
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  ts_tree_cursor_delete(&cursor);
  return names;
}

std::vector<Spec> markup_scan(std::string_view text) {
  static constexpr std::string_view KEYWORDS[] = {"from", "import", "require", "src="};
  auto word_byte = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '$';
  };
  std::vector<Spec> out;
  // One pass over the text per keyword, so the results are grouped by keyword rather than in text
  // order.
  for (std::string_view keyword : KEYWORDS) {
    size_t from = 0;
    for (;;) {
      size_t at = text.find(keyword, from);
      if (at == std::string_view::npos) break;
      // Moves on before any test, so that each `continue` below resumes after this keyword and the
      // loop ends.
      from = at + keyword.size();
      // Rejects a keyword that is the tail of a longer word, such as `xfrom`.
      if (at > 0 && word_byte(text[at - 1])) continue;
      size_t pos = from;
      while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '(')) ++pos;
      if (pos >= text.size()) continue;
      char quote = text[pos];
      // In `import x from "a"`, `import` is followed by `x` and dropped here; the later `from`
      // finds the value.
      if (quote != '"' && quote != '\'' && quote != '`') continue;
      size_t close = text.find(quote, pos + 1);
      if (close == std::string_view::npos) continue;
      std::string_view content = text.substr(pos + 1, close - pos - 1);
      // A line break suggests that the quotes do not belong together, and a brace a template
      // placeholder rather than a fixed path.
      if (content.empty() || content.find('\n') != std::string_view::npos ||
          content.find('{') != std::string_view::npos) {
        continue;
      }
      // For `from "./a"` at byte 0, the quote is at 5 and the closing one at 9, giving `./a` at
      // offset 6.
      out.emplace_back(Module{std::string(content), static_cast<uint32_t>(pos + 1)});
    }
  }
  return out;
}

}  // namespace tiravelon::code
