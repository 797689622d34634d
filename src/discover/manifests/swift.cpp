// "Package.swift", never evaluated: two fixed patterns matched over a copy of the text whose
// comments are blanked, byte offsets unchanged.

#include <string>
#include <tuple>
#include <utility>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "discover/manifests/readers.hpp"
#include "discover/manifests/swift_names.hpp"

namespace tiravelon::manifests {
namespace {

/// A copy of `text` with every line and block comment overwritten by spaces (line feeds kept);
/// comment markers inside string literals are text.
std::string blank_swift_comments(std::string_view text) {
  std::string out(text);
  bool in_string = false;
  size_t i = 0;
  while (i < out.size()) {
    const char c = out[i];
    if (in_string) {
      if (c == '\\') {
        i += 2;
        continue;
      }
      if (c == '"') in_string = false;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = true;
      ++i;
    } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
      while (i < out.size() && out[i] != '\n') out[i++] = ' ';
    } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
      size_t close = out.find("*/", i + 2);
      size_t end = close == std::string::npos ? out.size() : close + 2;
      for (; i < end; ++i) {
        if (out[i] != '\n') out[i] = ' ';
      }
    } else {
      ++i;
    }
  }
  return out;
}

const Regex& name_pattern() {
  static const Regex NAME(R"re(Package\s*\(\s*name\s*:\s*"([^"]+)")re");
  return NAME;
}

const Regex& package_pattern() {
  static const Regex PACKAGE(
      R"re(\.package\s*\((?:\s*name\s*:\s*"[^"]*"\s*,)?\s*(path|url)\s*:\s*"([^"]+)"(?:\s*,\s*(?:from|exact|branch|revision)\s*:\s*"([^"]+)")?)re");
  return PACKAGE;
}

}  // namespace

Manifest swiftpm(std::string_view text) {
  Manifest manifest;
  manifest.ecosystem = "swiftpm";
  manifest.is_project = true;
  const std::string blanked = blank_swift_comments(text);
  const LineIndex lines(text);

  if (auto match = name_pattern().find(blanked)) manifest.name = std::string(match->group(1));

  for (const Match& match : package_pattern().find_all(blanked)) {
    Dep dep;
    dep.scope = "prod";
    // Positions count the characters of the file as written, comments included.
    std::tie(dep.line, dep.column) = lines.chars(match.span(2).first);
    if (match.group(1) == "path") {
      dep.name = package_manifest_path(match.group(2));
      manifest.references.push_back(std::move(dep));
      continue;
    }
    dep.name = repository_name(match.group(2));
    if (dep.name.empty()) continue;
    if (match.has(3)) dep.spec = std::string(match.group(3));
    manifest.deps.push_back(std::move(dep));
  }
  return manifest;
}

}  // namespace tiravelon::manifests
