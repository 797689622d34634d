#pragma once
// Small operating-system services: processor count, physical memory, file names as UTF-8 and a monotonic clock
// (safe writing is in atomic_write.hpp). Native names are bytes on this platform; a Windows port
// would carry them as WTF-8 and keep these signatures.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace tiravelon::platform {

/// Number of logical processors this process may run on; 1 when it cannot be learned.
unsigned processor_count();

/// Bytes of physical memory of the machine; 0 when they cannot be learned.
uint64_t physical_memory();

/// While one lives, the memory the process frees goes back to the system at once rather than
/// after the allocator's delay, and when it goes the calling thread's heap gives back what it
/// still holds free: for freeing what a large task took, which a thread that then waits would
/// otherwise keep. Best effort; it slows every thread's frees while it lives, so not for small
/// tasks.
class PromptRelease {
 public:
  PromptRelease();
  ~PromptRelease();
  PromptRelease(const PromptRelease&) = delete;
  PromptRelease& operator=(const PromptRelease&) = delete;
};

/// Makes the memory pages of `[at, at + bytes)` present, on several threads, without writing to
/// them: for a large fresh buffer that one thread is about to fill, whose first touches would
/// otherwise fall on that thread a page at a time. Best effort: where the system cannot, the
/// pages come as they are touched.
void prefault(void* at, size_t bytes);

/// `prefault` of the places of `items` past its elements, up to `size` elements, when its
/// capacity holds them: called before the list grows to `size` on one thread.
template <class T>
void prefault_room(std::vector<T>& items, size_t size) {
  if (size > items.size() && size <= items.capacity()) {
    prefault(items.data() + items.size(), (size - items.size()) * sizeof(T));
  }
}

/// The user the process runs as (its effective user id).
uint32_t current_user();

/// The user id that owns the entry at `path` (links followed), or nothing when it cannot be
/// examined.
std::optional<uint32_t> owner_of(const std::filesystem::path& path);

/// A native name or path as UTF-8 text, each invalid sequence replaced by one U+FFFD.
std::string to_utf8(std::string_view native);
/// `to_utf8` of a path's native form.
std::string to_utf8(const std::filesystem::path& path);

/// A monotonic clock in whole milliseconds; tests may supply their own.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Milliseconds since a fixed, arbitrary instant; never decreases.
  virtual uint64_t now_ms() const = 0;
};

/// The process's monotonic clock (steady, unaffected by changes of the wall clock).
const Clock& monotonic_clock();

/// Whole milliseconds elapsed since the instant it was made.
class Stopwatch {
 public:
  /// Starts now on `clock`, which must outlive the stopwatch.
  explicit Stopwatch(const Clock& clock = monotonic_clock()) : clock_(&clock), start_(clock.now_ms()) {}
  /// Whole milliseconds since construction.
  uint64_t elapsed_ms() const { return clock_->now_ms() - start_; }

 private:
  const Clock* clock_;
  uint64_t start_;
};

}  // namespace tiravelon::platform
