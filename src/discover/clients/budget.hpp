#pragma once
// The work one file may cost the argument scans of the client finders. Private to the area.

#include <cstddef>

namespace tiravelon::clients {

/// Bytes that the argument scans of one text may walk in all: many times its length. In text
/// whose brackets never close every scan runs to its end, and a file of such calls would cost its
/// length squared; past the budget, the calls left are not read.
class ScanBudget {
 public:
  explicit ScanBudget(size_t text_size) : left_(64 * text_size + 64 * 1024) {}
  /// Spends the `bytes` a scan walked; false once nothing is left.
  bool spend(size_t bytes) {
    if (bytes >= left_) {
      left_ = 0;
      return false;
    }
    left_ -= bytes;
    return true;
  }
  bool spent() const { return left_ == 0; }

 private:
  size_t left_;
};

}  // namespace tiravelon::clients
