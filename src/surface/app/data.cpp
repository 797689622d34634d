/*
 * Holds the user's small stores in the data folder: recent folders, exclusions per folder and the
 * interface language. Readers are lenient: a missing or malformed store reads as empty, and a bad
 * entry is dropped without losing the others. Changes to a list go through a cycle of making the
 * folder, taking that store's lock, reading the whole store, editing it in memory and writing it
 * back whole. The lock must come before the read, or two processes could each start from the same
 * old content and one change would be lost.
 */
#include "surface/app/data.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "surface/app/folders.hpp"
#include "surface/serve/session.hpp"
#include "core/json_read.hpp"
#include "platform/atomic_write.hpp"
#include "platform/file_lock.hpp"
#include "platform/filesystem.hpp"
#include "platform/known_folders.hpp"
#include "platform/system.hpp"

namespace tiravelon::app {

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

constexpr std::string_view RECENTS = "recents.json";
constexpr std::string_view SCOPES = "perimetres.json";

/// Tells once per file and process that a file of the data folder was refused.
void tell_refused(const std::filesystem::path& file, const Error& error) {
  static std::mutex lock;
  static std::set<std::string> told;
  {
    // The guard covers only the set, which all threads share; its block ends before the message is
    // formatted and printed.
    std::lock_guard guard(lock);
    if (!told.insert(file.native()).second) return;
  }
  std::fputs(fmt::format("tiravelon: fichier de données ignoré : {} ({})\n", platform::to_utf8(file), error.display())
                 .c_str(),
             stderr);
}

/// The data folder made (private to the user), or nothing.
std::optional<std::filesystem::path> made_data_dir() {
  // For writers only: readers call data_dir, so that merely looking at a store does not create the
  // folder.
  auto dir = data_dir();
  if (!dir || !platform::create_private_dirs(*dir)) return std::nullopt;
  return dir;
}

/// The lock that keeps the writers of one store from overlapping.
std::filesystem::path lock_of(const std::filesystem::path& dir, std::string_view store) {
  // Each store has its own lock, "recents.json.lock" for "recents.json", so a change of exclusions
  // does not wait for one of the recent folders.
  return dir / (std::string(store) + ".lock");
}

// Gives the recent folders newest first, or an empty list when the file is missing, unreadable or
// not an array. Items that recent_from refuses are skipped one by one.
std::vector<Recent> read_recents(const std::filesystem::path& dir) {
  std::vector<Recent> out;
  auto text = read_data_file(dir / RECENTS, MAX_RECENTS_FILE);
  if (!text) return out;
  auto list = read_json(*text);
  if (!list || !list->is_array()) return out;
  std::vector<Recent> read;
  for (const json& item : *list) {
    if (auto r = recent_from(item)) read.push_back(std::move(*r));
  }
  std::stable_sort(read.begin(), read.end(), [](const Recent& a, const Recent& b) { return a.at > b.at; });
  // Cut to the limit here, so that a file someone grew beyond it is written back bounded.
  for (Recent& r : read) {
    // The limit counts only folders that still exist, so a deleted one does not use up a place.
    // What is left out here disappears from the file at the next remember or forget, which write
    // back what this returned.
    if (out.size() == RECENT_LIMIT) break;
    std::error_code ec;
    if (std::filesystem::is_directory(r.path, ec)) out.push_back(std::move(r));
  }
  return out;
}

void write_recents(const std::filesystem::path& dir, const std::vector<Recent>& list) {
  auto text = recents_text(list);
  if (text) (void)write_data_file(dir / RECENTS, *text);
}

// A folder whose list holds anything but strings is dropped entirely, rather than kept with part
// of its exclusions. The other folders are still read.
std::map<std::string, std::vector<std::string>> read_scopes(const std::filesystem::path& dir) {
  std::map<std::string, std::vector<std::string>> out;
  auto text = read_data_file(dir / SCOPES, MAX_SCOPES_FILE);
  if (!text) return out;
  auto all = read_json(*text);
  if (!all || !all->is_object()) return out;
  for (const auto& [key, value] : all->items()) {
    if (!value.is_array()) continue;
    std::vector<std::string> entries;
    bool ok = true;
    for (const json& e : value) {
      if (!e.is_string()) {
        ok = false;
        break;
      }
      entries.push_back(e.get<std::string>());
    }
    if (ok) out[key] = std::move(entries);
  }
  return out;
}

/// Splits a path's text into the components that count for equality.
std::vector<std::string_view> parts_of(const std::string& text) {
  std::vector<std::string_view> parts;
  std::string_view rest = text;
  // The root is a part of its own, so that "/a" and "a" do not compare equal.
  if (rest.starts_with('/')) parts.push_back("/");
  size_t i = 0;
  while (i <= rest.size()) {
    size_t end = rest.find('/', i);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view c = rest.substr(i, end - i);
    // Empty parts are dropped, and "." unless it comes first: "a//./b/" gives "a", "b", while
    // "./a" keeps its ".". A ".." stays as written. The parts are views into the caller's text,
    // which must outlive them.
    if (!c.empty() && !(c == "." && !parts.empty())) parts.push_back(c);
    i = end + 1;
  }
  return parts;
}

}  // namespace

