// The pre-order walk over the runtime's tree records against the runtime's own tree cursor: the
// same nodes, in the same order, with the same positions, aliases and ancestors, in every grammar.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "discover/code/syntax.hpp"
#include "../parsed.hpp"

namespace tiravelon::code::syntax {
namespace {

struct Seen {
  TSSymbol symbol;
  uint32_t start, end, row, column, depth;
  const void* parent;
  friend bool operator==(const Seen&, const Seen&) = default;
};

Seen seen(Node node, std::span<const Node> ancestors) {
  return Seen{node.symbol(), node.start(), node.end(), node.row(), node.column(),
              static_cast<uint32_t>(ancestors.size()),
              ancestors.empty() ? nullptr : ancestors.back().raw().id};
}

// The walk as a tree cursor makes it: first child, next sibling, parent. With `leaf_kinds`, a
// node below `root` without children is kept only when its kind is one of them.
template <class Enter>
std::vector<Seen> by_cursor(Node root, bool named_only, Enter enter,
                            const std::vector<TSSymbol>* leaf_kinds = nullptr) {
  std::vector<Seen> out;
  TSTreeCursor cursor = ts_tree_cursor_new(root.raw());
  std::vector<Node> path;
  for (;;) {
    Node node(ts_tree_cursor_current_node(&cursor));
    bool in = false;
    bool passed_over = leaf_kinds && !path.empty() && node.child_count() == 0 &&
                       std::find(leaf_kinds->begin(), leaf_kinds->end(), node.symbol()) == leaf_kinds->end();
    if ((!named_only || node.named()) && !passed_over) {
      out.push_back(seen(node, path));
      in = enter(node);
    }
    if (in && ts_tree_cursor_goto_first_child(&cursor)) {
      path.push_back(node);
      continue;
    }
    bool more = true;
    while (more && !ts_tree_cursor_goto_next_sibling(&cursor)) {
      if (path.empty() || !ts_tree_cursor_goto_parent(&cursor)) more = false;
      else path.pop_back();
    }
    if (!more) break;
  }
  ts_tree_cursor_delete(&cursor);
  return out;
}

template <class Enter>
std::vector<Seen> by_walk(Node root, bool named_only, Enter enter, const KindSet* leaves = nullptr) {
  std::vector<Seen> out;
  walk(
      root,
      [&](Node node, std::span<const Node> ancestors) {
        out.push_back(seen(node, ancestors));
        return enter(node);
      },
      named_only, leaves);
  return out;
}

struct Case {
  Lang lang;
  std::string text;
};

TEST(SyntaxWalk, VisitsWhatTheCursorVisits) {
  const Case cases[] = {
      // aliases (property and statement identifiers), extras, hidden repeats, empty groups
      {Lang::javascript,
       "import a, {b as c} from 'm'; // note\nlabel: for (const k in o) { f(); break label; }\n"
       "const s = `x${y + 1}` + \"q\\n\"; class C { m() { return /re/g.test(s); } }\n"},
      {Lang::typescript,
       "type T<U> = { a?: U; b(): void } | typeof import('x');\n@d() class K<V> implements I {\n"
       "  /* c */ private p: number = 1; async m(): Promise<void> { for await (const x of y) {} }\n}\n"},
      {Lang::tsx, "export const A = () => <div a=\"1\" {...p}>{x ? <B/> : 'n'}</div>;\n"},
      // error recovery
      {Lang::javascript, "function (a, { return ) + ; `unterminated ${\n"},
      {Lang::typescript, "class { x: = ; }} if (\n"},
      {Lang::python, "from .a import (b as c, d)\nasync def f():\n    await g(*x, **y)  # c\n"},
      {Lang::go, "package p\nimport (\n\t\"a\"\n\tb \"c\"\n)\nfunc f() { for i := range x { _ = i } }\n"},
      {Lang::java, "package p;\nimport a.*;\n@A class C<T> { void m() { int[] x = {}; x::y; } }\n"},
      {Lang::csharp, "using A; namespace N { class C { async Task M() { await F(); } } }\n"},
  };
  for (const Case& c : cases) {
    Parser parser;
    ASSERT_TRUE(parser.set_language(grammar(c.lang)));
    std::optional<Tree> tree = tiravelon::testing::parsed(parser, c.text);
    ASSERT_TRUE(tree);
    auto all = [](Node) { return true; };
    // Entering only every other kind tests that a refused node's children are left out.
    auto some = [](Node node) { return node.symbol() % 2 == 0; };
    for (bool named_only : {false, true}) {
      SCOPED_TRACE(c.text + (named_only ? " (named)" : ""));
      EXPECT_EQ(by_walk(tree->root(), named_only, all), by_cursor(tree->root(), named_only, all));
      EXPECT_EQ(by_walk(tree->root(), named_only, some), by_cursor(tree->root(), named_only, some));
      // From a node inside the tree: its subtree only, with depths counted from it.
      Node inner = tree->root().named_child(tree->root().named_child_count() - 1);
      EXPECT_EQ(by_walk(inner, named_only, all), by_cursor(inner, named_only, all));
      // Leaves of other kinds passed over, every other node and every chain of ancestors kept.
      const std::vector<TSSymbol> none, names{ts_language_symbol_for_name(grammar(c.lang), "identifier", 10, true)};
      ASSERT_NE(names.front(), 0);
      const KindSet no_leaf, name_leaves{names.front()};
      EXPECT_EQ(by_walk(tree->root(), named_only, all, &no_leaf), by_cursor(tree->root(), named_only, all, &none));
      EXPECT_EQ(by_walk(tree->root(), named_only, some, &name_leaves),
                by_cursor(tree->root(), named_only, some, &names));
      EXPECT_LT(by_walk(tree->root(), named_only, all, &no_leaf).size(), by_walk(tree->root(), named_only, all).size());
    }
  }
}

TEST(SyntaxWalk, NullRootVisitsNothing) {
  EXPECT_TRUE(by_walk(Node(), false, [](Node) { return true; }).empty());
}

}  // namespace
}  // namespace tiravelon::code::syntax
