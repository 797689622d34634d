#pragma once
// The system's temporary folder pointed at a scratch folder for the length of a test, so that
// the comparison folders a call makes there, and what it leaves behind, can be seen.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../support.hpp"

namespace tiravelon::explore::testing {

/// The files below `dir`, relative, in order; folders not listed. A folder removed meanwhile
/// (by a call running on another thread) gives what was seen of it.
inline std::vector<std::string> files_below(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) out.push_back(std::filesystem::relative(it->path(), dir, ec).generic_string());
  }
  std::ranges::sort(out);
  return out;
}

/// Points the system's temporary folder at a scratch folder for the length of a test.
struct TempScope {
  cli::testing::ScratchDir dir;
  std::string saved;
  bool had = false;
  TempScope() {
    if (const char* t = std::getenv("TMPDIR")) {
      saved = t;
      had = true;
    }
    ::setenv("TMPDIR", dir.path.c_str(), 1);
  }
  ~TempScope() {
    if (had) {
      ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  /// The comparison folders there now.
  std::vector<std::filesystem::path> comparisons() const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir.path, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().starts_with("tiravelon-diff-")) out.push_back(it->path());
    }
    return out;
  }
  /// How many files the comparison folders there hold now.
  size_t extracted() const {
    size_t n = 0;
    for (const auto& folder : comparisons()) n += files_below(folder).size();
    return n;
  }
  /// Whether no comparison folder is left there.
  bool clean() const { return comparisons().empty(); }
};

}  // namespace tiravelon::explore::testing
