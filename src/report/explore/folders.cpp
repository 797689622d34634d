/*
 * Joins a relative path to a base folder step by step, by its text alone and without asking the
 * disk.
 */
#include "report/explore/folders.hpp"

#include "core/text.hpp"

namespace tiravelon::explore::folders {

std::string repo_path(const Node& repo) {
  auto it = repo.attrs.find("path");
  if (it == repo.attrs.end() || !it->second.is_string()) return ".";
  return it->second.get<std::string>();
}

std::optional<std::filesystem::path> inside(const std::filesystem::path& base, std::string_view rel) {
  if (rel.starts_with('/') || rel.find('\0') != std::string_view::npos) return std::nullopt;
  std::filesystem::path out = base;
  for (std::string_view step : split(rel, '/')) {
    // "a/../b" is refused although it would end below `base`, while "a/./b//c" adds a/b/c.
    if (step == "..") return std::nullopt;
    if (step.empty() || step == ".") continue;
    out /= std::string(step);
  }
  return out;
}

}  // namespace tiravelon::explore::folders
