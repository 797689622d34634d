/*
 * Turns a folder path into UTF-8 text for the user, either its last component or the whole path.
 */
#include "surface/app/folders.hpp"

#include <string_view>

#include "platform/system.hpp"

namespace tiravelon::app {

std::string display_name(const std::filesystem::path& path) {
  // "a/b/" has an empty file name; its last component is still "b".
  std::filesystem::path p = path;
  while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
  if (p.has_filename() && p.filename() != "." && p.filename() != "..") return platform::to_utf8(p.filename());
  return platform::to_utf8(path);
}

std::string plain(const std::filesystem::path& path) {
  std::string text = platform::to_utf8(path);
  constexpr std::string_view VERBATIM = "\\\\?\\";
  // "\\?\C:\work" becomes "C:\work", but "\\?\UNC\host\share" stays whole: cutting it would leave
  // "UNC\host\share", which reads as a relative path.
  if (text.starts_with(VERBATIM) && !std::string_view(text).substr(VERBATIM.size()).starts_with("UNC\\")) {
    return text.substr(VERBATIM.size());
  }
  return text;
}

}  // namespace tiravelon::app
