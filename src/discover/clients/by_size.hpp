#pragma once
// Per-file work on every processor, the large files handed out first: one file can take a
// thousand times as long as the median one, and when it comes last in the list one thread is
// left alone with it while the others wait.

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "discover/endpoints/endpoints.hpp"
#include "platform/parallel.hpp"

namespace tiravelon::clients {

/// Texts from this size on are handed out first.
inline constexpr size_t LARGE_TEXT = 64 * 1024;  // bytes

/// The indexes of `inputs`: those of large texts first, the largest first, then the others in
/// index order (ties in index order too).
inline std::vector<size_t> size_order(std::span<const endpoints::Input> inputs) {
  std::vector<size_t> large, rest;
  for (size_t i = 0; i < inputs.size(); ++i) (inputs[i].text.size() >= LARGE_TEXT ? large : rest).push_back(i);
  std::stable_sort(large.begin(), large.end(),
                   [&](size_t a, size_t b) { return inputs[a].text.size() > inputs[b].text.size(); });
  large.insert(large.end(), rest.begin(), rest.end());
  return large;
}

/// Calls `body(i)` for every index `i` of `order` on every processor, handed out in that order.
/// Each call keeps what it makes at its own index, so nothing depends on the order.
template <class Body>
void parallel_in(const std::vector<size_t>& order, Body&& body) {
  platform::parallel_for(order.size(), [&](size_t k) { body(order[k]); });
}

/// `parallel_in` the `size_order` of `inputs`.
template <class Body>
void parallel_by_size(std::span<const endpoints::Input> inputs, Body&& body) {
  parallel_in(size_order(inputs), std::forward<Body>(body));
}

}  // namespace tiravelon::clients
