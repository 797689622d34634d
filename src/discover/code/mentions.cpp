#include "discover/code/mentions.hpp"

#include <hs/hs.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace tiravelon::code {

namespace {

struct DatabaseDeleter {
  void operator()(hs_database_t* db) const { hs_free_database(db); }
};
using Database = std::unique_ptr<hs_database_t, DatabaseDeleter>;

// One scratch space per thread, grown by Hyperscan to fit each database it is used with and freed
// when the thread ends.
struct Scratch {
  hs_scratch_t* space = nullptr;
  ~Scratch() {
    if (space) hs_free_scratch(space);
  }
};

hs_scratch_t* scratch_for(const hs_database_t* db) {
  thread_local Scratch scratch;
  if (hs_alloc_scratch(db, &scratch.space) != HS_SUCCESS) return nullptr;
  return scratch.space;
}

// A literal database over `patterns`, pattern number = position; null when Hyperscan refuses it.
Database compile(const std::vector<std::string_view>& patterns) {
  std::vector<const char*> expressions;
  std::vector<size_t> lengths;
  std::vector<unsigned> ids;
  std::vector<unsigned> flags(patterns.size(), 0);
  for (size_t i = 0; i < patterns.size(); ++i) {
    expressions.push_back(patterns[i].data());
    lengths.push_back(patterns[i].size());
    ids.push_back(static_cast<unsigned>(i));
  }
  hs_database_t* db = nullptr;
  hs_compile_error_t* error = nullptr;
  hs_error_t rc = hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(),
                                       static_cast<unsigned>(patterns.size()), HS_MODE_BLOCK,
                                       nullptr, &db, &error);
  hs_free_compile_error(error);
  if (rc != HS_SUCCESS) return nullptr;
  return Database(db);
}

// What the match callback needs for one text.
struct Scan {
  const std::vector<std::string_view>* patterns;
  std::vector<std::vector<uint64_t>>* lists;
  std::string_view text;
  uint64_t id;
};

void record(std::vector<uint64_t>& list, uint64_t id) {
  if (list.empty() || (list.size() == 1 && list.front() != id)) list.push_back(id);
}

int on_match(unsigned int pattern, unsigned long long, unsigned long long to, unsigned int,
             void* context) {
  auto& scan = *static_cast<Scan*>(context);
  size_t end = static_cast<size_t>(to);
  size_t start = end - (*scan.patterns)[pattern].size();
  if (delimited(scan.text, start, end)) record((*scan.lists)[pattern], scan.id);
  return 0;
}

// The same search without the automaton, every occurrence of every pattern found one by one.
void scan_plainly(const std::vector<std::string_view>& patterns, std::string_view text, uint64_t id,
                  std::vector<std::vector<uint64_t>>& lists) {
  for (size_t p = 0; p < patterns.size(); ++p) {
    for (size_t at = text.find(patterns[p]); at != std::string_view::npos;
         at = text.find(patterns[p], at + 1)) {
      if (delimited(text, at, at + patterns[p].size())) record(lists[p], id);
    }
  }
}

}  // namespace

Mentions Mentions::find(std::span<const std::string_view> names,
                        std::span<const std::pair<uint64_t, std::string_view>> texts) {
  std::vector<std::string_view> patterns;
  for (std::string_view n : names) {
    if (!n.empty()) patterns.push_back(n);
  }
  std::sort(patterns.begin(), patterns.end());
  patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
  Mentions out;
  if (patterns.empty() || texts.empty()) return out;

  std::vector<std::vector<uint64_t>> lists(patterns.size());
  Database db = compile(patterns);
  hs_scratch_t* scratch = db ? scratch_for(db.get()) : nullptr;
  for (const auto& [id, text] : texts) {
    bool scanned = false;
    if (scratch && text.size() <= UINT32_MAX) {
      Scan scan{&patterns, &lists, text, id};
      // An empty text still goes through the scan, so that empty data is not a special case.
      static constexpr char EMPTY[1] = {0};
      const char* data = text.empty() ? EMPTY : text.data();
      scanned = hs_scan(db.get(), data, static_cast<unsigned>(text.size()), 0, scratch, on_match,
                        &scan) == HS_SUCCESS;
    }
    // Texts beyond Hyperscan's 4 GiB block limit, or a database it refused, take the plain search.
    if (!scanned) scan_plainly(patterns, text, id, lists);
  }
  for (size_t p = 0; p < patterns.size(); ++p) {
    if (!lists[p].empty()) out.by_name.emplace_hint(out.by_name.end(), patterns[p], std::move(lists[p]));
  }
  return out;
}

std::span<const uint64_t> Mentions::of(std::string_view name) const {
  auto it = by_name.find(name);
  if (it == by_name.end()) return {};
  return it->second;
}

bool Mentions::by_other_than(std::string_view name, uint64_t id) const {
  for (uint64_t other : of(name)) {
    if (other != id) return true;
  }
  return false;
}

}  // namespace tiravelon::code
