#pragma once
// The antipattern rules of Python files (swallowed exceptions, blocking calls in coroutines, SQL
// text built at run time, HTTP clients created on every call, network and database calls in
// loops), and the two readers that name a call by the module it was imported from, which the
// flow detectors share: the file's import aliases and a call's qualified callee name.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discover/antipatterns/antipatterns.hpp"

namespace tiravelon::antipatterns::python {

/// What a module's import statements bind: local name → absolute dotted path starting at the
/// imported top-level module, keys in byte order.
using Aliases = std::map<std::string, std::string, std::less<>>;

/// The alias table of the Python tree `root` of `text`: every import statement of the file, at
/// any depth, the later of two bindings of one name winning. Relative imports bind nothing.
Aliases imports(Node root, std::string_view text);

/// The dotted name of the callee of the Python "call" node `call`, from the imported module on
/// (`np.linalg.norm(v)` after `import numpy as np` gives "numpy.linalg.norm"); the built-in
/// `open` is "open". Nothing when the callee is not a chain of names rooted in an import.
std::optional<std::string> qualified(Node call, std::string_view text, const Aliases& aliases);

/// The Python smells of the whole tree, sorted and thinned.
std::vector<Smell> from_tree(Node root, std::string_view text);

/// The Python rules for the tree `root` of `text` (its alias table read first), to be fed every
/// named node of one walk.
std::unique_ptr<code::SmellVisitor> rules(Node root, std::string_view text);

/// Why a call of the qualified name blocks the thread (a French reason phrase), or nothing.
std::optional<std::string_view> blocking_reason(std::string_view qualified);

/// Whether the "string" node is an f-string (its prefix holds "f" in either case).
bool is_fstring(Node node, std::string_view text);
/// Whether the node's string prefix holds "b" in either case.
bool is_bytes(Node node, std::string_view text);
/// Whether the node is a string, or an implicit concatenation of strings, with neither f-string
/// nor bytes parts.
bool plain_literal(Node node, std::string_view text);
/// The string contents of the node's subtree joined, each line feed written as backslash and n.
std::string literal_value(Node node, std::string_view text);
/// The contents of an f-string (or an implicit concatenation holding f-strings), interpolations
/// kept as written.
std::string fstring_content(Node node, std::string_view text);

/// Whether an expression yields text built by joining pieces.
enum class Joined : uint8_t { yes, no, undecided };
/// The answer for `node`; an undecided answer when `budget` runs out first.
Joined concatenation(Node node, std::string_view text, Budget* budget = nullptr);

/// The label of a network or database call as the loop rule names it, or nothing for any other
/// call; `qualified` is the call's qualified name when it has one.
std::optional<std::string> io_call(Node call, std::string_view text,
                                   const std::optional<std::string>& qualified);

}  // namespace tiravelon::antipatterns::python
