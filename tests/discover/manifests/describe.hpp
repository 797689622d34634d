#pragma once
// Readable one-line forms of manifest entries, so a failing comparison shows what differs.

#include <string>
#include <vector>

#include <fmt/format.h>

#include "discover/manifests/manifest.hpp"

namespace manifest_tests {

/// "name spec scope line:column", with "-" for an absent spec.
inline std::string describe(const tiravelon::manifests::Dep& dep) {
  return fmt::format("{} {} {} {}:{}", dep.name, dep.spec ? "'" + *dep.spec + "'" : "-", dep.scope,
                     dep.line, dep.column);
}

inline std::vector<std::string> describe(const std::vector<tiravelon::manifests::Dep>& deps) {
  std::vector<std::string> out;
  for (const auto& dep : deps) out.push_back(describe(dep));
  return out;
}

using Lines = std::vector<std::string>;

}  // namespace manifest_tests
