#pragma once
// Small pieces the stages of the reading guide share: how they read node attributes (a text
// counts only as a JSON string, a number only as a non-negative JSON integer; anything else is
// absent) and the pieces of ids they take.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/graph.hpp"

namespace tiravelon::insight {

/// The attribute `key` of `node` when it is a JSON string.
std::optional<std::string_view> text_attr(const Node* node, std::string_view key);
/// The attribute `key` of `attrs` (a link's, say) when it is a JSON string.
std::optional<std::string_view> text_attr(const Attrs& attrs, std::string_view key);
/// The attribute `key` of `node` when it is a non-negative JSON integer.
std::optional<uint64_t> count_attr(const Node* node, std::string_view key);
/// Whether `node` has the attribute `key`, whatever its value.
bool has_attr(const Node* node, std::string_view key);

/// `text` without every leading "repo:": the repository name of a repository id or of an
/// evidence's `repo`.
std::string_view repo_name(std::string_view text);
/// The part of `id` after its second ':' (a file's repository-relative path); all of `id` when it
/// has fewer than two.
std::string_view after_second_colon(std::string_view id);

/// The citation of line `line` of the file node `file` (id `file:{repository}:{path}`): that
/// repository, path and the file's "hash"; nothing when the id lacks either piece or the node has
/// no hash.
std::optional<Evidence> file_evidence(const Node* file, uint32_t line);

}  // namespace tiravelon::insight
