/*
 * Reads typed values out of node and link attributes and takes ids apart. The public readers share
 * two private lookups that turn a missing node, a missing key or a value of the wrong type into an
 * absent result, so callers need no checks of their own.
 */
#include "report/insight/attrs.hpp"

#include <fmt/format.h>

namespace tiravelon::insight {

namespace {

const nlohmann::json* attr(const Attrs& attrs, std::string_view key) {
  auto it = attrs.find(std::string(key));
  return it == attrs.end() ? nullptr : &it->second;
}

const nlohmann::json* attr(const Node* node, std::string_view key) {
  return node == nullptr ? nullptr : attr(node->attrs, key);
}

// The view points into the JSON value's own string, so it is valid only while the attribute lives
// unchanged.
std::optional<std::string_view> text_of(const nlohmann::json* v) {
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return std::string_view(v->get_ref<const std::string&>());
}

}  // namespace

std::optional<std::string_view> text_attr(const Node* node, std::string_view key) { return text_of(attr(node, key)); }

std::optional<std::string_view> text_attr(const Attrs& attrs, std::string_view key) {
  return text_of(attr(attrs, key));
}

std::optional<uint64_t> count_attr(const Node* node, std::string_view key) {
  const nlohmann::json* v = attr(node, key);
  if (v == nullptr) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  // A non-negative number can also be stored as signed, so that form is accepted once its sign is
  // checked. Floating-point values are refused, even 3.0.
  if (v->is_number_integer()) {
    const auto n = v->get<int64_t>();
    if (n >= 0) return static_cast<uint64_t>(n);
  }
  return std::nullopt;
}

bool has_attr(const Node* node, std::string_view key) { return attr(node, key) != nullptr; }

std::string_view repo_name(std::string_view text) {
  while (text.starts_with("repo:")) text.remove_prefix(5);
  return text;
}

std::string_view after_second_colon(std::string_view id) {
  const size_t first = id.find(':');
  if (first == std::string_view::npos) return id;
  const size_t second = id.find(':', first + 1);
  if (second == std::string_view::npos) return id;
  return id.substr(second + 1);
}

std::optional<Evidence> file_evidence(const Node* file, uint32_t line) {
  if (file == nullptr) return std::nullopt;
  const std::string_view id = file->id;
  const size_t first = id.find(':');
  // When the first colon is missing, `second` is npos as well, so one test below covers both
  // cases. For `file:shop:src/a.cs` the colons are at 4 and 9, which gives `repo:shop` and
  // `src/a.cs`.
  const size_t second = first == std::string_view::npos ? first : id.find(':', first + 1);
  const auto hash = text_attr(file, "hash");
  if (second == std::string_view::npos || !hash) return std::nullopt;
  return Evidence{.repo = fmt::format("repo:{}", id.substr(first + 1, second - first - 1)),
                  .commit = std::nullopt,
                  .path = std::string(id.substr(second + 1)),
                  .line = line,
                  .column = 1,
                  .hash = std::string(*hash)};
}

}  // namespace tiravelon::insight
