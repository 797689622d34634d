/*
 * Keeps finished maps on disk, one file per pair of folder and exclusions, and hands one back only
 * when its header still fits. A store notes the time, moves to a detached thread, writes header
 * and map under a hashed name and then prunes the folder by age. A lookup derives the same name,
 * splits the file at its first line feed and compares the header with the running build and the
 * request, since a hash alone does not prove the pair.
 */
#include "surface/app/cache.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "surface/app/data.hpp"
#include "surface/serve/session.hpp"
#include "core/json_read.hpp"
#include "platform/known_folders.hpp"

namespace tiravelon::app {

namespace {

using json = nlohmann::json;

// Each byte is mixed in before the multiplication, which wraps modulo 2^64. Bytes are read as
// unsigned char, since a negative char would be sign-extended and flip the upper bits. A change
// here renames the cache files, so existing ones would no longer be found.
uint64_t fnv1a(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// One element that is not a string refuses the whole array. An empty array gives an empty list
// rather than nothing, so a header without exclusions stays valid.
std::optional<std::vector<std::string>> texts(const json& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const json& e : v) {
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

/// Whether a file name has the extension "json": the text after its last dot, that dot not
/// being the name's first character.
bool has_json_extension(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "json";
}

}  // namespace

std::optional<std::filesystem::path> cache_dir() {
  auto dir = data_dir();
  if (!dir) return std::nullopt;
  return *dir / "analyses";
}

std::string cache_name(const std::filesystem::path& folder, const std::vector<std::string>& exclusions) {
  std::string text = scope_key(folder) + "\n";
  for (size_t i = 0; i < exclusions.size(); ++i) {
    if (i > 0) text += '\n';
    text += exclusions[i];
  }
  return fmt::format("{:016x}.json", fnv1a(text));
}

std::optional<std::filesystem::path> cache_file(const std::filesystem::path& folder,
                                                const std::vector<std::string>& exclusions) {
  auto dir = cache_dir();
  if (!dir) return std::nullopt;
  return *dir / cache_name(folder, exclusions);
}

std::string header_line(const CacheHeader& header) {
  nlohmann::ordered_json h;
  h["revision"] = header.revision;
  h["path"] = header.path;
  h["exclude"] = header.exclude;
  h["at"] = header.at;
  // Compact form escapes line feeds inside strings, so the header stays on one line and the first
  // raw line feed ends it. Bytes that are not UTF-8 are replaced instead of making dump throw.
  return h.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<CacheHeader> read_header(std::string_view line) {
  auto value = read_json(line, RepeatedKeys::refused);
  if (!value) return std::nullopt;
  const json *revision, *path, *exclude, *at;
  if (value->is_object()) {
    // Checked before the lookups below, because operator[] on a mutable object would insert a null
    // for a missing key.
    for (const char* key : {"revision", "path", "exclude", "at"}) {
      if (!value->contains(key)) return std::nullopt;
    }
    revision = &(*value)["revision"], path = &(*value)["path"], exclude = &(*value)["exclude"], at = &(*value)["at"];
  } else if (value->is_array() && value->size() == 4) {
    revision = &(*value)[0], path = &(*value)[1], exclude = &(*value)[2], at = &(*value)[3];
  } else {
    return std::nullopt;
  }
  auto list = texts(*exclude);
  // A negative or fractional time, such as -1 or 1.5, is not an unsigned number and refuses the
  // header.
  if (!revision->is_string() || !path->is_string() || !list || !at->is_number_unsigned()) return std::nullopt;
  return CacheHeader{revision->get<std::string>(), path->get<std::string>(), std::move(*list), at->get<uint64_t>()};
}

bool store_analysis_now(const std::filesystem::path& folder, const std::vector<std::string>& exclusions,
                        const std::string& map_json, uint64_t at) {
  auto dir = cache_dir();
  if (!dir || !platform::create_private_dirs(*dir)) return false;
  CacheHeader header{std::string(serve::build_revision()), scope_key(folder), exclusions, at};
  std::string bytes = header_line(header);
  bytes += '\n';
  // Header and line feed count towards the limit, which is the one cached_analysis reads with.
  if (bytes.size() + map_json.size() > MAX_CACHE_FILE) return false;
  bytes += map_json;
  // A temporary file of its own per store, renamed over the name: two stores of one pair never
  // mix their bytes, and the name only ever holds one complete store.
  if (!write_data_file(*dir / cache_name(folder, exclusions), bytes)) return false;
  // Pruning comes after the write so that the new file is counted: with eight files present, a
  // store under a new name makes nine and the oldest goes.
  prune_analyses(*dir);
  return true;
}

void store_analysis(const std::filesystem::path& folder, std::vector<std::string> exclusions,
                    std::shared_ptr<const std::string> map_json) {
  // Taken before the thread starts, so the header holds the moment of the call, not that of the
  // write.
  uint64_t at = now_ms();
  try {
    // The captures are owned by the thread, which may outlive the caller; the map text is shared,
    // not copied.
    std::thread([folder, exclusions = std::move(exclusions), map_json = std::move(map_json), at] {
      store_analysis_now(folder, exclusions, *map_json, at);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to write with: the map is simply not cached this time.
  }
}

std::optional<std::pair<uint64_t, std::string>> cached_analysis(const std::filesystem::path& folder,
                                                                const std::vector<std::string>& exclusions) {
  auto file = cache_file(folder, exclusions);
  if (!file) return std::nullopt;
  auto read = read_data_file(*file, MAX_CACHE_FILE);
  if (!read) return std::nullopt;
  std::string text = std::move(*read);
  size_t feed = text.find('\n');
  if (feed == std::string::npos) return std::nullopt;
  auto header = read_header(std::string_view(text).substr(0, feed));
  // Exclusions compare in order, so the same entries in another order are a miss.
  if (!header || header->revision != serve::build_revision() || header->path != scope_key(folder) ||
      header->exclude != exclusions) {
    return std::nullopt;
  }
  return std::pair{header->at, text.substr(feed + 1)};
}

void prune_analyses(const std::filesystem::path& dir) {
  std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
  // If the folder cannot be opened, ec is set, the loop never runs and nothing is deleted.
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (!has_json_extension(it->path().filename().native())) continue;
    std::error_code time_ec;
    auto time = std::filesystem::last_write_time(it->path(), time_ec);
    // A file whose time cannot be read takes no place in the ranking and is not deleted.
    if (time_ec) continue;
    files.emplace_back(time, it->path());
  }
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // The list is newest first, so with ten files those at 8 and 9 go. A failed removal is ignored,
  // and the file is ranked again at the next prune.
  for (size_t i = CACHE_LIMIT; i < files.size(); ++i) {
    std::error_code rm_ec;
    std::filesystem::remove(files[i].second, rm_ec);
  }
}

}  // namespace tiravelon::app
