#pragma once
// Helpers shared by the command-line tests: captured streams and a scratch folder.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "surface/cli/dispatch.hpp"

namespace tiravelon::cli::testing {

/// Standard output and standard error of one run, kept in temporary files.
struct Capture {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Capture() = default;
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  ~Capture() {
    std::fclose(out);
    std::fclose(err);
  }
  Streams streams() const { return {out, err}; }
  std::string out_text() const { return read(out); }
  std::string err_text() const { return read(err); }

  static std::string read(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    return text;
  }
};

/// A fresh empty folder, removed with everything in it at the end of the test.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tiravelon-cli-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

/// Compares `got` with the golden file `path`; with TIRAVELON_UPDATE_EXPECTED set, rewrites it first.
inline void expect_golden_file(const std::string& got, const std::filesystem::path& path) {
  if (std::getenv("TIRAVELON_UPDATE_EXPECTED")) std::ofstream(path, std::ios::binary) << got;
  EXPECT_EQ(got, slurp(path)) << path.filename().string()
                              << ": rerun with TIRAVELON_UPDATE_EXPECTED=1 to see the difference in git";
}

/// Runs the program with `args` (program name first) on `capture`.
inline int run_with(const Capture& capture, std::vector<std::string> args) {
  return run(args, capture.streams());
}

}  // namespace tiravelon::cli::testing
