#pragma once
// Package manifests of every ecosystem, read as plain text: no build tool, package manager or
// network is involved, and versions are kept exactly as written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tiravelon::manifests {

/// One dependency or reference, with where the manifest declares it.
struct Dep {
  std::string name;                 ///< package name, coordinate, path or assembly name
  std::optional<std::string> spec;  ///< version requirement as written; hint path for assemblies
  std::string_view scope = "prod";  ///< "prod", "dev", "peer", "optional", "build", "provided", …
  uint32_t line = 1;                ///< 1-based
  uint32_t column = 1;              ///< 1-based, in characters

  friend bool operator==(const Dep&, const Dep&) = default;
};

/// One parsed manifest.
struct Manifest {
  std::vector<Dep> deps;         ///< external package dependencies, in reading order
  std::vector<Dep> references;   ///< local projects referred to by path
  std::vector<std::string> aliases;  ///< further names the project is published under
  std::vector<Dep> assemblies;   ///< compiled .NET assemblies; `spec` holds the hint path
  std::optional<std::string> name;
  std::string_view ecosystem;    ///< "npm", "pypi", "maven", "nuget", "go", "cargo", "swiftpm", "xcodegen"
  bool is_project = true;        ///< declares a project of its own in its folder

  friend bool operator==(const Manifest&, const Manifest&) = default;
};

/// Reads `text` as the manifest its file `name` (last path segment) says it is; nothing for a
/// file that is no manifest. Never fails.
std::optional<Manifest> parse(std::string_view name, std::string_view text);
/// Whether `parse` reads files named `name` at all.
bool is_manifest_name(std::string_view name);

}  // namespace tiravelon::manifests
