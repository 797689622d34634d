#pragma once
// The TypeScript or JavaScript project configuration ("tsconfig.json", "jsconfig.json") that
// applies to a folder: base folder, path patterns, custom export conditions and resolution mode,
// read with its "extends" chain from the scanned texts only, never from disk.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "discover/code/context.hpp"
#include "discover/code/input.hpp"

namespace tiravelon::code {

/// One configuration as it applies after its "extends" chain.
struct TsConfig {
  std::string base;  ///< folder that path targets and base-URL lookups resolve from
  /// (pattern, targets), longest text before the first '*' first; equal lengths in byte order.
  std::vector<std::pair<std::string, std::vector<std::string>>> paths;
  std::vector<std::string> conditions;  ///< "customConditions", in order
  bool has_base_url = false;            ///< a string "baseUrl" was given along the chain
  bool legacy = false;                  ///< "moduleResolution" is classic, node10 or node
  friend bool operator==(const TsConfig&, const TsConfig&) = default;
};

/// The configurations of one scan by (repository, folder); absent: none applies there.
class TsConfigs {
 public:
  /// The configuration that applies to `folder` of repository `repo`: the nearest folder, upward,
  /// with a readable "tsconfig.json" (else "jsconfig.json"); null when none. Lives as long as
  /// the memo.
  const TsConfig* for_file(uint64_t repo, std::string_view folder, const PathIndex& paths,
                           std::span<const Input> files);
  /// Number of folders answered so far.
  size_t size() const { return memo_.size(); }

 private:
  std::map<std::pair<uint64_t, std::string>, std::optional<TsConfig>> memo_;
};

/// Reads configuration file `file` and, through relative "extends", its ancestors (at most five
/// steps beyond depth 0). Nothing when its text is not JSON once comments and trailing commas are
/// removed.
std::optional<TsConfig> load_tsconfig(uint64_t repo, size_t file, const PathIndex& paths,
                                      std::span<const Input> files, unsigned depth = 0);

/// `text` without comments and without commas that trail before '}' or ']' (white space and
/// comments between them passed over); strings are copied unchanged.
std::string strip_jsonc(std::string_view text);

/// (key, string elements of the value when it is an array, else none) of one "paths" member.
std::pair<std::string, std::vector<std::string>> paths_entry(const std::string& key,
                                                             const nlohmann::json& value);

}  // namespace tiravelon::code
