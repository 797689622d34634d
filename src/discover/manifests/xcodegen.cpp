// XcodeGen project files, read line by line rather than parsed: two top-level keys and
// the entries of the top-level packages section.

#include <tuple>
#include <utility>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/manifests/lines.hpp"
#include "discover/manifests/readers.hpp"
#include "discover/manifests/swift_names.hpp"
#include "discover/yaml/yaml.hpp"

namespace tiravelon::manifests {
namespace {

/// The value of a "path:" or "url:" entry line: cut before " #", trimmed, unquoted.
std::string_view entry_value(std::string_view rest) {
  if (size_t comment = rest.find(" #"); comment != std::string_view::npos) {
    rest = rest.substr(0, comment);
  }
  return strip_quotes(unicode::trim(rest));
}

/// Reads one indented line of the packages section into `manifest`.
void read_entry(const LineIndex& lines, const Line& line, std::string_view l, Manifest& manifest) {
  const std::string_view t = unicode::trim_start(l);
  for (std::string_view prefix : {std::string_view("path:"), std::string_view("url:")}) {
    if (!t.starts_with(prefix)) continue;
    const std::string_view value = entry_value(t.substr(prefix.size()));
    if (value.empty()) continue;
    size_t at = l.find(value);
    const size_t offset = line.offset + (at == std::string_view::npos ? 0 : at);
    Dep dep;
    dep.scope = "prod";
    std::tie(dep.line, dep.column) = lines.chars(offset);
    if (prefix == "path:") {
      dep.name = package_manifest_path(value);
      manifest.references.push_back(std::move(dep));
    } else {
      dep.name = repository_name(value);
      // A URL that names no repository (".git", a trailing slash only) is no dependency.
      if (!dep.name.empty()) manifest.deps.push_back(std::move(dep));
    }
    return;
  }
}

}  // namespace

std::optional<Manifest> xcodegen(std::string_view text) {
  std::optional<std::string> name = yaml::top_value(text, "name");
  if (!name || name->empty()) return std::nullopt;
  if (!yaml::top_value(text, "targets")) return std::nullopt;

  Manifest manifest;
  manifest.ecosystem = "xcodegen";
  manifest.is_project = true;
  manifest.name = std::move(name);

  bool in_packages = false;
  const LineIndex lines(text);
  for (const Line& line : lines_of(text)) {
    const std::string_view l = unicode::trim_end(line.text);
    // Blank and comment lines, even a comment in the first column, never end the section.
    if (l.empty() || unicode::trim_start(l).starts_with('#')) continue;
    if (l.starts_with(' ') || l.starts_with('\t')) {
      if (in_packages) read_entry(lines, line, l, manifest);
      continue;
    }
    in_packages = l.starts_with("packages:");
  }
  return manifest;
}

}  // namespace tiravelon::manifests
