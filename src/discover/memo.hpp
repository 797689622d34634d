#pragma once
// What a rescan reuses of the steps after the parse. The local server and the tool server rescan
// their folder after every edit; most of what a step made the last time was made from inputs the
// edit did not touch. A step digests exactly what it reads into a key and keeps its last result
// under that key: the same key gives the same result back, so the rescan's map is the one a cold
// scan makes, byte for byte. A step keeps and reuses only in a scan that keeps its map for a
// rescan (`ScanState::keep`); `forget_rescans` forgets every step's result.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/hash.hpp"

namespace tiravelon::discover {

/// The digest of a list of fields: each goes in with its length before it, so that no two lists
/// of fields give one key. The fields are mostly a few bytes each, and a key often has thousands:
/// they are gathered into runs of tens of kilobytes before they are hashed, which gives the same
/// digest in less than half the time of hashing each on its own.
class KeyBuilder {
 public:
  KeyBuilder& field(std::string_view text) {
    number_raw(text.size());
    put(text);
    return *this;
  }
  KeyBuilder& number(uint64_t n) {
    number_raw(sizeof n);
    number_raw(n);
    return *this;
  }
  std::string finish() const {
    Blake3 h = h_;
    h.update(pending_);
    return h.hex();
  }

 private:
  static constexpr size_t RUN = 64 * 1024;
  void number_raw(uint64_t n) { put(std::string_view(reinterpret_cast<const char*>(&n), sizeof n)); }
  void put(std::string_view bytes) {
    if (pending_.size() + bytes.size() > RUN) {
      h_.update(pending_);
      pending_.clear();
      if (bytes.size() >= RUN) {
        h_.update(bytes);
        return;
      }
    }
    pending_.append(bytes);
  }
  Blake3 h_;
  std::string pending_;
};

namespace memo_detail {
/// Calls `forget` of every memo when the process forgets its rescans.
void enrol(void (*forget)(void*), void* memo);
}  // namespace memo_detail

/// The last result of one step and the key of what it was made from. Thread-safe. Made once per
/// step as a function-local static that is never destroyed.
template <class T>
class Memo {
 public:
  Memo() { memo_detail::enrol([](void* self) { static_cast<Memo*>(self)->forget(); }, this); }
  Memo(const Memo&) = delete;
  Memo& operator=(const Memo&) = delete;

  /// The result kept under `key`, or null.
  std::shared_ptr<const T> find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return key_ == key ? value_ : nullptr;
  }
  /// Keeps `value` as the result made from `key`, in place of the last one.
  void keep(std::string key, std::shared_ptr<const T> value) {
    std::shared_ptr<const T> dropped;
    std::lock_guard lock(mutex_);
    key_ = std::move(key);
    dropped = std::exchange(value_, std::move(value));
  }
  void forget() {
    std::shared_ptr<const T> dropped;
    std::lock_guard lock(mutex_);
    key_.clear();
    dropped = std::move(value_);
  }

 private:
  mutable std::mutex mutex_;
  std::string key_;
  std::shared_ptr<const T> value_;
};

/// The results of the parts a step splits its work into (one per file, say), each under the key
/// of what it was made from, kept for the parts of the last scan only: a scan finds what it can,
/// makes the rest, and hands `replace` exactly the entries it used, so that what is kept stays
/// one scan's worth over a day of edits. Thread-safe. Made once per step as a function-local
/// static that is never destroyed.
template <class T>
class MemoTable {
 public:
  using Entries = std::unordered_map<std::string, std::shared_ptr<const T>>;

  MemoTable() { memo_detail::enrol([](void* self) { static_cast<MemoTable*>(self)->forget(); }, this); }
  MemoTable(const MemoTable&) = delete;
  MemoTable& operator=(const MemoTable&) = delete;

  /// The result kept under `key`, or null.
  std::shared_ptr<const T> find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
  }
  /// Keeps `next` in place of every entry kept so far.
  void replace(Entries next) {
    {
      std::lock_guard lock(mutex_);
      std::swap(entries_, next);
    }
    // The entries of the scan before are freed here, after the lock.
  }
  void forget() { replace({}); }

 private:
  mutable std::mutex mutex_;
  Entries entries_;
};

/// The entries that keep `values[k]` under `keys[k]`, for `MemoTable::replace`; of two equal keys
/// the later wins.
template <class T>
typename MemoTable<T>::Entries entries_of(std::vector<std::string> keys, const std::vector<std::shared_ptr<const T>>& values) {
  typename MemoTable<T>::Entries out;
  out.reserve(keys.size());
  for (size_t k = 0; k < keys.size() && k < values.size(); ++k) out.insert_or_assign(std::move(keys[k]), values[k]);
  return out;
}

/// Every step's memo, forgotten (see `forget_rescans`).
void forget_memos();

}  // namespace tiravelon::discover
