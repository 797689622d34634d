#include "discover/literals.hpp"

#include <hs/hs.h>

#include <atomic>
#include <cstdint>
#include <set>

namespace tiravelon::discover {

namespace {

// One scratch space per thread, grown by Hyperscan to fit each database it is used with and freed
// when the thread ends.
struct Scratch {
  hs_scratch_t* space = nullptr;
  ~Scratch() {
    if (space) hs_free_scratch(space);
  }
};

// Databases are told apart by a number never given twice (an address may be), so that the
// scratch is fitted to each only once per thread.
std::atomic<uint64_t> next_serial{1};

hs_scratch_t* scratch_for(const hs_database_t* db, uint64_t serial) {
  thread_local Scratch scratch;
  thread_local std::set<uint64_t> fitted;
  if (fitted.contains(serial)) return scratch.space;
  if (hs_alloc_scratch(db, &scratch.space) != HS_SUCCESS) return nullptr;
  fitted.insert(serial);
  return scratch.space;
}

struct Search {
  const std::vector<std::string>* words;
  const std::function<bool(size_t, size_t)>* found;
};

int on_match(unsigned int word, unsigned long long, unsigned long long to, unsigned int, void* context) {
  auto& search = *static_cast<Search*>(context);
  size_t end = static_cast<size_t>(to);
  return (*search.found)(word, end - (*search.words)[word].size()) ? 0 : 1;
}

}  // namespace

struct Literals::Database {
  hs_database_t* db = nullptr;
  uint64_t serial = next_serial++;
  ~Database() {
    if (db) hs_free_database(db);
  }
};

Literals::Literals(std::vector<std::string> words) : words_(std::move(words)), db_(std::make_unique<Database>()) {
  if (words_.empty()) return;
  std::vector<const char*> expressions;
  std::vector<size_t> lengths;
  std::vector<unsigned> ids;
  std::vector<unsigned> flags(words_.size(), 0);
  for (size_t i = 0; i < words_.size(); ++i) {
    expressions.push_back(words_[i].data());
    lengths.push_back(words_[i].size());
    ids.push_back(static_cast<unsigned>(i));
  }
  hs_compile_error_t* error = nullptr;
  hs_error_t rc = hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(),
                                       static_cast<unsigned>(words_.size()), HS_MODE_BLOCK, nullptr, &db_->db, &error);
  hs_free_compile_error(error);
  if (rc != HS_SUCCESS) db_->db = nullptr;  // the plain search serves then
}

Literals::~Literals() = default;

void Literals::each(std::string_view text, const std::function<bool(size_t, size_t)>& found) const {
  if (words_.empty()) return;
  hs_scratch_t* scratch = db_->db ? scratch_for(db_->db, db_->serial) : nullptr;
  if (scratch && text.size() <= UINT32_MAX) {
    Search search{&words_, &found};
    // An empty text still goes through the scan, so that empty data is not a special case.
    static constexpr char EMPTY[1] = {0};
    hs_error_t rc = hs_scan(db_->db, text.empty() ? EMPTY : text.data(), static_cast<unsigned>(text.size()), 0,
                            scratch, on_match, &search);
    if (rc == HS_SUCCESS || rc == HS_SCAN_TERMINATED) return;
  }
  // Texts beyond Hyperscan's 4 GiB block limit, or a database it refused: each word on its own.
  for (size_t w = 0; w < words_.size(); ++w) {
    for (size_t at = text.find(words_[w]); at != std::string_view::npos; at = text.find(words_[w], at + 1)) {
      if (!found(w, at)) return;
    }
  }
}

bool Literals::any(std::string_view text) const {
  bool seen = false;
  each(text, [&](size_t, size_t) {
    seen = true;
    return false;
  });
  return seen;
}

}  // namespace tiravelon::discover
