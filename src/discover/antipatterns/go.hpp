#pragma once
// The antipattern rules of Go files (SQL text built and handed to a database call, database and
// HTTP calls in loops, an `http.Transport` created on every call, an empty error branch), and the
// call readers they share with the flow detectors.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discover/antipatterns/antipatterns.hpp"

namespace tiravelon::antipatterns::go {

/// The Go smells of the whole tree, sorted and thinned.
std::vector<Smell> from_tree(Node root, std::string_view text);

/// The Go rules for the tree `root` of `text`, to be fed every named node of one walk.
std::unique_ptr<code::SmellVisitor> rules(Node root, std::string_view text);

/// For a call whose function is a selector, its receiver text and method name; else nothing.
std::optional<std::pair<std::string_view, std::string_view>> method(Node call, std::string_view text);

/// The argument nodes of a call of any of the built-in grammars, in source order: the named
/// children of its "arguments" field, comments left out; empty for a call without that field.
std::vector<Node> args(Node call);

/// Whether the node is a Go string literal, raw or interpreted.
bool is_literal(Node node);

/// The case-insensitive pattern of an SQL keyword followed by a blank.
const Regex& sql_word();

namespace sql_concat {
/// Reads a '+' concatenation (through parentheses) into the texts of its string literals, quotes
/// kept, and sets `dynamic` when an operand is neither a literal nor one of `constants`. Returns
/// false, having read only part of it, when `budget` ran out first.
bool parts(Node node, std::string_view text, std::vector<std::string_view>& parts, bool& dynamic,
           const std::set<std::string, std::less<>>& constants, Budget* budget = nullptr);
}  // namespace sql_concat

/// Whether the variable `name`, declared by `declaration` in the function body `body`, is kept
/// beyond the call: returned, stored in a field or container, or given as a keyed value after the
/// declaration. Nothing when `budget` ran out before an answer.
std::optional<bool> kept(Node body, Node declaration, std::string_view name, std::string_view text,
                         Budget& budget);

}  // namespace tiravelon::antipatterns::go
