#include "platform/system.hpp"

#include <sched.h>

#include <thread>

#include "core/unicode.hpp"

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

std::string to_utf8(std::string_view native) { return unicode::lossy(native); }

std::string to_utf8(const std::filesystem::path& path) { return unicode::lossy(path.native()); }

const Clock& monotonic_clock() {
  static const SteadyClock clock;
  return clock;
}

}  // namespace tiravelon::platform
