#pragma once
// Names shared by the Swift package and XcodeGen readers.

#include <string>
#include <string_view>

namespace tiravelon::manifests {

/// The repository a package URL names: its last path segment without a final ".git", ASCII
/// letters lowered; credentials in the URL never take part. May be empty.
std::string repository_name(std::string_view url);

/// The Swift package manifest of a local package folder: "<folder>/Package.swift".
std::string package_manifest_path(std::string_view folder);

}  // namespace tiravelon::manifests
