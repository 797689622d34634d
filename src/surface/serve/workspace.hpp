#pragma once
// What the workspace routes decide on their own: which file of a known repository a request
// names (never one outside it, even through a link), the excerpt of a source file, the survey
// document of a folder and the exclusion list of a request.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "surface/serve/state.hpp"

namespace tiravelon::serve {

/// Largest file an excerpt is read from: the largest one a scan reads as text.
inline constexpr uint64_t MAX_EXCERPT_FILE = 2'097'152;

/// `root` joined with `rel` when `rel` is relative and made of plain names only (no ".", no
/// "..", no NUL; repeated separators pass); nothing otherwise.
std::optional<std::filesystem::path> file_in_repo(const std::filesystem::path& root, std::string_view rel);

/// The file that (`repo` node id, `path`) names in the state's repositories: `file_in_repo`,
/// then the canonical file, which must still lie in the canonical repository folder.
std::optional<std::filesystem::path> resolve_file(const Handle& state, std::string_view repo, std::string_view path);

/// The excerpt document of `bytes`: `context` lines (at most 20) around `line`, from line
/// max(line − context, 1) on, and whether `hash` (when given) differs from the bytes' hash.
std::string excerpt_json(std::string_view bytes, uint64_t line, uint64_t context, std::string_view hash);

/// The survey document of `folder`, or the failure's message; the survey stops (a failure)
/// once `stop` answers true.
std::optional<std::string> survey_json(const std::filesystem::path& folder, std::string* failure,
                                       const std::function<bool()>& stop = {});

/// The exclusion list of a request: one JSON array of texts, white space around it allowed;
/// nothing for anything else.
std::optional<std::vector<std::string>> parse_exclusions(std::string_view text);

}  // namespace tiravelon::serve
