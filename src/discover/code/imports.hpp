#pragma once
// The raw import facts of JavaScript-family, Python and Go files, read from their syntax trees,
// and of markup files, read from their text: what each file wrote, at which byte, not what it
// means.

#include <optional>
#include <string_view>
#include <vector>

#include "discover/code/specs.hpp"
#include "discover/code/syntax.hpp"

namespace tiravelon::code {

/// A `Module` fact from a JavaScript string literal: its text without the quotes (escapes kept)
/// and the byte after the opening quote; nothing for any other node, template strings included.
std::optional<Module> js_string(const syntax::Vocabulary& v, syntax::Node node,
                                std::string_view text);

/// Appends the import facts of one named node of a `lang` tree (the step of `read_imports`).
void read_import(Lang lang, const syntax::Vocabulary& v, syntax::Node node, std::string_view text,
                 std::vector<Spec>& out);

/// Appends, in walk order, the import facts of a TypeScript, TSX, JavaScript, Python or Go tree;
/// `also`, when given, is fed the named nodes of the same walk (only those of the kinds it names,
/// when it names them), except in a JavaScript-family tree the nodes below a kind that can hold
/// none of the kinds its import reader, smell rules and flow detector look at (a string's
/// fragments, an import's clause).
void read_imports(Lang lang, syntax::Node root, std::string_view text, std::vector<Spec>& out,
                  SmellVisitor* also = nullptr);

/// The texts of the children of a Python import statement under `field` (or, with no field, of
/// its children that hang under none): an aliased import gives its module name, not its alias,
/// and is skipped when it has none.
std::vector<std::string_view> python_import_names(const syntax::Vocabulary& v, syntax::Node node,
                                                  std::string_view text,
                                                  std::optional<TSFieldId> field);

/// The `Module` facts of a markup file, found by a keyword scan of its text: all "from" hits,
/// then "import", "require" and "src=" hits, each in text order.
std::vector<Spec> markup_scan(std::string_view text);

}  // namespace tiravelon::code
