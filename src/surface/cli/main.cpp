#include "surface/cli/dispatch.hpp"
#include "platform/fast_exit.hpp"

int main(int argc, char** argv) {
  const int code = tiravelon::cli::run(argc, argv);
  // A command that read a large tree holds much memory: handed back on every processor, it is
  // gone sooner than the system alone frees it.
  tiravelon::platform::exit_releasing_memory(code);
  return code;
}
