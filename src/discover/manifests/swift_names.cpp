#include "discover/manifests/swift_names.hpp"

#include "discover/manifests/userinfo.hpp"

namespace tiravelon::manifests {

std::string repository_name(std::string_view url) {
  // Without its userinfo a URL of a bare host ("https://token@host") cannot name the repository
  // after the token.
  const std::string clean = without_userinfo(url);
  std::string_view rest = clean;
  while (rest.ends_with('/')) rest.remove_suffix(1);
  if (size_t slash = rest.rfind('/'); slash != std::string_view::npos) rest.remove_prefix(slash + 1);
  if (rest.ends_with(".git")) rest.remove_suffix(4);
  std::string name(rest);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

std::string package_manifest_path(std::string_view folder) {
  while (folder.ends_with('/')) folder.remove_suffix(1);
  std::string path(folder);
  path += "/Package.swift";
  return path;
}

}  // namespace tiravelon::manifests
