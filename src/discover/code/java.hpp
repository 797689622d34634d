#pragma once
// Java package, import and name facts: Java links files through packages, so resolution needs
// the names a file uses and declares as well as its import declarations.

#include <string_view>
#include <vector>

#include "discover/code/specs.hpp"
#include "discover/code/syntax.hpp"

namespace tiravelon::code {

/// Appends the package and import facts of a Java tree in source order, then its `JavaNames`;
/// `also`, when given, is fed the nodes of the names walk.
void read_java(syntax::Node root, std::string_view text, std::vector<Spec>& out,
               SmellVisitor* also = nullptr);

/// The names a Java file uses, declares at file level and declares anywhere. `also`, when given,
/// is fed every named node of the walk that finds them, but those of imports and the package.
JavaNames java_names(syntax::Node root, std::string_view text, SmellVisitor* also = nullptr);

/// The names of the type declarations among the named children of `node`, in order.
std::vector<std::string_view> java_top_names(syntax::Node node, std::string_view text);

}  // namespace tiravelon::code
