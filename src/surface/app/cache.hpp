#pragma once
// The analysis cache of the window mode: the map of each recently scanned (folder, exclusions)
// pair, kept in the data folder so that reopening the folder shows its map at once. A file is
// one header line (build revision, folder key, exclusions, time of the store), a line feed and
// the map's compact JSON. It is reused only by the build that wrote it, for the same folder and
// the same exclusions in the same order; the eight newest files are kept.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tiravelon::app {

/// Most cache files kept.
inline constexpr size_t CACHE_LIMIT = 8;

/// Largest cache file read, and so stored: the map of a monorepo of some hundred thousand files.
inline constexpr uint64_t MAX_CACHE_FILE = uint64_t{512} << 20;

/// The first line of a cache file.
struct CacheHeader {
  std::string revision;
  std::string path;                  ///< scope_key of the folder
  std::vector<std::string> exclude;  ///< in the order given
  uint64_t at = 0;                   ///< milliseconds since the Unix epoch of the store
  friend bool operator==(const CacheHeader&, const CacheHeader&) = default;
};

/// The cache folder: "analyses" in the data folder; nothing without a data folder.
std::optional<std::filesystem::path> cache_dir();

/// The file of (folder, exclusions): the 64-bit FNV-1a hash of the folder key, a line feed and
/// the exclusions joined by line feeds, as 16 lower-case hexadecimal digits, then ".json".
std::string cache_name(const std::filesystem::path& folder, const std::vector<std::string>& exclusions);
/// `cache_name` in the cache folder; touches no file.
std::optional<std::filesystem::path> cache_file(const std::filesystem::path& folder,
                                                const std::vector<std::string>& exclusions);

/// The header line of `header`, compact JSON.
std::string header_line(const CacheHeader& header);
/// The header read from one line: an object with the four members once each (others ignored) or
/// an array of the four values; white space around it allowed.
std::optional<CacheHeader> read_header(std::string_view line);

/// Stores `map_json` for (folder, exclusions) on a thread of its own, then prunes; returns at
/// once and reports nothing.
void store_analysis(const std::filesystem::path& folder, std::vector<std::string> exclusions,
                    std::shared_ptr<const std::string> map_json);
/// The body of that thread, on the caller's thread: the file replaced whole, then the cache
/// pruned. False when nothing was stored, a map too large to be read back included.
bool store_analysis_now(const std::filesystem::path& folder, const std::vector<std::string>& exclusions,
                        const std::string& map_json, uint64_t at);

/// The stored (at, map JSON) of (folder, exclusions) when this build wrote it for exactly them.
std::optional<std::pair<uint64_t, std::string>> cached_analysis(const std::filesystem::path& folder,
                                                                const std::vector<std::string>& exclusions);

/// Keeps the eight newest ".json" files of `dir` by modification time (equal times in listing
/// order) and deletes the others; other files are never touched.
void prune_analyses(const std::filesystem::path& dir);

}  // namespace tiravelon::app
