#include "platform/system.hpp"

#include <malloc.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/parallel.hpp"
#include "core/unicode.hpp"

// The program's allocator, when it is linked in (the tests and the sanitizer builds keep the
// system's; see PromptRelease).
#if __has_include(<mimalloc.h>)
#include <mimalloc.h>
#pragma weak mi_collect
#pragma weak mi_option_get
#pragma weak mi_option_set
#define TIRAVELON_MIMALLOC 1
#endif

namespace tiravelon::platform {

namespace {

class SteadyClock final : public Clock {
 public:
  uint64_t now_ms() const override {
    auto d = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }
};

}  // namespace

void prefault(void* at, size_t bytes) {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  constexpr size_t PIECE = size_t{2} << 20;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(at) + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(at) + bytes) / page * page;
  if (to <= from) return;
  const size_t pieces = (to - from + PIECE - 1) / PIECE;
  parallel_for(pieces, [&](size_t k) {
    const uintptr_t start = from + k * PIECE;
    (void)::madvise(reinterpret_cast<void*>(start), std::min<uintptr_t>(PIECE, to - start), MADV_POPULATE_WRITE);
  }, std::clamp(processor_count(), 1u, 16u));
}

uint32_t current_user() { return static_cast<uint32_t>(::geteuid()); }

std::optional<uint32_t> owner_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint32_t>(st.st_uid);
}

unsigned processor_count() {
  // The processors this process may run on (a CPU set from taskset or a container counts), not
  // every processor of the machine.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int allowed = CPU_COUNT(&set);
    if (allowed > 0) return static_cast<unsigned>(allowed);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

uint64_t physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  const auto n = static_cast<uint64_t>(pages);
  const auto size = static_cast<uint64_t>(page);
  return n > UINT64_MAX / size ? UINT64_MAX : n * size;
}

// The program's allocator: its heaps are the calling thread's own and keep what the thread
// freed until the thread allocates again, which a thread waiting on others does not, and it
// gives freed pages back to the system only some milliseconds after they were freed.

namespace {

std::mutex PROMPT_MUTEX;
unsigned PROMPT_HOLDERS = 0;  // under PROMPT_MUTEX
long PROMPT_SAVED = 0;        // the allocator's delay before the first holder, under PROMPT_MUTEX

}  // namespace

PromptRelease::PromptRelease() {
#ifdef TIRAVELON_MIMALLOC
  if (!mi_option_get || !mi_option_set) return;
  std::lock_guard lock(PROMPT_MUTEX);
  if (PROMPT_HOLDERS++ == 0) {
    PROMPT_SAVED = mi_option_get(mi_option_decommit_delay);
    mi_option_set(mi_option_decommit_delay, 0);
  }
#endif
}

PromptRelease::~PromptRelease() {
#ifdef TIRAVELON_MIMALLOC
  if (mi_option_get && mi_option_set) {
    {
      std::lock_guard lock(PROMPT_MUTEX);
      if (--PROMPT_HOLDERS == 0) mi_option_set(mi_option_decommit_delay, PROMPT_SAVED);
    }
    if (mi_collect) {
      mi_collect(true);
      return;
    }
  }
#endif
  (void)::malloc_trim(0);
}

std::string to_utf8(std::string_view native) { return unicode::lossy(native); }

std::string to_utf8(const std::filesystem::path& path) { return unicode::lossy(path.native()); }

const Clock& monotonic_clock() {
  static const SteadyClock clock;
  return clock;
}

}  // namespace tiravelon::platform
