#pragma once
// A naive, tolerant XML scan: no document structure, no entities, no validation. Broken markup
// only makes these find less, never fail.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tiravelon::manifests {

/// A copy of `text`, the same length, with every XML comment overwritten by spaces.
std::string blank_xml_comments(std::string_view text);

/// One element found by `xml_elements`; views into the searched text.
struct XmlElement {
  std::string_view tag;    ///< from '<' up to, not including, the first '>'
  size_t offset = 0;       ///< byte offset of the '<'
  std::string_view inner;  ///< text between '>' and the closing tag; empty when none
};

/// Every element named `name`, in the order of their start tags.
std::vector<XmlElement> xml_elements(std::string_view text, std::string_view name);

/// What `xml_elements(outer.inner, name)` would list, taken from `all`, the list that
/// `xml_elements(text, name)` gives, in logarithmic time: nested outer elements cost no pass over
/// their inner texts. Offsets are those of `text`; an element whose closing tag lies beyond
/// `outer`'s inner text has an empty inner text, as the scan of that text alone finds it.
std::vector<XmlElement> xml_elements_inside(std::string_view text, const XmlElement& outer,
                                            std::span<const XmlElement> all, std::string_view name);

/// The value of attribute `name` in start tag `tag`, with its byte offset within the tag.
std::optional<std::pair<std::string, size_t>> xml_attr(std::string_view tag, std::string_view name);

}  // namespace tiravelon::manifests
