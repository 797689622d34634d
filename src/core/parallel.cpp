#include "core/parallel.hpp"

#include <algorithm>
#include <chrono>
#include <deque>

namespace tiravelon {

namespace {

// The threads that help `parallel_for` callers. A caller leaves one ticket per helper it wants;
// an idle thread takes a ticket and runs the task until its indices are used up. The caller takes
// back the tickets nobody took once its own share is done, so a task is never entered after its
// caller has stopped waiting for it.
class Pool {
 public:
  void run(parallel_detail::Task& task, size_t helpers) {
    std::vector<std::thread> ended;
    {
      std::lock_guard lock(mutex_);
      ended.swap(ended_);
      if (!stopped_) {
        for (size_t i = 0; i < helpers; ++i) tickets_.push_back(&task);
        // Threads are added only while more tickets wait than threads are idle.
        while (idle_ < tickets_.size() && threads_.size() < MAX_THREADS) {
          try {
            threads_.emplace_back([this] { serve(); });
            ++idle_;  // counted idle from the start, so that it is not started twice
          } catch (const std::system_error&) {
            break;  // no more threads: the caller and those running do the work
          }
        }
        wake_.notify_all();
      }
    }
    task.run(task);
    {
      std::lock_guard lock(mutex_);
      std::erase(tickets_, &task);
    }
    {
      std::unique_lock lock(task.mutex);
      task.done.wait(lock, [&] { return task.helping == 0; });
    }
    for (std::thread& t : ended) t.join();
  }

  void stop() {
    std::vector<std::thread> threads, ended;
    bool all_idle = false;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      all_idle = idle_ == threads_.size();
      threads.swap(threads_);
      ended.swap(ended_);
      wake_.notify_all();
    }
    for (std::thread& t : ended) t.join();
    // Idle threads end at once. A thread still in a loop of some other thread (a server's
    // background work at its end) is not waited for: the process ends without it, as it would
    // have before; only the fast hand-back of memory, which needs no other thread, is then passed.
    for (std::thread& t : threads) {
      if (all_idle) {
        t.join();
      } else {
        t.detach();
      }
    }
  }

 private:
  // Room for two callers at once on every processor (a scan's stages beside its background
  // tasks), but no more: each thread keeps what its loops' bodies cache for it, such as compiled
  // patterns.
  const size_t MAX_THREADS = std::clamp(2 * std::thread::hardware_concurrency(), 2u, 64u);
  // A scan's loops mostly come milliseconds apart. An idle helper still holds the memory that
  // others freed back to it until it allocates again, so it does not wait long: kept 200 ms,
  // the helpers held the server 230 MiB above its usual size on a large tree between edits.
  static constexpr std::chrono::milliseconds IDLE_END{50};

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!wake_.wait_for(lock, IDLE_END, [&] { return stopped_ || !tickets_.empty(); })) {
        // Idle for a while: the thread ends, and with it what it kept (its share of the
        // allocator's memory among it); the next burst of loops starts threads again.
        auto self = std::find_if(threads_.begin(), threads_.end(),
                                 [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
        if (self != threads_.end()) {
          ended_.push_back(std::move(*self));
          threads_.erase(self);
        }
        --idle_;
        return;
      }
      if (stopped_) return;
      parallel_detail::Task* task = tickets_.front();
      tickets_.pop_front();
      --idle_;
      {
        // Entered while the pool's lock is held: the caller takes its tickets back under that
        // lock, then waits for every thread counted here.
        std::lock_guard entered(task->mutex);
        ++task->helping;
      }
      lock.unlock();
      task->run(*task);
      {
        std::lock_guard left(task->mutex);
        if (--task->helping == 0) task->done.notify_all();
      }
      lock.lock();
      ++idle_;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<parallel_detail::Task*> tickets_;
  std::vector<std::thread> threads_;
  std::vector<std::thread> ended_;  // ended for idleness, joined by the next caller
  size_t idle_ = 0;
  bool stopped_ = false;
};

// Never destroyed: a process may end while its threads wait for work.
Pool& pool() {
  static Pool* const POOL = new Pool;
  return *POOL;
}

}  // namespace

void parallel_detail::run_shared(Task& task, size_t helpers) { pool().run(task, helpers); }

void stop_parallel_pool() { pool().stop(); }

}  // namespace tiravelon
