#pragma once
// Small text helpers on '/'-separated relative paths and ASCII case, shared by every extractor.

#include <string>
#include <string_view>
#include <vector>

namespace tiravelon {

/// The last '/'-separated segment of `path` (all of it when there is no '/').
std::string_view file_name(std::string_view path);
/// The text before the last '/' of `path` (empty when there is none).
std::string_view parent_dir(std::string_view path);
/// `text` with ASCII letters A-Z lowered; every other byte kept.
std::string ascii_lower(std::string_view text);
/// `text` with ASCII letters a-z raised; every other byte kept.
std::string ascii_upper(std::string_view text);
/// `text` without any leading repetition of `prefix`.
std::string_view strip_prefixes(std::string_view text, std::string_view prefix);
/// The pieces of `text` between `sep` characters, empty pieces included.
std::vector<std::string_view> split(std::string_view text, char sep);
/// `text` with every `from` (not empty) replaced by `to`, left to right.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace tiravelon
