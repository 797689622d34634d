#include "platform/system.hpp"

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
