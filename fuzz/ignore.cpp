// Ignore files in Git's syntax and the wildcard matcher under them. The input is a flag byte
// (bit 0: the path is a folder; bit 1: '/' is special to the bare matcher), the text of the
// ignore file, a NUL byte and the path to test. The path is cut into the form the walker gives:
// '/'-separated, relative, without empty components.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "input.hpp"
#include "platform/ignore.hpp"

namespace {

std::string walker_path(std::string_view raw) {
  std::string path;
  size_t start = 0;
  while (start <= raw.size()) {
    size_t slash = raw.find_first_of(std::string_view("/\0", 2), start);
    if (slash == std::string_view::npos) slash = raw.size();
    if (slash > start) {
      if (!path.empty()) path += '/';
      path += raw.substr(start, slash - start);
    }
    start = slash + 1;
  }
  return path;
}

}  // namespace

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  using namespace tiravelon::platform;
  if (size == 0) return 0;
  const bool is_dir = (data[0] & 1) != 0;
  const bool pathname = (data[0] & 2) != 0;
  const auto [text, raw_path] = tiravelon::fuzz::split_at_nul(tiravelon::fuzz::text_of(data + 1, size - 1));
  const std::string path = walker_path(raw_path);
  // The walker opens folders by their whole path, which the system keeps under 4096 bytes.
  if (path.empty() || path.size() >= 4096) return 0;

  const IgnoreFile file = IgnoreFile::parse(text);
  (void)file.match(path, is_dir);
  (void)wildmatch(text, path, pathname);
  return 0;
}
