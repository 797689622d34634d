#pragma once
// The facts of one source file, taken from its single parse: what it imports and from where, its
// Java and Go package facts, and the results of the other analysers run on the same tree (C#
// summary, smells, cross-service flows).

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "discover/code/lang.hpp"
#include "discover/code/syntax.hpp"
#include "discover/smells/smell.hpp"

namespace tiravelon::flows {
struct Found;  // the flow record of one file, defined by the flow detection
class Rider;   // a flow detector fed by a shared walk, defined by the flow detection
}
namespace tiravelon::csharp {
struct Summary;  // the C# file summary, defined by the C# reader
}

namespace tiravelon::code {

/// A module specifier as written between its quotes (escapes not decoded).
struct Module {
  std::string text;
  uint32_t offset = 0;  ///< first byte after the opening quote
  friend bool operator==(const Module&, const Module&) = default;
};

/// A Python import or from-import of one module.
struct PyImport {
  std::string module;              ///< dotted name without leading dots; empty for `from . import x`
  std::vector<std::string> names;  ///< names a from-import takes (not their aliases)
  uint32_t level = 0;              ///< number of leading dots
  uint32_t offset = 0;             ///< first byte of the module name
  friend bool operator==(const PyImport&, const PyImport&) = default;
};

/// The C# file summary. `smells` is the summary's smell list, held beside it so that the driver
/// hands it on without reading the summary; `summary` is null while no C# reader is plugged in.
struct CSharpSummary {
  std::shared_ptr<const csharp::Summary> summary;
  std::vector<smells::Smell> smells;
  friend bool operator==(const CSharpSummary&, const CSharpSummary&) = default;
};

/// The Java package declaration, as written.
struct JavaPackage {
  std::string name;
  friend bool operator==(const JavaPackage&, const JavaPackage&) = default;
};

/// A Java single-type import (static ones included), white space removed.
struct JavaImport {
  std::string name;
  uint32_t offset = 0;  ///< first byte of the name
  friend bool operator==(const JavaImport&, const JavaImport&) = default;
};

/// The file's smells, sorted by (line, column, rule) and thinned; never empty.
struct Smells {
  std::vector<smells::Smell> list;
  friend bool operator==(const Smells&, const Smells&) = default;
};

/// The file's cross-service flows; never empty.
struct Flows {
  std::shared_ptr<const flows::Found> found;
  friend bool operator==(const Flows&, const Flows&) = default;
};

/// The Go package clause.
struct GoPackage {
  std::string name;
  friend bool operator==(const GoPackage&, const GoPackage&) = default;
};

/// A Java on-demand import: the package or type before ".*", white space removed.
struct JavaWildcard {
  std::string name;
  friend bool operator==(const JavaWildcard&, const JavaWildcard&) = default;
};

/// The names a Java file uses and declares.
struct JavaNames {
  std::vector<std::pair<std::string, uint32_t>> used;  ///< capitalised names, first use and its byte
  std::vector<std::string> top;                        ///< file-level type declarations, in order
  std::set<std::string> local;                         ///< every type and type parameter declared
  friend bool operator==(const JavaNames&, const JavaNames&) = default;
};

/// One fact of a file; offsets are bytes into the file's text.
using Spec = std::variant<Module, PyImport, CSharpSummary, JavaPackage, JavaImport, Smells, Flows,
                          GoPackage, JavaWildcard, JavaNames>;

/// The offset of `Module`, `JavaImport` and `PyImport`; 0 for every other fact.
uint32_t position_key(const Spec& spec);

/// A reader that shares the walk of a file's import readers: fed every named node of the tree in
/// document pre-order, then asked once for the smells it found. (One walk costs a fifth of the
/// parse: the rules ride on the walk that the import facts need anyway.)
class SmellVisitor {
 public:
  virtual ~SmellVisitor() = default;
  /// One named node; `ancestors` runs from the root to the node's parent.
  virtual void visit(syntax::Node node, std::span<const syntax::Node> ancestors) = 0;
  /// The smells found, in the order the rules made them, once every node was visited.
  virtual std::vector<smells::Smell> finish() = 0;
  /// Appends the kind ids of the nodes `visit` acts on and returns true, or returns false when it
  /// may act on any node (what it appended then counts for nothing). A walk whose readers all
  /// name theirs calls none of them for the other nodes, though it still walks through them, and
  /// passes over the leaves of the other kinds: they are nearly half of a tree's named nodes.
  virtual bool acted_kinds(std::vector<TSSymbol>& /*out*/) const { return false; }
};

/// The kinds that a walk feeding readers that act on `own`, and `also` when given, hands to
/// them: `own` and those `also` names; nothing, meaning every kind, when `also` names none.
std::optional<syntax::KindSet> kinds_acted_on(std::vector<TSSymbol> own, const SmellVisitor* also);

/// The analysers that share the single parse besides the import readers. An empty slot adds
/// nothing; the readers of each language plug their entry point in here (analysers.cpp).
struct Analysers {
  /// The cross-service flows of a parsed file of a language that `flow_rider` leaves out; null
  /// when it found none. When set, C# files get theirs during the C# file summary's walk (see
  /// `csharp`) instead of a walk of their own.
  std::shared_ptr<const flows::Found> (*flows)(Lang lang, syntax::Node root,
                                               std::string_view text) = nullptr;
  /// The flow detector of a language whose detector rides the one walk that its smell rules and
  /// import reader share (the Java names walk for Java; a walk of its own would cost a fifth of
  /// the parse); null for the others.
  std::unique_ptr<flows::Rider> (*flow_rider)(Lang lang, syntax::Node root, std::string_view text) = nullptr;
  /// The C# file summary and its smells; with a non-null `flows`, also the file's flows (null
  /// when none), found during the same walk.
  CSharpSummary (*csharp)(syntax::Node root, std::string_view text,
                          std::shared_ptr<const flows::Found>* flows) = nullptr;
  /// The smell rules of a file of any parsed language but C#: the visitor that the walk of its
  /// import readers feeds; null for a language without rules.
  std::unique_ptr<SmellVisitor> (*smells)(Lang lang, syntax::Node root, std::string_view text) = nullptr;
};

/// The analysers of a scan.
const Analysers& default_analysers();

/// The parsers of one thread: at most one per language, created on first use, reused after.
class ParserPool {
 public:
  /// The parser of `lang`, created and given its grammar on first use.
  syntax::Parser& parser(Lang lang);
  /// Number of parsers held.
  size_t size() const { return parsers_.size(); }

