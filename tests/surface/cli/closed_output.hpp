#pragma once
// Standard outputs that cannot be written: a pipe whose reader has gone, a full device, and a
// stream that is not open for writing (as standard output is when the shell closed it).

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "surface/cli/dispatch.hpp"

namespace tiravelon::cli::testing {

struct Closer {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using Output = std::unique_ptr<std::FILE, Closer>;

/// The writing end of a pipe whose reader is closed. Writes fail as they do for `tiravelon … |
/// head` once `head` has gone: SIGPIPE is ignored, as the program's start-up does.
inline Output reader_gone() {
  start_up();
  int fds[2];
  if (::pipe(fds) != 0) return nullptr;
  ::close(fds[0]);
  return Output(::fdopen(fds[1], "w"));
}

/// A device on which every write fails for want of space.
inline Output full_device() { return Output(std::fopen("/dev/full", "w")); }

/// A stream open for reading only: every write fails, as on a closed descriptor.
inline Output not_writable() { return Output(std::fopen("/dev/null", "r")); }

}  // namespace tiravelon::cli::testing
