// Project grouping of the scanned files and the two small text functions of the legacy toolkit.
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/legacy/legacy.hpp"

namespace tiravelon::legacy {

bool Projects::in_legacy(size_t file) const {
  const auto& project = project_of[file];
  return project && legacy.contains(*project);
}

Projects projects(std::span<const endpoints::Input> inputs) {
  // Directory to "not SDK-style"; the later of two project files in one directory decides.
  std::map<std::string_view, bool> dirs;
  for (const endpoints::Input& in : inputs) {
    if (!in.path.ends_with(".csproj")) continue;
    const bool sdk = in.text.find("Sdk=\"") != std::string_view::npos || in.text.find("<Sdk ") != std::string_view::npos;
    dirs.insert_or_assign(parent_dir(in.path), !sdk);
  }
  Projects out;
  out.project_of.resize(inputs.size());
  if (dirs.empty()) return out;
  // Most folders hold several files: the nearest project is looked for once per folder.
  std::unordered_set<std::string_view> marked;
  for (const auto& [dir, legacy] : dirs) marked.insert(dir);
  std::unordered_map<std::string_view, std::optional<std::string_view>> nearest;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string_view folder = parent_dir(inputs[i].path);
    auto [it, fresh] = nearest.try_emplace(folder);
    for (std::string_view dir = folder; fresh;) {
      if (marked.contains(dir)) {
        it->second = dir;
        break;
      }
      if (dir.empty()) break;
      dir = parent_dir(dir);
    }
    out.project_of[i] = it->second;
  }
  for (const auto& [dir, legacy] : dirs) {
    if (legacy) out.legacy.insert(dir);
  }
  return out;
}

std::string_view short_(std::string_view name) {
  name = unicode::trim(name);
  name = name.substr(0, name.find('<'));
  if (size_t dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
  return unicode::trim(name);
}

std::vector<std::string_view> param_names(std::string_view params) {
  constexpr std::string_view SPACE = " \t\r\n\f\v";
  std::vector<std::string_view> out;
  for (std::string_view piece : split(params, ',')) {
    piece = unicode::trim(piece.substr(0, piece.find('=')));
    if (size_t gap = piece.find_last_of(SPACE); gap != std::string_view::npos) piece.remove_prefix(gap + 1);
    piece = strip_prefixes(piece, "@");
    if (!piece.empty()) out.push_back(piece);
  }
  return out;
}

}  // namespace tiravelon::legacy
