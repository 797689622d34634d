#include "surface/cli/dispatch.hpp"
#include "core/parallel.hpp"
#include "platform/fast_exit.hpp"

int main(int argc, char** argv) {
  const int code = tiravelon::cli::run(argc, argv);
  // A command that read a large tree holds much memory: handed back on every processor, it is
  // gone sooner than the system alone frees it. That needs every other thread gone: the idle
  // helpers of the parallel loops end first.
  tiravelon::stop_parallel_pool();
  tiravelon::platform::exit_releasing_memory(code);
  return code;
}
