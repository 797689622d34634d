/*
 * Hands the command line to the dispatcher and returns its exit code.
 */
#include "cli/dispatch.hpp"

int main(int argc, char** argv) { return tiravelon::cli::run(argc, argv); }
