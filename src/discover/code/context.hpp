#pragma once
// The working state of one `extract_with` call that every resolution phase reads, and the one way
// a phase adds to the result.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/parallel.hpp"
#include "core/text.hpp"
#include "discover/code/input.hpp"
#include "discover/code/output.hpp"
#include "discover/code/package_json.hpp"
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
  using Key = std::pair<uint64_t, std::string_view>;
  struct Hash {
    size_t operator()(const Key& k) const noexcept {
      return std::hash<std::string_view>{}(k.second) ^ (k.first * 0x9e3779b97f4a7c15ULL);
    }
  };
  // Resolution probes many candidate names per import, most of them absent: a hash lookup
  // costs one pass over the name where a sorted map compares it against a score of others.
  std::unordered_map<Key, size_t, Hash> map_;
};

/// (repository index, folder) of each Python project marker among the inputs, sorted, once each.
std::set<std::pair<uint64_t, std::string_view>> python_roots(std::span<const Input> inputs);

/// The line and character column of byte offsets of one text, as `LineIndex::chars` gives them,
/// reading the text only as far as the furthest offset asked: imports sit mostly near the top of
/// a file, and a whole-text index would read (and decode) large files to their end for nothing.
class Positions {
 public:
  /// Positions in `text`, which must outlive this object.
  explicit Positions(std::string_view text) : text_(text) {}
  /// (line, column) of byte `offset` (at most the text's size), both 1-based, the column counting
  /// characters from the line's start.
  std::pair<uint32_t, uint32_t> chars(size_t offset);

 private:
  std::string_view text_;
  std::vector<size_t> starts_{0};  ///< every line start up to `scanned_`
  size_t scanned_ = 0;             ///< the bytes before it are searched for line feeds
  // Where the last column count stopped, so that offsets along one long line (a minified file)
  // are counted once: `cursor_count_` characters from the line start `cursor_line_` to the
  // character start `cursor_pos_`.
  size_t cursor_line_ = SIZE_MAX, cursor_pos_ = 0, cursor_count_ = 0;
};

/// The lookup tables of a resolution that the inputs and workspaces alone give, so that a caller
/// may make them while the parse runs; they borrow the inputs' paths.
struct Indexes {
  Indexes(std::span<const Input> inputs, std::span<const Workspace> workspaces);
  /// The tables that need only the paths, without the workspaces' manifests: those come with
  /// `read_workspaces`, once the workspaces are known.
  explicit Indexes(std::span<const Input> inputs);
  /// Reads the "package.json" of each of `workspaces` (on several threads) into `manifests`.
  void read_workspaces(std::span<const Input> inputs, std::span<const Workspace> workspaces);
  PathIndex paths;
  std::set<std::pair<uint64_t, std::string_view>> python_roots;
  /// The "package.json" of each workspace by file index, read once (every bare specifier naming
  /// the workspace would read it again); none where it does not read.
  std::map<size_t, std::optional<PackageJson>> manifests;
};

/// Everything a resolution phase may read, and the `Output` it appends to. Each phase keeps its
/// own working state beside these (for instance a cache of the configuration files it read).
struct Context {
 private:
  /// The indexes a context made; null when it borrows them.
  std::unique_ptr<const Indexes> owned_;
  const Indexes& indexes_;

 public:
  /// `threads`: how many threads `each` may run on. `indexes`: those of `inputs` and
  /// `workspaces`, made beforehand and outliving the context; null: the context makes them.
  Context(std::span<const Input> inputs, std::span<const Workspace> workspaces, const Parsed& parsed,
          Output& out, unsigned threads = 1, const Indexes* indexes = nullptr);
  /// A view of `base` (which outlives it) that appends to `out` instead and runs `each` on one
  /// thread.
  Context(const Context& base, Output& out);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  std::span<const Input> inputs;          ///< every input; a position is a file index
  std::span<const Workspace> workspaces;  ///< the workspace packages of the scan
  const Parsed& parsed;  ///< language list and fact lists, side by side
  const PathIndex& paths;  ///< every input by (repository index, path)
  const std::set<std::pair<uint64_t, std::string_view>>& python_roots;  ///< see `python_roots()`
  Output& out;           ///< the result being built
  /// The tsconfig and jsconfig memo of the JavaScript-family resolution, made on its first need.
  std::shared_ptr<TsConfigs> tsconfigs;
  unsigned threads = 1;  ///< see the constructor
  /// Whether the phases that work over the whole scan may reuse what the last resolution that
  /// said so found from the same inputs, and keep theirs for the next (see `Options::reuse`).
  bool reuse = false;

  /// Appends an import of `to` by `from` with its evidence at byte `offset` of the evidence file
  /// (`evidence_file`, else the importer). A self-import is never appended.
  void add_import(size_t from, size_t to, std::optional<std::string_view> rule, size_t offset,
                  std::optional<size_t> evidence_file = std::nullopt);
  /// Records a package or module name that file `file` imports.
  void add_external(size_t file, std::string name);
  /// Records a bare name that a specifier of repository `repo` failed to resolve.
  void add_imported_name(uint64_t repo, std::string name);
  /// The "package.json" (file index `file`) of a workspace of the scan, as read; null when it
  /// does not read or is no workspace's.
  const PackageJson* package_json(size_t file) const;
  /// Whether `folder` of repository `repo` holds a Python project marker.
  bool is_python_root(uint64_t repo, std::string_view folder) const {
    return python_roots.contains({repo, folder});
  }

  /// Calls `body(view, i)` for every `i` below `count`: on one thread `body(*this, i)` in turn;
  /// on several, `view` is a view of this context appending to an output of its own, and those
  /// outputs are joined into `out` in the order of `i`. So `body` may only read what the items
  /// share, and the result never depends on the number of threads.
  template <class Body>
  void each(size_t count, Body&& body);

 private:
  /// The threads `each` runs `count` items on: one per 64 items, at most `threads`, at least one
  /// (threads are not worth starting for a few files).
  size_t threads_for(size_t count) const { return std::clamp<size_t>(count / 64, 1, threads); }
  /// A fresh tsconfig memo for one worker of `each` (a memo is a cache: whichever worker fills
  /// it, the answers are the same).
  static std::shared_ptr<TsConfigs> fresh_memo();

  /// The positions in each evidence file, made on its first import.
  std::map<size_t, Positions> lines_;
};

/// Appends what each of `parts` found, in turn, after what `into` holds, as if one context had
/// found it all in that order.
void join(Output& into, std::span<Output> parts);

template <class Body>
void Context::each(size_t count, Body&& body) {
  const size_t workers = threads_for(count);
  if (workers == 1) {
    for (size_t i = 0; i < count; ++i) body(*this, i);
    return;
  }
  // Runs of consecutive items, a few dozen per worker so that the load evens out, each run into
  // an output of its own kept at the run's index; a worker takes the next run in turn.
  const size_t run = std::max<size_t>(1, count / (workers * 32));
  std::vector<Output> parts((count + run - 1) / run);
  std::atomic<size_t> next{0};
  tiravelon::parallel_for(
      workers,
      [&](size_t) {
        std::shared_ptr<TsConfigs> memo = fresh_memo();
        for (size_t r = next.fetch_add(1, std::memory_order_relaxed); r < parts.size();
             r = next.fetch_add(1, std::memory_order_relaxed)) {
          Context view(*this, parts[r]);
          view.tsconfigs = memo;
          for (size_t i = r * run; i < std::min(count, (r + 1) * run); ++i) body(view, i);
        }
      },
      static_cast<unsigned>(workers));
  join(out, parts);
}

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
