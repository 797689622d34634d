#pragma once
// Runs the infrastructure stage on small in-memory source and unit lists.
#include <string>
#include <vector>

#include "discover/infra/infra.hpp"
#include "discover/services/images.hpp"

namespace tiravelon::infra::testing {

inline services::UnitInfo unit(std::string repo_name, std::string dir, uint64_t repo = 0, bool dockerfile = false,
                               std::vector<std::string> projects = {}) {
  return services::UnitInfo{.dir = dir,
                            .id = "unit:" + repo_name + ":" + (dir.empty() ? "." : dir),
                            .projects = std::move(projects),
                            .repo = repo,
                            .dockerfile = dockerfile};
}

/// The context after the stage ran, with the image index filled from the sources first.
inline Ctx run(const std::vector<services::Source>& sources, const std::vector<services::UnitInfo>& units) {
  Ctx ctx;
  ctx.sources = sources;
  ctx.units = units;
  services::ImageIndex index;
  services::fill_image_index(index, sources, services::Units(units));
  extract(ctx, index);
  return ctx;
}

/// The string array attribute `key` of `link`, empty when missing.
inline std::vector<std::string> strings(const Link& link, const std::string& key) {
  std::vector<std::string> out;
  auto it = link.attrs.find(key);
  if (it == link.attrs.end()) return out;
  for (const auto& v : it->second) out.push_back(v.get<std::string>());
  return out;
}

}  // namespace tiravelon::infra::testing
