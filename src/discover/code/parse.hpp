#pragma once
// The parse phase: every source file of a scan gets its fact list, while each distinct
// (language, content) pair is parsed at most once per process. A process-wide cache keyed by
// language and content hash keeps the previous scan's lists; only files that miss it are parsed,
// on up to sixteen worker threads that live for the length of the phase. The workers have large
// stacks (platform/large_stack_thread.hpp): the syntax-tree runtime releases its parse stack by
// recursion, as deep as a hostile text makes it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "discover/code/input.hpp"
#include "discover/code/lang.hpp"
#include "discover/code/specs.hpp"

namespace tiravelon::code {

/// An immutable fact list shared by the cache and any number of scans.
using SharedSpecs = std::shared_ptr<const std::vector<Spec>>;

/// (language, content hash): files with equal keys have equal facts. A parse given up past its
/// work budget is no exception: the budget counts work, not time, so the same text runs out of it
/// at the same point on every run.
struct ContentKey {
  Lang lang = Lang::typescript;  ///< the file's language
  std::string hash;              ///< the input's content hash, else the BLAKE3 hex of its text
  friend bool operator==(const ContentKey&, const ContentKey&) = default;
};

/// Hash of a `ContentKey` for the cache's map.
struct ContentKeyHash {
  size_t operator()(const ContentKey& k) const {
    return std::hash<std::string>()(k.hash) * 31 + static_cast<size_t>(k.lang);
  }
};

/// What the cache keeps of one (language, content) pair.
struct CacheEntry {
  SharedSpecs facts;         ///< never null
  bool over_budget = false;  ///< the parse ran past its work budget, so `facts` is empty
};

/// Fact lists by content key behind one lock, never held while parsing. After each scan it holds
/// exactly that scan's entries (a file skipped by cancellation keeps the entry it had).
class ParseCache {
 public:
  /// Number of entries.
  size_t size() const;
  /// The facts of `key`, or null.
  SharedSpecs find(const ContentKey& key) const;
  /// Whether the entry of `key` is of a parse given up past its budget (false when none).
  bool over_budget(const ContentKey& key) const;
  /// Drops every entry.
  void clear();

 private:
  friend struct ParsePhase;
  mutable std::mutex mutex_;
  std::unordered_map<ContentKey, CacheEntry, ContentKeyHash> map_;
};

/// The cache of the process, created empty on first use.
ParseCache& process_cache();

/// How a parse phase runs; the defaults are those of a scan.
struct ParseOptions {
  unsigned processors = 0;              ///< 0: as the operating system reports (1 when unknown)
  ParseCache* cache = nullptr;          ///< null: the process cache
  const Analysers* analysers = nullptr; ///< null: `default_analysers()`
  /// false: the cache is neither read nor changed, for a scan whose process keeps nothing after it
  bool use_cache = true;
};

/// The result of a parse phase: the language list and one fact list per entry of it.
struct Parsed {
  std::vector<std::pair<size_t, Lang>> langs;  ///< (file index, language), ascending file index
  std::vector<SharedSpecs> facts;              ///< one per `langs` entry, never null
  /// The file indexes whose parse ran past its work budget (their fact lists are empty), found
  /// in the cache or parsed now alike; ascending.
  std::vector<size_t> over_budget;
};

/// (file index, language) of every input that has a source language, in input order.
std::vector<std::pair<size_t, Lang>> select_languages(std::span<const Input> inputs);

/// The number of workers for `processors` (0 counted as 1): never more than 16.
unsigned worker_count(unsigned processors);

/// The number of threads that parse `fresh` files with `workers` workers: one per 64 files begun,
/// at most `workers`, at least one (a thread with its large stack is not worth fewer files).
size_t parse_threads(size_t fresh, unsigned workers);

/// The order in which the parse threads take `entries` (positions into it): the largest texts
/// first, ties in entry order. Each thread takes the next position in turn, so the longest
/// parses start early and no thread is left alone with a long file at the end.
std::vector<size_t> parse_order(std::span<const Input> inputs,
                                const std::vector<std::pair<size_t, Lang>>& entries);

/// Runs the parse phase over `inputs`: cache lookup, parsing of what missed on worker threads
/// with large stacks (progress once before, then at every multiple of 32 files done;
/// cancellation tested before each file and latched), cache replacement, and the timing line
/// when TIRAVELON_TIMING is set.
Parsed parse_phase(std::span<const Input> inputs, const Hooks& hooks, const ParseOptions& options = {});

}  // namespace tiravelon::code
