#pragma once
// `parallel_for` on as many threads as the processors this process may run on, at most 16.

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/parallel.hpp"
#include "platform/system.hpp"

namespace tiravelon::platform {

/// The threads `parallel_for` starts: the processors the process may run on, at most 16.
inline unsigned default_parallelism() { return std::clamp(processor_count(), 1u, 16u); }

/// `tiravelon::parallel_for` over `count` indices on `default_parallelism()` threads.
template <class Body>
void parallel_for(size_t count, Body&& body) {
  tiravelon::parallel_for(count, std::forward<Body>(body), default_parallelism());
}

}  // namespace tiravelon::platform
