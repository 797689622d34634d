#pragma once
// Helpers of the interface extractor tests: records shown as one line each, so that a whole
// result compares with one expectation and a failure shows every field.
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

#include "discover/endpoints/endpoints.hpp"

namespace tiravelon::endpoints {

/// "label|protocol|file|offset|rule".
inline std::string show(const Found& f) {
  return fmt::format("{}|{}|{}|{}|{}", f.label, f.protocol, f.file, f.offset, f.rule.value_or(""));
}

inline std::vector<std::string> shown(const std::vector<Found>& found) {
  std::vector<std::string> out;
  for (const Found& f : found) out.push_back(show(f));
  return out;
}

/// The line `show` gives for an HTTP record of file `file` at the first `anchor` of `text`.
inline std::string http(std::string_view label, std::string_view text, std::string_view anchor, size_t file = 0,
                        std::string_view rule = "") {
  return fmt::format("{}|http|{}|{}|{}", label, file, text.find(anchor), rule);
}

/// The records that `extract` (a family extractor) appends for `text` blanked for `family`, shown.
template <class Extract>
std::vector<std::string> shown_routes(Extract extract, Family family, std::string_view text, const ProtoMap& protos) {
  std::vector<Found> out;
  extract(blank_comments(text, family), 0, protos, out);
  return shown(out);
}

/// The proto service map of one ".proto" text.
inline ProtoMap proto_map(std::string_view proto) {
  const Input in{"api/shop.proto", proto};
  return protos(std::span<const Input>(&in, 1));
}

}  // namespace tiravelon::endpoints
