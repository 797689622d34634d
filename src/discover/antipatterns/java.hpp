#pragma once
// The antipattern rules of Java files: an empty `catch` block, SQL text built at run time and
// handed to JDBC, JPA or a JDBC template, a database or HTTP round trip inside a `for` loop, and
// an HTTP client created inside an ordinary method.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "discover/antipatterns/antipatterns.hpp"

namespace tiravelon::antipatterns::java {

/// Appends the Java smells of the whole tree to `smells`, sorted and thinned.
void from_tree(std::vector<Smell>& smells, Node root, std::string_view text);

/// The Java rules for the tree `root` of `text`, to be fed every named node of one walk.
std::unique_ptr<code::SmellVisitor> rules(Node root, std::string_view text);

/// Whether a receiver's text looks like a JDBC statement or template ("jdbc", "template", "stmt"
/// or "statement" in it, ASCII case ignored).
bool is_jdbc_receiver(std::string_view text);

/// Whether the node is a string literal or a text block.
bool is_text(Node node);

namespace built_sql {
/// Reads an SQL expression (through '+' and parentheses) into `buffer`: literals as written
/// without their double quotes, " x " for a name of `constants`, " ? " for every other part, which
/// also sets `dynamic`. Returns false, having read only part of it, when `budget` ran out first.
bool parts(Node node, std::string_view text, const std::set<std::string, std::less<>>& constants,
           std::string& buffer, bool& dynamic, Budget* budget = nullptr);
}  // namespace built_sql

}  // namespace tiravelon::antipatterns::java
