#pragma once
// The working state of one `extract_with` call that every resolution phase reads, and the one way
// a phase adds to the result.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "discover/code/input.hpp"
#include "discover/code/output.hpp"
#include "discover/code/parse.hpp"

namespace tiravelon::code {

class TsConfigs;

/// (repository index, path) to file index over every input, languages or not. Paths compare
/// exactly; of two inputs with one key, the later wins.
class PathIndex {
 public:
  explicit PathIndex(std::span<const Input> inputs);
  /// The file index of `path` in repository `repo`, or nothing.
  std::optional<size_t> find(uint64_t repo, std::string_view path) const;

 private:
  std::map<std::pair<uint64_t, std::string_view>, size_t> map_;
};

/// (repository index, folder) of each Python project marker among the inputs, sorted, once each.
std::set<std::pair<uint64_t, std::string_view>> python_roots(std::span<const Input> inputs);

/// Everything a resolution phase may read, and the `Output` it appends to. Each phase keeps its
/// own working state beside these (for instance a cache of the configuration files it read).
struct Context {
  Context(std::span<const Input> inputs, std::span<const Workspace> workspaces, const Parsed& parsed,
          Output& out);

  std::span<const Input> inputs;          ///< every input; a position is a file index
  std::span<const Workspace> workspaces;  ///< the workspace packages of the scan
  const Parsed& parsed;  ///< language list and fact lists, side by side
  PathIndex paths;       ///< every input by (repository index, path)
  std::set<std::pair<uint64_t, std::string_view>> python_roots;  ///< see `python_roots()`
  Output& out;           ///< the result being built
  /// The tsconfig and jsconfig memo of the JavaScript-family resolution, made on its first need.
  std::shared_ptr<TsConfigs> tsconfigs;

  /// Appends an import of `to` by `from` with its evidence at byte `offset` of the evidence file
  /// (`evidence_file`, else the importer). A self-import is never appended.
  void add_import(size_t from, size_t to, std::optional<std::string_view> rule, size_t offset,
                  std::optional<size_t> evidence_file = std::nullopt);
  /// Records a package or module name that file `file` imports.
  void add_external(size_t file, std::string name);
  /// Records a bare name that a specifier of repository `repo` failed to resolve.
  void add_imported_name(uint64_t repo, std::string name);
  /// Whether `folder` of repository `repo` holds a Python project marker.
  bool is_python_root(uint64_t repo, std::string_view folder) const {
    return python_roots.contains({repo, folder});
  }

 private:
  /// The line index of each evidence file, made on its first import.
  std::map<size_t, LineIndex> lines_;
};

/// The resolution phases of the driver, one slot per language. An empty slot resolves nothing;
/// each language's resolution plugs its entry point in here (resolvers.cpp).
struct Resolvers {
  /// A module specifier of a JavaScript-family or markup file.
  void (*module)(Context& ctx, size_t file, const Module& fact) = nullptr;
  /// A Python import.
  void (*python)(Context& ctx, size_t file, const PyImport& fact) = nullptr;
  /// The C# phase over the C# files (those whose fact list begins with a summary), in index order.
  void (*csharp)(Context& ctx, std::span<const size_t> files) = nullptr;
  /// The Java phase.
  void (*java)(Context& ctx) = nullptr;
  /// The Go phase: module paths from the "go.mod" inputs, then the imports of the Go files.
  void (*go)(Context& ctx) = nullptr;
};

/// The resolution phases of a scan.
const Resolvers& default_resolvers();

}  // namespace tiravelon::code
