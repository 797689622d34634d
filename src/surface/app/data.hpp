#pragma once
// The per-user state the window mode keeps between runs, in its data folder: the recent
// folders, the exclusion scope chosen for each folder and the last interface language. Every
// call reads its file afresh and reports nothing: a failed read gives the empty value, a failed
// write leaves the previous file as it was. Each store is replaced whole through a temporary
// file and a rename, under a lock of its own, so that concurrent writers lose no update.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tiravelon::app {

/// One recently analysed folder.
struct Recent {
  std::filesystem::path path;  ///< as the caller gave it
  std::string name;            ///< display name when remembered
  uint64_t at = 0;             ///< milliseconds since the Unix epoch of the last remember
  uint64_t files = 0;
  uint64_t repos = 0;
  friend bool operator==(const Recent&, const Recent&) = default;
};

/// Most recent folders kept.
inline constexpr size_t RECENT_LIMIT = 8;

/// Largest recent-folders file read: its eight entries take a few KiB, long paths included.
inline constexpr uint64_t MAX_RECENTS_FILE = uint64_t{1} << 20;
/// Largest scopes file read: one short list for each folder ever analysed.
inline constexpr uint64_t MAX_SCOPES_FILE = uint64_t{4} << 20;

/// The data folder: the product's folder in the user's data home; nothing without a home.
/// Computes the path only.
std::optional<std::filesystem::path> data_dir();

/// The whole content of a file of the data folder: a regular file of at most `max_size` bytes,
/// not a link, opened without waiting, so that a pipe, a device or a giant planted there is
/// refused before anything is read. Nothing when the file is absent or refused; a refusal is told
/// on standard error, once per file and process.
std::optional<std::string> read_data_file(const std::filesystem::path& file, uint64_t max_size);

/// Replaces a file of the data folder with `bytes`, readable by the user alone (mode 0600);
/// anything but a regular file at its place is refused. Whether it was written.
bool write_data_file(const std::filesystem::path& file, std::string_view bytes);

/// The key of a folder in the scope store and the analysis cache: its plain text.
std::string scope_key(const std::filesystem::path& path);

/// Whether two paths name the same folder by their components: repeated and trailing
/// separators and "." components after the first do not count; everything else compares
/// exactly.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

/// The wall clock in milliseconds since the Unix epoch; 0 before it.
uint64_t now_ms();

/// The recent folders that still exist, newest first (equal times in file order), the eight
/// newest at most. An entry that does not read is skipped; the others are kept.
std::vector<Recent> recents();
/// Replaces the recent-folders file with `list`, in that order.
void save_recents(const std::vector<Recent>& list);
/// Puts `path` at the head of the list with the current time and these counts; at most 8 kept.
void remember(const std::filesystem::path& path, uint64_t files, uint64_t repos);
/// Removes `path` (compared by plain text) from the list; the file loses vanished folders too.
void forget(const std::filesystem::path& path);

/// The exclusion scope of every folder, by folder key. An entry that does not read is skipped.
std::map<std::string, std::vector<std::string>> scopes();
/// One scope as stored: each entry without "/" at either end, "\" turned into "/", empty ones
/// and those with a ".." segment dropped, sorted in byte order without duplicates.
std::vector<std::string> normalise_scope(const std::vector<std::string>& excluded);
/// Stores the normalised scope of `path`, or removes its entry when nothing valid remains.
void set_scope(const std::filesystem::path& path, const std::vector<std::string>& excluded);
/// The stored scope of `path`; empty when there is none.
std::vector<std::string> scope(const std::filesystem::path& path);

/// Writes "en" or "fr" into the data folder's language file.
void save_lang(bool english);

/// The recent folders file's text for `list` (two-space layout); nothing when a path is not
/// valid UTF-8.
std::optional<std::string> recents_text(const std::vector<Recent>& list);
/// One record read from a JSON value: an object with the five keys (others ignored) or an array
/// of the five values; nothing when it does not fit.
std::optional<Recent> recent_from(const nlohmann::json& value);

}  // namespace tiravelon::app
