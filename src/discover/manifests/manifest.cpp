// Choice of the reader by file name, and the finishing steps common to every reader.

#include <algorithm>
#include <array>
#include <utility>

#include "discover/code/paths.hpp"
#include "discover/manifests/manifest.hpp"
#include "discover/manifests/readers.hpp"
#include "discover/manifests/userinfo.hpp"

namespace tiravelon::manifests {
namespace {

using Reader = std::optional<Manifest> (*)(std::string_view name, std::string_view text);

template <Manifest (*F)(std::string_view)>
std::optional<Manifest> text_reader(std::string_view, std::string_view text) {
  return F(text);
}

std::optional<Manifest> setup_reader(std::string_view, std::string_view) { return setup_py(); }
std::optional<Manifest> xcodegen_reader(std::string_view, std::string_view text) {
  return xcodegen(text);
}
std::optional<Manifest> dotnet_reader(std::string_view name, std::string_view text) {
  return dotnet_project(name, text);
}

/// Exact lower-cased file names; the first row that matches chooses the reader.
constexpr std::array<std::pair<std::string_view, Reader>, 12> BY_NAME = {{
    {"go.mod", text_reader<go_mod>},
    {"pom.xml", text_reader<pom>},
    {"build.gradle", text_reader<gradle>},
    {"build.gradle.kts", text_reader<gradle>},
    {"package.json", text_reader<npm>},
    {"package.swift", text_reader<swiftpm>},
    {"project.yml", xcodegen_reader},
    {"project.yaml", xcodegen_reader},
    {"pyproject.toml", text_reader<pyproject>},
    {"setup.py", setup_reader},
    {"cargo.toml", text_reader<cargo>},
    {"packages.config", text_reader<packages_config>},
}};

Reader reader_for(std::string_view lower) {
  for (const auto& [name, reader] : BY_NAME) {
    if (name == lower) return reader;
  }
  if (lower.ends_with(".csproj") || lower.ends_with(".fsproj")) return dotnet_reader;
  if (lower.starts_with("requirements") && (lower.ends_with(".txt") || lower.ends_with(".in"))) {
    return text_reader<requirements>;
  }
  return nullptr;
}

/// Python package names are compared in their normal form; a name that normalises to nothing
/// names no package.
void normalise_python(Manifest& manifest) {
  // Manifest names fold ASCII capitals only; import keys fold all of Unicode (code::pep503).
  if (manifest.name) *manifest.name = code::pep503(*manifest.name, false);
  for (Dep& dep : manifest.deps) dep.name = code::pep503(dep.name, false);
  std::erase_if(manifest.deps, [](const Dep& dep) { return dep.name.empty(); });
}

/// Credentials written into a URL never reach a record.
void drop_userinfo(std::vector<Dep>& deps) {
  for (Dep& dep : deps) {
    if (dep.spec && dep.spec->find("://") != std::string::npos) {
      dep.spec = without_userinfo(*dep.spec);
    }
  }
}

}  // namespace

namespace {

Reader reader_of(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return reader_for(lower);
}

}  // namespace

bool is_manifest_name(std::string_view name) { return reader_of(name) != nullptr; }

std::optional<Manifest> parse(std::string_view name, std::string_view text) {
  const Reader reader = reader_of(name);
  if (reader == nullptr) return std::nullopt;
  std::optional<Manifest> manifest = reader(name, text);
  if (!manifest) return std::nullopt;
  if (manifest->ecosystem == "pypi") normalise_python(*manifest);
  drop_userinfo(manifest->deps);
  drop_userinfo(manifest->references);
  drop_userinfo(manifest->assemblies);
  return manifest;
}

}  // namespace tiravelon::manifests
