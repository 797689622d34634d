#pragma once
// Readable one-line forms of manifest entries, so a failing comparison shows what differs.

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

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

/// A dependency record, for comparing with what a reader gives.
inline tiravelon::manifests::Dep dep(std::string name, std::optional<std::string> spec, std::string_view scope,
                                     uint32_t line, uint32_t column) {
  return tiravelon::manifests::Dep{std::move(name), std::move(spec), scope, line, column};
}

/// The manifest `parse` gives for a file named `name`, failing the test when there is none.
inline tiravelon::manifests::Manifest read(std::string_view name, std::string_view text) {
  auto manifest = tiravelon::manifests::parse(name, text);
  EXPECT_TRUE(manifest.has_value()) << name;
  return manifest.value_or(tiravelon::manifests::Manifest{});
}

}  // namespace manifest_tests