std::optional<std::filesystem::path> data_dir() {
  auto home = platform::user_data_home();
  if (!home) return std::nullopt;
  return *home / std::string(serve::product_name());
}

std::optional<std::string> read_data_file(const std::filesystem::path& file, uint64_t max_size) {
  const platform::FileSystem& fs = platform::real_file_system();
  auto bytes = fs.read(file, false, max_size);
  if (bytes) return std::move(*bytes);
  // A file that does not exist is the normal first run and stays silent; the refusal is told only
  // when something is found at that path.
  if (fs.kind(file, false)) tell_refused(file, bytes.error());
  return std::nullopt;
}

bool write_data_file(const std::filesystem::path& file, std::string_view bytes) {
  return platform::replace_file(file, bytes, platform::SpecialTarget::refuse, platform::Readers::owner).has_value();
}

// This text is the key in the exclusions store and also goes into the name and header of cache
// files, so changing its form would orphan both.
std::string scope_key(const std::filesystem::path& path) { return plain(path); }

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  // The comparison is on text alone: the disk is not consulted and symbolic links are not
  // resolved. The two copies are named because the parts point into them.
  std::string ta = a.native(), tb = b.native();
  return parts_of(ta) == parts_of(tb);
}

uint64_t now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 gives 0 instead of wrapping to a huge time in the cast.
  return ms.count() < 0 ? 0 : static_cast<uint64_t>(ms.count());
}

std::optional<Recent> recent_from(const json& value) {
  const json *path, *name, *at, *files, *repos;
  if (value.is_object()) {
    // Needed before the lookups, as operator[] on a const object requires the key to exist. The
    // array form below carries the same five values in this order.
    for (const char* key : {"path", "name", "at", "files", "repos"}) {
      if (!value.contains(key)) return std::nullopt;
    }
    path = &value["path"], name = &value["name"], at = &value["at"], files = &value["files"], repos = &value["repos"];
  } else if (value.is_array() && value.size() == 5) {
    path = &value[0], name = &value[1], at = &value[2], files = &value[3], repos = &value[4];
  } else {
    return std::nullopt;
  }
  if (!path->is_string() || !name->is_string() || !at->is_number_unsigned() || !files->is_number_unsigned() ||
      !repos->is_number_unsigned()) {
    return std::nullopt;
  }
  return Recent{path->get<std::string>(), name->get<std::string>(), at->get<uint64_t>(), files->get<uint64_t>(),
                repos->get<uint64_t>()};
}

std::optional<std::string> recents_text(const std::vector<Recent>& list) {
  ordered out = ordered::array();
  for (const Recent& r : list) {
    ordered item;
    item["path"] = r.path.native();
    item["name"] = r.name;
    item["at"] = r.at;
    item["files"] = r.files;
    item["repos"] = r.repos;
    out.push_back(std::move(item));
  }
  try {
    // With its default handler dump throws on text that is not UTF-8, so one such path or name
    // holds back the whole list.
    return out.dump(2);
  } catch (const json::exception&) {
    return std::nullopt;  // a path that is not UTF-8 cannot be written; the file stays as it was
  }
}

std::vector<Recent> recents() {
  auto dir = data_dir();
  return dir ? read_recents(*dir) : std::vector<Recent>{};
}

