#pragma once
// The condensed form of one C# file: what it declares (namespaces, top-level types, extension
// methods, handled messages), how it opens names (using directives), and every name occurrence
// that could denote a type or member declared elsewhere. C# has no file imports, so name
// resolution joins these summaries to link files. Also the two text helpers of project files.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discover/code/specs.hpp"
#include "discover/code/syntax.hpp"
#include "discover/smells/smell.hpp"

namespace tiravelon::csharp {

/// One namespace declaration, block or file-scoped. Its full dotted name is its own name after
/// that of the enclosing declaration and a '.', or its own name alone when there is no enclosing
/// one or that one's full name is empty. Only the own names are kept, so that declarations nested
/// however deep cost no more than their text.
struct NamespaceEntry {
  std::string name;     ///< its own dotted name, as written less white space
  int32_t parent = -1;  ///< the enclosing entry; -1 when none encloses it
  uint32_t start = 0;   ///< first byte of the declaration
  uint32_t end = 0;     ///< end of a block; the text's length for a file-scoped declaration
  friend bool operator==(const NamespaceEntry&, const NamespaceEntry&) = default;
};

/// A name declared in a namespace: the namespace entry (-1 for the global namespace) and the name.
using Declared = std::pair<int32_t, std::string>;

/// What a using directive does.
struct UsingKind {
  enum class Tag : uint8_t {
    namespace_,  ///< `using A.B;`: opens a namespace
    alias,       ///< `using X = A.B;`
    static_,     ///< `using static A.B;`
  };
  Tag tag = Tag::namespace_;
  std::string alias;   ///< the alias name; empty unless `tag` is `alias`
  std::string target;  ///< the dotted name opened or aliased, without "global::"
  friend bool operator==(const UsingKind&, const UsingKind&) = default;
};

/// One using directive.
struct Using {
  std::optional<uint32_t> scope;  ///< innermost enclosing namespace entry; none at file level
  UsingKind kind;
  bool global = false;            ///< `global using …`
  friend bool operator==(const Using&, const Using&) = default;
};

/// How a name occurs.
enum class RefKind : uint8_t {
  plain = 0,
  attribute = 1,  ///< the name of an attribute, as in `[Serializable]`
  member = 2,     ///< the accessed member of `a.B`, `a?.B` or `a.B<T>`
};

/// One name occurrence that may denote something declared in another file.
struct Ref {
  std::string name;
  std::string qualifier;  ///< dotted text in front of the name; empty for a simple name
  uint32_t offset = 0;    ///< first byte of the name
  bool receiver = false;  ///< the object of a member access: the `X` of `X.Y`
  RefKind kind = RefKind::plain;
  friend bool operator==(const Ref&, const Ref&) = default;
};

/// The summary of one C# file; owns its texts and outlives the syntax tree.
struct Summary {
  std::vector<NamespaceEntry> namespaces;
  std::vector<Using> usings;
  std::vector<Declared> types;       ///< top-level types
  std::vector<Declared> extensions;  ///< extension methods
  std::vector<Ref> refs;
  std::vector<std::pair<std::string, uint32_t>> handlers;  ///< (message type name, its offset)
  std::vector<smells::Smell> smells;                       ///< the file's C# smells
  friend bool operator==(const Summary&, const Summary&) = default;
};

/// Condenses the C# tree `root` of `text` in one iterative pass; the smell list stays empty.
/// Never fails: broken syntax yields whatever declarations the grammar recovered.
Summary summarize(code::syntax::Node root, std::string_view text);

/// The Include values of the `element` items of a project file's text, in text order, back
/// slashes made '/'. A "Using" item carrying an Alias or Static attribute is left out; so is an
/// item without a complete Include="…" value.
std::vector<std::string> includes(std::string_view text, std::string_view element);

/// `relative` joined to `folder` with '/': empty segments and "." of `relative` dropped, ".."
/// removing the last segment so far (nothing above the top); `folder`'s segments taken as they are.
std::string join(std::string_view folder, std::string_view relative);

}  // namespace tiravelon::csharp

namespace tiravelon::code {

/// The `CSharpSummary` fact of a parsed C# file: its summary, shared, and a copy of its smells.
/// With `flows`, the file's cross-service flows too (null when it has none). The smell rules and
/// the flow detector ride on the summary's own walk, fed every named node it meets (all but the
/// names inside using directives and namespace declarations), parents before children.
CSharpSummary csharp_summary(syntax::Node root, std::string_view text,
                             std::shared_ptr<const flows::Found>* flows = nullptr);

}  // namespace tiravelon::code
