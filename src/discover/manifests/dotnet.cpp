// .NET project files and NuGet package lists, read with the naive XML scan on a copy whose
// comments are blanked: commented-out items are not seen, and offsets stay those of the file.

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/manifests/readers.hpp"
#include "discover/manifests/text.hpp"
#include "discover/manifests/userinfo.hpp"

namespace tiravelon::manifests {

namespace {

// Turns Windows separators into '/', so "..\Lib\Lib.csproj" becomes "../Lib/Lib.csproj". Replacing
// byte for byte keeps the length.
std::string forward_slashes(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

/// A `Dep` at the value of an attribute: the element's offset plus the value's offset in its tag.
Dep dep_at(const LineIndex& lines, const XmlElement& el, size_t value_offset, std::string name,
           std::string_view scope) {
  Dep d;
  // Names are cleaned here because the shared finishing step in parse() strips user info from
  // specs only.
  d.name = without_userinfo(name);
  d.scope = scope;
  // The sum is an offset into the blanked copy, while `lines` indexes the original; this works
  // only because blanking keeps every offset.
  std::tie(d.line, d.column) = lines.chars(el.offset + value_offset);
  return d;
}

/// The text of the first bare "<Version>" child in `inner`, up to the next "</", trimmed.
std::optional<std::string> version_child(std::string_view inner) {
  constexpr std::string_view OPEN = "<Version>";
  size_t start = inner.find(OPEN);
  if (start == std::string_view::npos) return std::nullopt;
  start += OPEN.size();
  size_t end = inner.find("</", start);
  // An unclosed element gives no version rather than the rest of the file.
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(unicode::trim(inner.substr(start, end - start)));
}

}  // namespace

// Runs one scan of the blanked text per element kind, each filling its own list of the manifest.
// Elements without an Include attribute are skipped, so they yield no nameless records.
Manifest dotnet_project(std::string_view file_name, std::string_view original) {
  const std::string blanked = blank_xml_comments(original);
  const LineIndex lines(original);
  Manifest m;
  m.ecosystem = "nuget";
  m.is_project = true;
  // Only the last extension goes: "App.Core.csproj" gives "App.Core", and a name without a dot
  // stays whole.
  size_t dot = file_name.rfind('.');
  const std::string name(dot == std::string_view::npos ? file_name : file_name.substr(0, dot));
  m.name = name;

  for (const XmlElement& el : xml_elements(blanked, "ProjectReference")) {
    auto include = xml_attr(el.tag, "Include");
    if (!include) continue;
    m.references.push_back(dep_at(lines, el, include->second, forward_slashes(include->first), "project"));
  }

  for (std::string_view element : {"AssemblyName", "PackageId"}) {
    for (const XmlElement& el : xml_elements(blanked, element)) {
      std::string alias = without_userinfo(unicode::trim(el.inner));
      // "$(" marks an MSBuild property, whose value a text scan cannot work out, so such a name is
      // dropped whole. One equal to the file's base name would add nothing.
      if (alias.empty() || alias.find("$(") != std::string::npos || alias == name) continue;
      if (std::find(m.aliases.begin(), m.aliases.end(), alias) != m.aliases.end()) continue;
      m.aliases.push_back(std::move(alias));
    }
  }

  // Collected once, ahead of the loop, and handed to the lookup for each reference.
  const std::vector<XmlElement> hint_paths = xml_elements(blanked, "HintPath");
  for (const XmlElement& el : xml_elements(blanked, "Reference")) {
    auto include = xml_attr(el.tag, "Include");
    if (!include) continue;
    std::string_view full = include->first;
    std::string_view simple = unicode::trim(full.substr(0, full.find(',')));
    if (simple.empty()) continue;
    Dep d = dep_at(lines, el, include->second, std::string(simple), "assembly");
    auto hints = xml_elements_inside(blanked, el, hint_paths, "HintPath");
    // The first hint path inside the element wins; with none, the spec stays unset.
    if (!hints.empty()) d.spec = without_userinfo(forward_slashes(unicode::trim(hints.front().inner)));
    m.assemblies.push_back(std::move(d));
  }

  for (const XmlElement& el : xml_elements(blanked, "PackageReference")) {
    auto include = xml_attr(el.tag, "Include");
    if (!include) continue;
    Dep d = dep_at(lines, el, include->second, include->first, "prod");
    // The attribute takes precedence over a child element; with neither, the spec stays unset and
    // the package is still listed.
    if (auto version = xml_attr(el.tag, "Version")) {
      d.spec = without_userinfo(version->first);
    } else if (auto child = version_child(el.inner)) {
      d.spec = without_userinfo(*child);
    }
    m.deps.push_back(std::move(d));
  }
  return m;
}

// Fills only `deps`, and sets neither a name nor the project flag, since the list declares no
// project of its own.
Manifest packages_config(std::string_view original) {
  const std::string blanked = blank_xml_comments(original);
  const LineIndex lines(original);
  Manifest m;
  m.ecosystem = "nuget";
  m.is_project = false;
  for (const XmlElement& el : xml_elements(blanked, "package")) {
    auto id = xml_attr(el.tag, "id");
    if (!id) continue;
    Dep d = dep_at(lines, el, id->second, id->first, "prod");
    if (auto version = xml_attr(el.tag, "version")) d.spec = without_userinfo(version->first);
    auto dev = xml_attr(el.tag, "developmentDependency");
    // The comparison is exact, so "True" or a missing attribute leaves the "prod" scope set above.
    if (dev && dev->first == "true") d.scope = "dev";
    m.deps.push_back(std::move(d));
  }
  return m;
}

}  // namespace tiravelon::manifests
