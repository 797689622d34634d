// Each pinned grammar is compiled into the build; a broken one must fail here, not in a scan.
#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <cstring>

extern "C" {
// C linkage keeps these names unmangled, so they link to the functions the grammars' C parsers
// export.
const TSLanguage* tree_sitter_c_sharp();
const TSLanguage* tree_sitter_go();
const TSLanguage* tree_sitter_java();
const TSLanguage* tree_sitter_javascript();
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_tsx();
}

namespace {

struct Case {
  const char* name;
  // Held as a pointer and called inside the loop, so a grammar is loaded only when its own case
  // runs.
  const TSLanguage* (*language)();
  const char* source;
  const char* root;
};

TEST(Grammars, EachParsesASnippet) {
  const Case cases[] = {
      {"c#", tree_sitter_c_sharp, "class A { void M() {} }", "compilation_unit"},
      {"go", tree_sitter_go, "package main\nfunc main() {}\n", "source_file"},
      {"java", tree_sitter_java, "class A { void m() {} }", "program"},
      {"javascript", tree_sitter_javascript, "const a = () => 1;", "program"},
      {"python", tree_sitter_python, "def f():\n    return 1\n", "module"},
      {"typescript", tree_sitter_typescript, "let a: number = 1;", "program"},
      {"tsx", tree_sitter_tsx, "const e = <div>{x}</div>;", "program"},
  };
  for (const Case& c : cases) {
    TSParser* parser = ts_parser_new();
    // Setting the language fails when the grammar's ABI version is outside the range the linked
    // tree-sitter library supports. Without a language the parse below would only give null, so
    // the test stops here.
    ASSERT_TRUE(ts_parser_set_language(parser, c.language())) << c.name;
    TSTree* tree = ts_parser_parse_string(parser, nullptr, c.source, std::strlen(c.source));
    ASSERT_NE(tree, nullptr) << c.name;
    TSNode root = ts_tree_root_node(tree);
    EXPECT_STREQ(ts_node_type(root), c.root) << c.name;
    // Tree-sitter recovers from bad syntax and still returns a tree, so a non-null one proves
    // little. The root's flag covers errors anywhere below it.
    EXPECT_FALSE(ts_node_has_error(root)) << c.name;
    ts_tree_delete(tree);
    ts_parser_delete(parser);
  }
}

}  // namespace
