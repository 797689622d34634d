#pragma once
// What the fuzz targets share: libFuzzer's bytes as text, inputs that carry several parts, and
// the way a broken invariant stops the run so that libFuzzer keeps the input that broke it.
//
// Each target defines `one_input`; the entry point libFuzzer calls (timed.cpp) runs it and also
// stops the run on an input whose processor time grows faster than its size, so that
// super-linear shapes are kept as findings, not only crashes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace tiravelon::fuzz {

/// The target's work on one input; returns 0 (libFuzzer's convention for a kept input).
int one_input(const uint8_t* data, size_t size);

/// The input bytes as text (any bytes, not necessarily UTF-8).
inline std::string_view text_of(const uint8_t* data, size_t size) {
  return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

/// The text before the first NUL byte, and the rest after it (empty when there is no NUL).
inline std::pair<std::string_view, std::string_view> split_at_nul(std::string_view text) {
  size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return {text, {}};
  return {text.substr(0, nul), text.substr(nul + 1)};
}

/// Aborts with `what` on standard error unless `ok`.
inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

/// A folder of the target's own for files that a reader takes by path, made on first use in
/// memory-backed storage when there is some, and removed when the target ends.
inline const std::filesystem::path& scratch_dir() {
  struct Scratch {
    std::filesystem::path path;
    Scratch() {
      std::error_code ec;
      const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path();
      std::string name = (base / "tiravelon-fuzz-XXXXXX").string();
      check(::mkdtemp(name.data()) != nullptr, "no scratch folder");
      path = name;
    }
    ~Scratch() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Scratch SCRATCH;
  return SCRATCH.path;
}

}  // namespace tiravelon::fuzz
