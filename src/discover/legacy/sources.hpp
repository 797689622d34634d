#pragma once
// What the legacy extractors share for one call: the comment-blanked C# sources they read, and a
// bound on the bytes that their repeated passes may search. Private to the legacy extractors.

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discover/legacy/legacy.hpp"

namespace tiravelon::legacy {

/// The C# sources of a scan, comment-blanked: the inputs whose path ends with ".cs" (exact case),
/// that belong to a project (a legacy one when `legacy_only`) and are not test-like.
class CsharpSources {
 public:
  CsharpSources(std::span<const endpoints::Input> inputs, const Projects& projects, bool legacy_only);

  /// The sources in input order.
  std::span<const Source> list() const { return list_; }
  /// The blanked text of input `file`, which must be one of the sources.
  std::string_view text_of(size_t file) const { return list_[index_.at(file)].text; }
  /// The text of `d`'s body.
  std::string_view body(const TypeDecl& d) const { return text_of(d.file).substr(d.start, d.end - d.start); }
  /// The total length of the sources.
  size_t bytes() const { return bytes_; }

 private:
  std::vector<std::string> blanked_;
  std::vector<Source> list_;
  std::map<size_t, size_t> index_;
  size_t bytes_ = 0;
};

/// A bound on the bytes that passes over bodies and arguments may search in one call. Only
/// hostile shapes reach it (bodies nested thousands deep, each searched in full); past it the
/// passes find nothing more.
class Budget {
 public:
  /// A budget proportionate to `bytes` of text.
  explicit Budget(size_t bytes) : left_(16 * bytes + (size_t{1} << 20)) {}
  /// Takes `n` bytes; false once the budget has run out, then and for every later call.
  bool take(size_t n) {
    if (n > left_) {
      left_ = 0;
      return false;
    }
    left_ -= n;
    return true;
  }
  /// The bytes still left.
  size_t left() const { return left_; }

 private:
  size_t left_;
};

}  // namespace tiravelon::legacy