void save_recents(const std::vector<Recent>& list) {
  auto dir = made_data_dir();
  if (!dir) return;
  // Held until the function returns, so the write is covered. The given list replaces the stored
  // one without reading it, unlike remember and forget.
  platform::FileLock lock(lock_of(*dir, RECENTS));
  write_recents(*dir, list);
}

void remember(const std::filesystem::path& path, uint64_t files, uint64_t repos) {
  auto dir = made_data_dir();
  if (!dir) return;
  platform::FileLock lock(lock_of(*dir, RECENTS));
  std::vector<Recent> list = read_recents(*dir);
  // Removing the old entry before inserting the new one keeps a folder listed once and moves it to
  // the front.
  std::erase_if(list, [&](const Recent& r) { return same_path(r.path, path); });
  list.insert(list.begin(), Recent{path, display_name(path), now_ms(), files, repos});
  // The list read back may already be full; the insertion then makes it one too long and the
  // oldest entry falls off.
  if (list.size() > RECENT_LIMIT) list.resize(RECENT_LIMIT);
  write_recents(*dir, list);
}

void forget(const std::filesystem::path& path) {
  auto dir = made_data_dir();
  if (!dir) return;
  platform::FileLock lock(lock_of(*dir, RECENTS));
  std::vector<Recent> list = read_recents(*dir);
  const std::filesystem::path gone = plain(path);
  // Both sides go through plain first, so two spellings that it reduces to one text count as the
  // same folder.
  std::erase_if(list, [&](const Recent& r) { return same_path(plain(r.path), gone); });
  write_recents(*dir, list);
}

std::map<std::string, std::vector<std::string>> scopes() {
  auto dir = data_dir();
  return dir ? read_scopes(*dir) : std::map<std::string, std::vector<std::string>>{};
}

// Brings exclusions to one form: no slashes at either end, forward slashes inside, sorted and
// without duplicates. Entries that are empty, only slashes, or contain a ".." component are left
// out.
std::vector<std::string> normalise_scope(const std::vector<std::string>& excluded) {
  std::vector<std::string> out;
  for (const std::string& e : excluded) {
    size_t a = e.find_first_not_of('/');
    if (a == std::string::npos) continue;
    // For "/src/gen/" the first kept character is at 1 and the last at 7, so 7 characters remain:
    // "src/gen".
    std::string s = e.substr(a, e.find_last_not_of('/') - a + 1);
    // Done before the search for "..", so that "a\..\b" is recognised as climbing too.
    std::replace(s.begin(), s.end(), '\\', '/');
    bool climbs = false;
    for (size_t i = 0; i <= s.size();) {
      size_t end = s.find('/', i);
      if (end == std::string::npos) end = s.size();
      // Only a whole component counts: "a/../b" is dropped, "a..b" is kept.
      if (std::string_view(s).substr(i, end - i) == "..") climbs = true;
      i = end + 1;
    }
    if (!climbs) out.push_back(std::move(s));
  }
  // std::unique removes only neighbouring duplicates, hence the sort first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void set_scope(const std::filesystem::path& path, const std::vector<std::string>& excluded) {
  auto dir = made_data_dir();
  if (!dir) return;
  platform::FileLock lock(lock_of(*dir, SCOPES));
  auto all = read_scopes(*dir);
  std::vector<std::string> kept = normalise_scope(excluded);
  // No exclusions means no entry: scope returns an empty list for a missing key, so both read the
  // same and the file does not collect empty lists.
  if (kept.empty()) {
    all.erase(scope_key(path));
  } else {
    all[scope_key(path)] = std::move(kept);
  }
  ordered out = ordered::object();
  for (const auto& [key, list] : all) out[key] = list;
  try {
    (void)write_data_file(*dir / SCOPES, out.dump(2));
  } catch (const json::exception&) {
    // A key that is not UTF-8 cannot be written; the file stays as it was.
  }
}

std::vector<std::string> scope(const std::filesystem::path& path) {
  auto all = scopes();
  auto it = all.find(scope_key(path));
  return it == all.end() ? std::vector<std::string>{} : it->second;
}

// Takes no lock, because nothing is read first: the whole file is one word, and the last writer
// wins.
void save_lang(bool english) {
  auto dir = made_data_dir();
  if (!dir) return;
  (void)write_data_file(*dir / "lang", english ? "en" : "fr");
}

}  // namespace tiravelon::app
