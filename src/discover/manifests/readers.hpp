#pragma once
// The readers of each manifest kind, chosen by `manifests::parse`; private to this folder.

#include <optional>
#include <string_view>

#include "discover/manifests/manifest.hpp"

namespace tiravelon::manifests {

// npm, Python, Go, Cargo, Swift package and XcodeGen readers. Python names come out as written;
// `parse` puts them in normal form.

/// A "package.json": its name and the entries of its four dependency sections.
Manifest npm(std::string_view text);
/// A "pyproject.toml": the project table and the Poetry table.
Manifest pyproject(std::string_view text);
/// A requirements file: one requirement a line.
Manifest requirements(std::string_view text);
/// A "setup.py": a project of its own, never read.
Manifest setup_py();
/// A "go.mod": the module path and its requirements.
Manifest go_mod(std::string_view text);
/// A "Cargo.toml": the package name and its dependency tables.
Manifest cargo(std::string_view text);
/// A "Package.swift": the package name, packages by URL and local packages by path.
Manifest swiftpm(std::string_view text);
/// A "project.yml": nothing unless it has a non-empty top-level name and a targets key.
std::optional<Manifest> xcodegen(std::string_view text);

/// The longest prefix of ASCII letters, digits, '.', '-' and '_'; nothing when it is empty.
std::optional<std::string_view> pep508_name(std::string_view text);

}  // namespace tiravelon::manifests

// Maven, Gradle and .NET readers. XML is read with the naive scan of text.hpp only.
namespace tiravelon::manifests {

/// A "pom.xml": the project coordinates and the dependencies of its dependency lists.
Manifest pom(std::string_view text);
/// A "build.gradle" or "build.gradle.kts": one quoted coordinate after a known configuration.
Manifest gradle(std::string_view text);
/// A ".csproj" or ".fsproj" named `file_name`: packages, project and assembly references, aliases.
Manifest dotnet_project(std::string_view file_name, std::string_view text);
/// A "packages.config": its packages only.
Manifest packages_config(std::string_view text);

}  // namespace tiravelon::manifests
