/*
 * Keeps one process-wide list of callback and memo pairs, added to as memos are constructed, and
 * runs every callback to forget them.
 */
#include "discover/memo.hpp"

#include <vector>

namespace tiravelon::discover {

namespace {

struct Enrolled {
  std::mutex mutex;
  std::vector<std::pair<void (*)(void*), void*>> memos;
};

// Never destroyed, like the memos themselves.
Enrolled& enrolled() {
  static Enrolled* const ALL = new Enrolled;
  return *ALL;
}

}  // namespace

void memo_detail::enrol(void (*forget)(void*), void* memo) {
  Enrolled& all = enrolled();
  std::lock_guard lock(all.mutex);
  all.memos.emplace_back(forget, memo);
}

void forget_memos() {
  std::vector<std::pair<void (*)(void*), void*>> memos;
  {
    Enrolled& all = enrolled();
    std::lock_guard lock(all.mutex);
    // Copied so that no callback runs under this lock, where one that enrolled a memo would
    // deadlock.
    memos = all.memos;
  }
  for (auto [forget, memo] : memos) forget(memo);
}

}  // namespace tiravelon::discover
