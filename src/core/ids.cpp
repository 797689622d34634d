/*
 * Builds node and edge ids purely from the arguments, with no shared state or call order. Most
 * node ids go through one joining helper and stay readable, while an edge id is a truncated hash
 * of its fields. Changing a prefix, separator or field order changes the resulting ids.
 */
#include "core/ids.hpp"

#include "core/hash.hpp"

namespace tiravelon {

namespace {

std::string joined(std::string_view prefix, std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(prefix.size() + a.size() + 1 + b.size());
  out.append(prefix).append(a).push_back(':');
  out.append(b);
  return out;
}

}  // namespace

std::string repo_id(std::string_view name) {
  std::string out("repo:");
  out.append(name);
  return out;
}

std::string unit_id(std::string_view repo, std::string_view folder) { return joined("unit:", repo, folder); }
std::string file_id(std::string_view repo, std::string_view path) { return joined("file:", repo, path); }
std::string package_id(std::string_view ecosystem, std::string_view name) {
  return joined("pkg:", ecosystem, name);
}
std::string resource_id(std::string_view scope, std::string_view name) {
  return joined("resource:", scope, name);
}
std::string topic_id(std::string_view scope, std::string_view name) { return joined("topic:", scope, name); }

std::string endpoint_id(std::string_view unit, std::string_view protocol, std::string_view label) {
  // Stripping the prefix keeps it out of the middle of the id: "unit:shop:api", "http" and "/a"
  // give "endpoint:shop:api:http:/a".
  constexpr std::string_view UNIT_PREFIX = "unit:";
  while (unit.starts_with(UNIT_PREFIX)) unit.remove_prefix(UNIT_PREFIX.size());
  std::string out = joined("endpoint:", unit, protocol);
  out.push_back(':');
  out.append(label);
  return out;
}

std::string edge_id(std::string_view source, std::string_view target, EdgeType type,
                    std::optional<std::string_view> qualifier) {
  const std::string_view type_name = name_of(type);
  const std::string_view q = qualifier.value_or(std::string_view{});
  std::string bytes;
  bytes.reserve(source.size() + target.size() + type_name.size() + q.size() + 3);
  // The NUL marks where each field ends, so "ab" then "c" hashes differently from "a" then "bc".
  bytes.append(source).push_back('\0');
  bytes.append(target).push_back('\0');
  bytes.append(type_name).push_back('\0');
  bytes.append(q);
  std::string hex = blake3_hex(bytes);
  // Sixteen hexadecimal digits keep 64 bits of the digest.
  hex.resize(16);
  return hex;
}

}  // namespace tiravelon
