#pragma once
// Runs one function over the indices of a list on several threads. The caller keeps each result
// at its own index, so what comes out does not depend on how many threads ran or in what order
// they took the indices.

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <iterator>
#include <mutex>
#include <span>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tiravelon {

namespace parallel_detail {

/// One call of `parallel_for` that threads of the process's pool may help with. `run` takes
/// indices until none are left; `helping` counts the pool threads inside it.
struct Task {
  void (*run)(Task&) = nullptr;
  std::mutex mutex;
  std::condition_variable done;
  size_t helping = 0;
};

/// Runs `task` on the calling thread and on up to `helpers` threads of the pool, then waits for
/// the pool threads that joined in. The caller never waits for a thread to become free: with
/// every pool thread busy elsewhere, it runs the whole task alone.
void run_shared(Task& task, size_t helpers);

}  // namespace parallel_detail

/// Ends the pool's threads, waiting for them when none is busy (a busy one is left to end with
/// the process); later calls run on their caller alone. For the end of a process, which hands its
/// memory back faster with no other thread left.
void stop_parallel_pool();

/// Calls `body(i)` once for every `i` below `count`, on up to `threads` threads (the caller's own
/// among them), each taking the next index in turn. Returns once every call has returned; when a
/// call throws, the remaining indices are skipped and the first exception is rethrown here. The
/// other threads come from a pool kept for the whole process: a scan makes dozens of such calls,
/// and starting and joining fresh threads for each cost about a millisecond a call.
template <class Body>
void parallel_for(size_t count, Body&& body, unsigned threads) {
  if (count == 0) return;
  size_t workers = std::min<size_t>(std::max(threads, 1u), count);
  if (workers == 1) {
    for (size_t i = 0; i < count; ++i) body(i);
    return;
  }
  struct Call : parallel_detail::Task {
    std::remove_reference_t<Body>* body = nullptr;
    size_t count = 0;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex error_mutex;
  };
  Call call;
  call.body = &body;
  call.count = count;
  call.run = [](parallel_detail::Task& task) {
    Call& c = static_cast<Call&>(task);
    try {
      for (size_t i = c.next.fetch_add(1, std::memory_order_relaxed);
           i < c.count && !c.failed.load(std::memory_order_relaxed); i = c.next.fetch_add(1, std::memory_order_relaxed)) {
        (*c.body)(i);
      }
    } catch (...) {
      std::lock_guard lock(c.error_mutex);
      if (!c.error) c.error = std::current_exception();
      c.failed.store(true);
    }
  };
  parallel_detail::run_shared(call, workers - 1);
  if (call.error) std::rethrow_exception(call.error);
}

/// Calls `body(i)` once for every `i` below `count`, handing the indices to `parallel_for` in
/// chunks of `chunk` consecutive ones, for bodies too cheap to be worth a task each; fewer than
/// four chunks stay on the calling thread.
template <class Body>
void parallel_chunks(size_t count, size_t chunk, Body&& body, unsigned threads) {
  const size_t chunks = (count + chunk - 1) / chunk;
  parallel_for(chunks, [&](size_t c) {
    for (size_t i = c * chunk; i < std::min(count, (c + 1) * chunk); ++i) body(i);
  }, chunks < 4 ? 1 : threads);
}

/// Appends a copy of every element of `from` to `to`, the copies made on several threads into
/// places made first: copying a map's record is a score of allocations, and a rescan copies tens
/// of thousands of kept records.
template <class T>
void append_copies(std::vector<T>& to, const std::vector<T>& from, unsigned threads) {
  const size_t first = to.size();
  to.resize(first + from.size());
  parallel_chunks(from.size(), 1024, [&](size_t i) { to[first + i] = from[i]; }, threads);
}

/// The indices below `count` for which `keep(i)` holds, in ascending order: tested on several
/// threads, in runs of 4,096, for a cheap test over a long list that few indices pass (the edges
/// of a map of a certain kind).
template <class Keep>
std::vector<size_t> parallel_filter(size_t count, Keep&& keep, unsigned threads) {
  constexpr size_t RUN = 4096;
  std::vector<std::vector<size_t>> found((count + RUN - 1) / RUN);
  parallel_chunks(found.size(), 1, [&](size_t r) {
    for (size_t i = r * RUN; i < std::min(count, (r + 1) * RUN); ++i) {
      if (keep(i)) found[r].push_back(i);
    }
  }, threads);
  std::vector<size_t> out;
  for (const std::vector<size_t>& run : found) out.insert(out.end(), run.begin(), run.end());
  return out;
}

/// Calls `body(list, i)` once for every index `i` below `sizes[list]` of every list, handing
/// slices of `slice` consecutive indices of any of the lists to one `parallel_for`: the lists are
/// worked on together, with one start of the threads. Fewer than four slices stay on the calling
/// thread.
template <class Body>
void parallel_slices(std::span<const size_t> sizes, size_t slice, Body&& body, unsigned threads) {
  std::vector<std::pair<size_t, size_t>> slices;  // (list, first index)
  for (size_t list = 0; list < sizes.size(); ++list) {
    for (size_t first = 0; first < sizes[list]; first += slice) slices.emplace_back(list, first);
  }
  parallel_for(slices.size(), [&](size_t k) {
    const auto [list, first] = slices[k];
    for (size_t i = first; i < std::min(sizes[list], first + slice); ++i) body(list, i);
  }, slices.size() < 4 ? 1 : threads);
}

/// The same for a fixed number of lists.
template <size_t N, class Body>
void parallel_slices(const std::array<size_t, N>& sizes, size_t slice, Body&& body, unsigned threads) {
  parallel_slices(std::span<const size_t>(sizes), slice, std::forward<Body>(body), threads);
}

/// Lists shorter than this are sorted on the calling thread alone by `parallel_sort`.
inline constexpr size_t PARALLEL_SORT_MIN = 8192;

/// Sorts `v` by `less`, a strict total order (no two elements equivalent), so that there is one
/// sorted result whatever the thread count. A long list is cut into one slice per thread, the
/// slices are sorted at once, then merged pairwise.
template <class T, class Less>
void parallel_sort(std::vector<T>& v, Less less, unsigned threads) {
  const size_t count = v.size();
  if (count < PARALLEL_SORT_MIN || threads < 2) {
    std::sort(v.begin(), v.end(), less);
    return;
  }
  const size_t slice = (count + threads - 1) / threads;
  const size_t slices = (count + slice - 1) / slice;
  const auto at = [&](size_t k) { return static_cast<std::ptrdiff_t>(std::min(count, k * slice)); };
  parallel_for(slices, [&](size_t k) { std::sort(v.begin() + at(k), v.begin() + at(k + 1), less); }, threads);
  std::vector<T> merged(count);
  for (size_t width = 1; width < slices; width *= 2) {
    const size_t pairs = (slices + 2 * width - 1) / (2 * width);
    parallel_for(pairs, [&](size_t p) {
      const size_t first = p * 2 * width;
      const auto lo = at(first), mid = at(first + width), hi = at(first + 2 * width);
      auto from = [&](std::ptrdiff_t i) { return std::make_move_iterator(v.begin() + i); };
      std::merge(from(lo), from(mid), from(mid), from(hi), merged.begin() + lo, less);
    }, threads);
    v.swap(merged);
  }
}

}  // namespace tiravelon