 private:
  std::vector<std::pair<Lang, syntax::Parser>> parsers_;
};

/// The facts of one file and how its parse went.
struct FileFacts {
  std::vector<Spec> specs;   ///< empty when the text did not parse
  bool over_budget = false;  ///< the parse ran past its work budget (budget.hpp) and was given up
};

/// The facts of one file of language `lang`: a markup file is scanned as text, any other file is
/// parsed once with a parser of `pool`, under the work budget of its size, and every analyser
/// runs on that tree. A text that does not parse, or runs past its budget, gives an empty list.
/// Never fails; the same text and language always give the same result.
FileFacts file_facts(ParserPool& pool, std::string_view text, Lang lang,
                     const Analysers& analysers = default_analysers());

/// `file_facts(…).specs`.
std::vector<Spec> specs_of(ParserPool& pool, std::string_view text, Lang lang,
                           const Analysers& analysers = default_analysers());

/// Sorts smells by (line, column, rule), stably, then drops each smell whose line and rule equal
/// those of the smell kept just before it.
void sort_and_thin(std::vector<smells::Smell>& smells);

/// Prints "tiravelon: " and `message` on standard error and ends the program: for states that
/// the built-in grammars and the cache make impossible.
[[noreturn]] void fatal(std::string_view message);

}  // namespace tiravelon::code
