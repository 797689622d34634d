#include "discover/code/parse.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "core/hash.hpp"
#include "core/parallel.hpp"
#include "platform/large_stack_thread.hpp"
#include "platform/parallel.hpp"
#include "platform/system.hpp"

namespace tiravelon::code {

size_t ParseCache::size() const {
  std::lock_guard lock(mutex_);
  return map_.size();
}

SharedSpecs ParseCache::find(const ContentKey& key) const {
  std::lock_guard lock(mutex_);
  auto it = map_.find(key);
  return it == map_.end() ? nullptr : it->second.facts;
}

bool ParseCache::over_budget(const ContentKey& key) const {
  std::lock_guard lock(mutex_);
  auto it = map_.find(key);
  return it != map_.end() && it->second.over_budget;
}

void ParseCache::clear() {
  std::lock_guard lock(mutex_);
  map_.clear();
}

// Never destroyed: a process that ends right after its scan does not free every file's facts
// one by one on its way out.
ParseCache& process_cache() {
  static ParseCache* const CACHE = new ParseCache;
  return *CACHE;
}

std::vector<std::pair<size_t, Lang>> select_languages(std::span<const Input> inputs) {
  std::vector<std::optional<Lang>> of(inputs.size());
  parallel_chunks(inputs.size(), 1024, [&](size_t i) { of[i] = language_of(inputs[i].path); },
                  platform::default_parallelism());
  std::vector<std::pair<size_t, Lang>> langs;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (of[i]) langs.emplace_back(i, *of[i]);
  }
  return langs;
}

unsigned worker_count(unsigned processors) {
  return std::clamp(processors, 1u, 16u);
}

size_t parse_threads(size_t fresh, unsigned workers) {
  if (fresh == 0) return 0;
  return std::clamp<size_t>((fresh + 63) / 64, 1, std::max(workers, 1u));
}

