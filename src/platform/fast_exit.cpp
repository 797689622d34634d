#include "platform/fast_exit.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "platform/system.hpp"

namespace tiravelon::platform {

namespace {

// Below this much resident memory the system's own teardown is about as quick as starting the
// threads.
constexpr size_t WORTH = size_t{64} << 20;
// Mappings smaller than this are left to the system: the loader's and the libraries' own small
// blocks are among them.
constexpr size_t SMALLEST = size_t{1} << 20;
// Each thread hands back one piece at a time.
constexpr size_t PIECE = size_t{4} << 20;
constexpr unsigned HELPERS_MAX = 15;
constexpr size_t MAPS_MAX = size_t{4} << 20;
constexpr size_t PIECES_MAX = size_t{1} << 18;
constexpr size_t HELPER_STACK = size_t{64} << 10;

struct Piece {
  uintptr_t from, to;
};

// What the release reads once it has begun lives in a mapping of its own that it never
// releases: by then the heap may be gone, so nothing after the start allocates or frees.
struct Work {
  std::atomic<unsigned> slots{0};
  std::atomic<unsigned> started{0};
  std::atomic<bool> go{false};
  std::atomic<size_t> next{0};
  std::atomic<unsigned> finished{0};
  uintptr_t stacks[HELPERS_MAX] = {};
  size_t count = 0;
  Piece pieces[PIECES_MAX];
  char maps[MAPS_MAX];
};

thread_local char tls_marker;

void release_pieces(Work& w) {
  for (size_t i = w.next.fetch_add(1); i < w.count; i = w.next.fetch_add(1)) {
    (void)::madvise(reinterpret_cast<void*>(w.pieces[i].from), w.pieces[i].to - w.pieces[i].from, MADV_DONTNEED);
  }
}

void* helper(void* raw) {
  Work& w = *static_cast<Work*>(raw);
  char here = 0;
  w.stacks[w.slots.fetch_add(1)] = reinterpret_cast<uintptr_t>(&here);
  w.started.fetch_add(1, std::memory_order_release);
  while (!w.go.load(std::memory_order_acquire)) sched_yield();
  release_pieces(w);
  w.finished.fetch_add(1, std::memory_order_release);
  // A thread that ended would run its exit handlers over memory that may be gone: this one
  // waits for the process to end instead.
  for (;;) ::pause();
}

// Reads the whole of a small system file into `buf` (NUL-terminated); false when it cannot.
bool read_whole(const char* path, char* buf, size_t size) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t len = 0;
  for (;;) {
    if (len + 1 >= size) {
      ::close(fd);
      return false;
    }
    ssize_t got = ::read(fd, buf + len, size - 1 - len);
    if (got < 0) {
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    len += static_cast<size_t>(got);
  }
  ::close(fd);
  buf[len] = 0;
  return true;
}

uintptr_t hex(const char*& p) {
  uintptr_t v = 0;
  for (;; ++p) {
    char c = *p;
    if (c >= '0' && c <= '9') v = v * 16 + static_cast<uintptr_t>(c - '0');
    else if (c >= 'a' && c <= 'f') v = v * 16 + static_cast<uintptr_t>(c - 'a' + 10);
    else return v;
  }
}

const char* skip_field(const char* p) {
  while (*p && *p != ' ' && *p != '\n') ++p;
  while (*p == ' ') ++p;
  return p;
}

// Cuts every private, writable, anonymous mapping of `maps` that holds none of `keep` into
// pieces; false when they do not fit.
bool plan(Work& w, const uintptr_t* keep, size_t kept) {
  for (const char* p = w.maps; *p;) {
    // start-end perms offset device inode [path]
    uintptr_t from = hex(p);
    if (*p != '-') return false;
    ++p;
    uintptr_t to = hex(p);
    while (*p == ' ') ++p;
    const bool private_rw = p[0] == 'r' && p[1] == 'w' && p[3] == 'p';
    p = skip_field(p);  // perms
    p = skip_field(p);  // offset
    p = skip_field(p);  // device
    const bool no_inode = p[0] == '0' && (p[1] == ' ' || p[1] == '\n' || p[1] == 0);
    p = skip_field(p);  // inode
    const bool no_path = *p == '\n' || *p == 0;
    while (*p && *p != '\n') ++p;
    if (*p == '\n') ++p;

    if (!private_rw || !no_inode || !no_path || to - from < SMALLEST) continue;
    bool held = false;
    for (size_t k = 0; k < kept; ++k) held = held || (keep[k] >= from && keep[k] < to);
    if (held) continue;
    for (uintptr_t at = from; at < to; at += PIECE) {
      if (w.count == PIECES_MAX) return false;
      w.pieces[w.count++] = Piece{at, std::min(to, at + PIECE)};
    }
  }
  return true;
}

bool single_threaded(char* buf, size_t size) {
  if (!read_whole("/proc/self/status", buf, size)) return false;
  for (const char* p = buf; *p;) {
    if (std::strncmp(p, "Threads:", 8) == 0) {
      p += 8;
      while (*p == ' ' || *p == '\t') ++p;
      return p[0] == '1' && (p[1] == '\n' || p[1] == 0);
    }
    while (*p && *p != '\n') ++p;
    if (*p == '\n') ++p;
  }
  return false;
}

bool holds_much(char* buf, size_t size) {
  if (!read_whole("/proc/self/statm", buf, size)) return false;
  const char* p = skip_field(buf);
  uintptr_t resident = 0;
  for (; *p >= '0' && *p <= '9'; ++p) resident = resident * 10 + static_cast<uintptr_t>(*p - '0');
  return resident * static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE)) >= WORTH;
}

}  // namespace

void exit_releasing_memory(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  std::fflush(nullptr);

  char small[8192];
  if (!holds_much(small, sizeof small) || !single_threaded(small, sizeof small)) return;

  void* area = ::mmap(nullptr, sizeof(Work), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return;
  Work& w = *new (area) Work;

  // No signal handler may run once memory is being handed back; the threads inherit the mask.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, HELPER_STACK);
  const unsigned wanted = std::clamp(processor_count(), 1u, HELPERS_MAX + 1) - 1;
  unsigned helpers = 0;
  for (; helpers < wanted; ++helpers) {
    pthread_t thread;
    if (pthread_create(&thread, &attr, helper, &w) != 0) break;
    pthread_detach(thread);
  }
  pthread_attr_destroy(&attr);
  while (w.started.load(std::memory_order_acquire) < helpers) sched_yield();

  // Kept: the stacks of this thread and of the helpers, this thread's own thread-local block, and
  // the release's own mapping.
  uintptr_t keep[HELPERS_MAX + 3];
  size_t kept = 0;
  char here = 0;
  keep[kept++] = reinterpret_cast<uintptr_t>(&here);
  keep[kept++] = reinterpret_cast<uintptr_t>(&tls_marker);
  keep[kept++] = reinterpret_cast<uintptr_t>(area);
  for (unsigned i = 0; i < helpers; ++i) keep[kept++] = w.stacks[i];

  if (helpers == 0 || !read_whole("/proc/self/maps", w.maps, sizeof w.maps) || !plan(w, keep, kept)) {
    // Nothing was handed back: the helpers, if any, find no piece and wait for the end.
    w.count = 0;
    w.go.store(true, std::memory_order_release);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return;
  }
  w.go.store(true, std::memory_order_release);
  release_pieces(w);
  while (w.finished.load(std::memory_order_acquire) < helpers) sched_yield();
  ::_exit(code);
}

}  // namespace tiravelon::platform
