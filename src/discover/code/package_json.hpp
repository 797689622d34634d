#pragma once
// The part of a "package.json" that import resolution reads: its "exports" value, kept in
// document order with repeated keys, and its "types", "typings" and "main" entry fields.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace tiravelon::code {

/// A package's "exports" value.
struct Exports {
  enum class Kind { str, list, map, other };
  Kind kind = Kind::other;
  std::string str;                                   ///< `str`: a target path, escapes decoded
  std::vector<Exports> list;                         ///< `list`: fallbacks in document order
  std::vector<std::pair<std::string, Exports>> map;  ///< `map`: entries in document order, repeats kept
  friend bool operator==(const Exports&, const Exports&) = default;
};

/// The subset of a "package.json" read by import resolution.
struct PackageJson {
  std::optional<Exports> exports;  ///< none when absent or null
  std::optional<std::string> types;
  std::optional<std::string> typings;
  std::optional<std::string> main;
  friend bool operator==(const PackageJson&, const PackageJson&) = default;
};

/// Reads `text` into a `PackageJson`. Fails on text that is not JSON, nesting deeper than 128, a
/// top-level value other than an object (or an array of exactly the four field values in field
/// order), one of the four fields given twice, or an entry field that is neither a string nor
/// null.
Result<PackageJson> read_package_json(std::string_view text);

/// The target path that `exports` chooses: a string is the target, a list its first element
/// that yields one, a map the value of its first key that is "types", "import", "default" or one
/// of `conditions` (document order decides); anything else yields none.
std::optional<std::string> pick_condition(const Exports& exports,
                                          std::span<const std::string> conditions);

}  // namespace tiravelon::code