std::vector<size_t> parse_order(std::span<const Input> inputs,
                                const std::vector<std::pair<size_t, Lang>>& entries) {
  // Largest first, equal sizes in list order: the order of a stable sort, from a total one.
  std::vector<std::pair<size_t, size_t>> keyed(entries.size());  // (size, position)
  for (size_t k = 0; k < keyed.size(); ++k) keyed[k] = {inputs[entries[k].first].text.size(), k};
  parallel_sort(keyed, [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  }, platform::default_parallelism());
  std::vector<size_t> order(keyed.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = keyed[k].second;
  return order;
}

namespace {

/// One parsed (or skipped) file of the fresh list.
struct Fresh {
  std::vector<Spec> specs;
  bool skipped = false;      ///< not parsed because the scan was cancelled
  bool over_budget = false;  ///< parse given up past its work budget
};

uint64_t millis_since(std::chrono::steady_clock::time_point t0) {
  auto elapsed = std::chrono::steady_clock::now() - t0;
  if (elapsed.count() < 0) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

/// The steps of one phase that touch the cache's insides.
struct ParsePhase {
  static std::vector<CacheEntry> lookup(ParseCache& cache, const std::vector<ContentKey>& keys) {
    std::vector<CacheEntry> hits(keys.size());
    std::lock_guard lock(cache.mutex_);
    if (cache.map_.empty()) return hits;
    for (size_t i = 0; i < keys.size(); ++i) {
      auto it = cache.map_.find(keys[i]);
      if (it != cache.map_.end()) hits[i] = it->second;
    }
    return hits;
  }

  // The scan's results, from the cache's hits and the fresh parses in order; `skipped` marks the
  // files that cancellation left unparsed.
  static std::vector<CacheEntry> results(std::vector<CacheEntry>& hits, std::vector<Fresh>& fresh,
                                         std::vector<bool>& skipped) {
    std::vector<CacheEntry> results;
    results.reserve(hits.size());
    skipped.assign(hits.size(), false);
    size_t f = 0;
    for (size_t i = 0; i < hits.size(); ++i) {
      if (hits[i].facts) {
        results.push_back(std::move(hits[i]));
        continue;
      }
      Fresh& parsed = fresh[f++];
      skipped[i] = parsed.skipped;
      results.push_back(CacheEntry{std::make_shared<const std::vector<Spec>>(std::move(parsed.specs)),
                                   parsed.over_budget});
    }
    return results;
  }

  // Builds the scan's results and makes them the cache's whole content. A file skipped by
  // cancellation is not stored under its key (its empty list would hide its facts from every
  // later scan); the entry an earlier scan left for that key is kept instead.
  static std::vector<CacheEntry> replace(ParseCache& cache, const std::vector<ContentKey>& keys,
                                         std::vector<CacheEntry>& hits, std::vector<Fresh>& fresh) {
    std::vector<bool> skipped;
    std::vector<CacheEntry> results = ParsePhase::results(hits, fresh, skipped);
    std::unordered_map<ContentKey, CacheEntry, ContentKeyHash> previous;
    {
      std::lock_guard lock(cache.mutex_);
      std::unordered_map<ContentKey, CacheEntry, ContentKeyHash> next;
      next.reserve(keys.size());
      for (size_t i = 0; i < keys.size(); ++i) {
        if (!skipped[i]) next.insert_or_assign(keys[i], results[i]);
      }
      for (size_t i = 0; i < keys.size(); ++i) {
        if (!skipped[i] || next.contains(keys[i])) continue;
        auto old = cache.map_.find(keys[i]);
        if (old != cache.map_.end()) next.emplace(keys[i], old->second);
      }
      previous = std::exchange(cache.map_, std::move(next));
    }
    // The previous map, and every entry this scan did not use, is released outside the lock.
    return results;
  }
};

namespace {

// Parses the fresh files on worker threads, each taking the next file of `parse_order` in turn;
// every result is kept at its file's position, so the results follow the fresh order.
std::vector<Fresh> parse_fresh(std::span<const Input> inputs,
                               const std::vector<std::pair<size_t, Lang>>& entries,
                               const Hooks& hooks, unsigned workers, uint64_t hits, uint64_t total,
                               const Analysers& analysers) {
  const std::vector<size_t> order = parse_order(inputs, entries);
  std::vector<Fresh> results(entries.size());
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> done{hits};
  std::atomic<bool> cancelled{false};
  std::atomic<bool> failed{false};
  {
    const size_t count = parse_threads(entries.size(), workers);
    std::vector<platform::LargeStackThread> threads;
    threads.reserve(count);
    for (size_t t = 0; t < count; ++t) {
      threads.emplace_back([&] {
        try {
          ParserPool pool;
          for (size_t at = next.fetch_add(1, std::memory_order_relaxed); at < order.size();
               at = next.fetch_add(1, std::memory_order_relaxed)) {
            const size_t k = order[at];
            const auto& [index, lang] = entries[k];
            // Once a test has answered true, the scan stays cancelled for every remaining file.
            if (cancelled.load(std::memory_order_relaxed) || (hooks.cancelled && hooks.cancelled())) {
              cancelled.store(true, std::memory_order_relaxed);
              results[k] = Fresh{{}, true, false};
              continue;
            }
            FileFacts facts = file_facts(pool, inputs[index].text, lang, analysers);
            results[k] = Fresh{std::move(facts.specs), false, facts.over_budget};
            uint64_t now = done.fetch_add(1, std::memory_order_relaxed) + 1;
            if (now % 32 == 0 && hooks.progress) hooks.progress(now, total);
          }
        } catch (...) {
          failed.store(true);
          next.store(order.size());
        }
      });
    }
  }  // every worker is joined here
  if (failed.load()) fatal("analyse des imports");
  return results;
}

}  // namespace

Parsed parse_phase(std::span<const Input> inputs, const Hooks& hooks, const ParseOptions& options) {
  Parsed parsed;
  parsed.langs = select_languages(inputs);
  auto t0 = std::chrono::steady_clock::now();
  ParseCache& cache = options.cache ? *options.cache : process_cache();
  const Analysers& analysers = options.analysers ? *options.analysers : default_analysers();
  const uint64_t total = parsed.langs.size();

  std::vector<ContentKey> keys(options.use_cache ? parsed.langs.size() : 0);
  parallel_chunks(keys.size(), 512, [&](size_t k) {
    const auto& [index, lang] = parsed.langs[k];
    const Input& in = inputs[index];
    keys[k] = ContentKey{lang, in.hash.empty() ? blake3_hex(in.text) : std::string(in.hash)};
  }, platform::default_parallelism());

  std::vector<CacheEntry> hits =
      options.use_cache ? ParsePhase::lookup(cache, keys) : std::vector<CacheEntry>(parsed.langs.size());
  std::vector<std::pair<size_t, Lang>> fresh_entries;
  for (size_t i = 0; i < hits.size(); ++i) {
    if (!hits[i].facts) fresh_entries.push_back(parsed.langs[i]);
  }

  std::vector<Fresh> fresh;
  if (!fresh_entries.empty()) {
    uint64_t hit_count = total - fresh_entries.size();
    if (hooks.progress) hooks.progress(hit_count, total);
    unsigned processors = options.processors ? options.processors : platform::processor_count();
    fresh = parse_fresh(inputs, fresh_entries, hooks, worker_count(processors), hit_count, total,
                        analysers);
  }

  std::vector<bool> skipped;
  std::vector<CacheEntry> entries = options.use_cache ? ParsePhase::replace(cache, keys, hits, fresh)
                                                      : ParsePhase::results(hits, fresh, skipped);
  parsed.facts.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].over_budget) parsed.over_budget.push_back(parsed.langs[i].first);
    parsed.facts.push_back(std::move(entries[i].facts));
  }

  if (std::getenv("TIRAVELON_TIMING")) {
    std::fprintf(stderr, "    analyse tree-sitter : %llu ms (%llu fichiers)\n",
                 static_cast<unsigned long long>(millis_since(t0)),
                 static_cast<unsigned long long>(total));
  }
  return parsed;
}

}  // namespace tiravelon::code
