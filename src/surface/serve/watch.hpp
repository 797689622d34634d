#pragma once
// Keeping the loaded map in step with its folder: a recursive watcher on the folder whose
// relevant changes, once the folder has been quiet for 80 ms, start one silent refresh. Folders
// that never change the map (version control, build outputs, dependencies, editor settings, the
// program's own folder) and the excluded folders are never watched nor counted.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "surface/serve/state.hpp"
#include "core/error.hpp"
#include "platform/watcher.hpp"

namespace tiravelon::serve {

/// Folder names whose changes never cause a refresh, compared exactly.
inline constexpr std::string_view IGNORED_FOLDERS[] = {
    "bin",     "obj",      ".vs",        ".git",        "dist",        ".idea",       "target",
    ".vscode", ".gradle", "packages",   ".tiravelon",  "TestResults", "__pycache__", "node_modules"};

/// How long the folder must stay quiet before a refresh starts.
inline constexpr std::chrono::milliseconds QUIET_PERIOD{80};

/// The excluded folders of `folder` as absolute paths: each entry below the folder (a leading
/// "/" does not make it leave the folder).
std::vector<std::filesystem::path> excluded_folders(const std::filesystem::path& folder,
                                                    const std::vector<std::string>& exclusions);

/// Whether `path` may change the map of `folder`: no component of it below the folder is an
/// ignored folder name and it lies in no excluded folder.
bool relevant_path(const std::filesystem::path& path, const std::filesystem::path& folder,
                   const std::vector<std::filesystem::path>& excluded);

/// Whether a change counts: a creation, a removal, a write, a rename or a change the system did
/// not detail, on a relevant path. Attribute changes alone never count.
bool counts(const platform::Change& change, const std::filesystem::path& folder,
            const std::vector<std::filesystem::path>& excluded);

/// Watches `folder` for the map of watch generation `generation`: each burst of counted
/// changes logs "Modification détectée : nouvelle analyse…" and runs `refresh`. Dropping the
/// returned watcher ends the watching and its thread. Fails when the folder cannot be watched.
Result<std::shared_ptr<void>> watch(const std::filesystem::path& folder, const std::vector<std::string>& exclusions,
                                    const Handle& state, uint64_t generation);

/// Reports a watcher that could not be set up, on standard error and in the log; the map stays
/// installed, without automatic refresh.
void report_watch_failure(const Handle& state, const Error& error);

}  // namespace tiravelon::serve
