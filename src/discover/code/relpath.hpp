#pragma once
// Repository-relative paths as import resolution builds them: folders, joining, and folding of
// relative references that may not climb above the repository's top folder.

#include <optional>
#include <string>
#include <string_view>

#include "core/text.hpp"
#include "discover/normalize.hpp"

namespace tiravelon::code {

/// The part of `path` before its last '/'; empty when it has none.
inline std::string_view folder_of(std::string_view path) { return parent_dir(path); }

/// `path` joined to `folder` with one '/'; `path` alone when the folder is empty.
inline std::string join(std::string_view folder, std::string_view path) {
  std::string out;
  out.reserve(folder.size() + 1 + path.size());
  if (!folder.empty()) {
    out += folder;
    out += '/';
  }
  out += path;
  return out;
}

/// See `discover::normalize`.
inline std::optional<std::string> normalize(std::string_view base, std::string_view reference) {
  return discover::normalize(base, reference);
}

}  // namespace tiravelon::code
