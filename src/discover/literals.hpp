#pragma once
// Many literal words searched together in one pass over a text: the cheap test that decides
// whether a text is worth a closer look, and the places where patterns anchored at those words
// can start.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tiravelon::discover {

/// A fixed list of non-empty literal words (exact bytes, letter case included), compiled once.
class Literals {
 public:
  explicit Literals(std::vector<std::string> words);
  ~Literals();
  Literals(const Literals&) = delete;
  Literals& operator=(const Literals&) = delete;

  /// Calls `found(word index, start)` for every occurrence of every word in `text`, overlapping
  /// ones included, in no set order; `found` returns false to stop the search.
  void each(std::string_view text, const std::function<bool(size_t, size_t)>& found) const;
  /// Whether some word occurs in `text`.
  bool any(std::string_view text) const;
  /// The words, in the order given.
  const std::vector<std::string>& words() const { return words_; }

 private:
  std::vector<std::string> words_;
  struct Database;
  std::unique_ptr<Database> db_;
};

}  // namespace tiravelon::discover
