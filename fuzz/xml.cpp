// The naive XML scan of .NET project files and NuGet package lists: comments blanked, elements
// of one name found, attributes of their start tags read and their positions counted. The first
// byte picks the element name among those the manifest readers look for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.hpp"
#include "discover/manifests/text.hpp"
#include "input.hpp"

namespace {

constexpr std::array<std::string_view, 8> ELEMENTS = {
    "PackageReference", "ProjectReference", "Reference", "HintPath",
    "AssemblyName",     "PackageId",        "package",   "Version"};
constexpr std::array<std::string_view, 5> ATTRIBUTES = {"Include", "Version", "id", "version",
                                                        "developmentDependency"};

}  // namespace

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  using namespace tiravelon::manifests;
  if (size == 0) return 0;
  const std::string_view element = ELEMENTS[data[0] % ELEMENTS.size()];
  const std::string_view original = tiravelon::fuzz::text_of(data + 1, size - 1);
  const std::string blanked = blank_xml_comments(original);
  tiravelon::fuzz::check(blanked.size() == original.size(), "blanking changed the length");
  const tiravelon::LineIndex lines(original);
  for (const XmlElement& el : xml_elements(blanked, element)) {
    tiravelon::fuzz::check(el.offset < blanked.size(), "element offset outside the text");
    for (std::string_view name : ATTRIBUTES) {
      if (auto attr = xml_attr(el.tag, name)) {
        tiravelon::fuzz::check(attr->second <= el.tag.size(), "attribute offset outside its tag");
        (void)lines.chars(el.offset + attr->second);
      }
    }
  }
  return 0;
}
