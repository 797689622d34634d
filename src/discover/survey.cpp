/*
 * Gathers folders into one map keyed by relative path, first from the repositories found below the
 * target, then from the target's own top-level listing. The second pass only adds paths the first
 * left out, so the counts and marks already made survive. The map's key order sorts the result
 * unless it has to be cut.
 */
#include "discover/survey.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/repos.hpp"

namespace tiravelon::discover {

namespace {

// Top-level folders that hold dependencies or build output rather than code of the target.
constexpr std::string_view SKIPPED[] = {"bin",    "obj",    "venv",        "dist",         "build",
                                        "target", "vendor", "__pycache__", "node_modules", "bower_components"};

constexpr size_t MAX_AREAS = 400;

}  // namespace

Result<std::vector<Area>> survey(const std::filesystem::path& target, const platform::FileSystem& fs,
                                 const std::function<bool()>& stop) {
  std::error_code ec;
  std::filesystem::path root = std::filesystem::canonical(target, ec);
  if (ec) {
    return std::unexpected(
        Error(ec.message()).context(fmt::format("dossier introuvable : {}", unicode::lossy(target.native()))));
  }

  const std::vector<Repo> repos = find_repos(root, "", {}, fs, stop);
  // The search returns a plain list that cannot say it was cut short, so `stop` is asked again
  // before the list is used.
  if (stop && stop()) return std::unexpected(Error::cancelled());
  std::map<std::string, Area> areas;
  for (const Repo& r : repos) {
    if (r.path.empty() || !r.git) continue;
    std::string prefix;
    for (std::string_view segment : split(r.path, '/')) {
      if (!prefix.empty()) prefix += '/';
      prefix += segment;
      auto [it, fresh] = areas.try_emplace(prefix, Area{prefix, false, 0});
      // Repositories "a/b" and "a/c" give "a" a count of 2 and themselves 1 each.
      ++it->second.repos;
    }
    // The loop has just made this entry; parent folders stay unmarked unless they are repositories
    // too.
    areas[r.path].repo = true;
  }

  auto listing = fs.list(root, false);
  if (!listing) return std::unexpected(listing.error());
  for (const platform::DirEntry& e : *listing) {
    if (e.kind != platform::EntryKind::directory) continue;
    std::string name = unicode::lossy(e.name);
    if (name.starts_with('.')) continue;
    if (std::find(std::begin(SKIPPED), std::end(SKIPPED), name) != std::end(SKIPPED)) continue;
    areas.try_emplace(name, Area{name, false, 0});
  }

  std::vector<Area> out;
  out.reserve(areas.size());
  for (auto& [rel, area] : areas) out.push_back(std::move(area));
  if (out.size() > MAX_AREAS) {
    auto depth = [](const Area& a) { return std::count(a.rel.begin(), a.rel.end(), '/'); };
    std::stable_sort(out.begin(), out.end(), [&](const Area& a, const Area& b) {
      auto da = depth(a), db = depth(b);
      return da != db ? da < db : a.rel < b.rel;
    });
    // With 390 top-level folders and 30 one level down, the first 10 of those by path stay.
    out.resize(MAX_AREAS);
    std::stable_sort(out.begin(), out.end(), [](const Area& a, const Area& b) { return a.rel < b.rel; });
  }
  return out;
}

}  // namespace tiravelon::discover
